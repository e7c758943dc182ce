// Files for the measurements of the whole program (bench/program_memory.py),
// made by the same generator as every other row, so that the program reads
// the archive the table's other rows read:
//   --child=write-archive PATH COUNT       records 0 to COUNT - 1
//   --child=write-feed PATH FIRST COUNT    an RSS document with records FIRST onwards
#include <fstream>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "ArchiveGenerator.h"
#include "BenchSupport.h"

namespace {

int WriteArchiveChild(const std::vector<std::string>& args) {
    if (args.size() != 2) return 2;
    bench::WriteArchive(args[0], std::stoull(args[1]));
    return 0;
}

int WriteFeedChild(const std::vector<std::string>& args) {
    if (args.size() != 3) return 2;
    std::vector<uint64_t> indexes(std::stoull(args[2]));
    std::iota(indexes.begin(), indexes.end(), std::stoull(args[1]));
    std::ofstream out(args[0], std::ios::binary | std::ios::trunc);
    out << bench::MakeFeedDocument(indexes);
    return out.good() ? 0 : 1;
}

const bool registered = [] {
    bench::RegisterChild("write-archive", WriteArchiveChild);
    bench::RegisterChild("write-feed", WriteFeedChild);
    return true;
}();

}  // namespace
