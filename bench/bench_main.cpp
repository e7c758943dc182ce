// Runs the benchmarks and prints the results table. Besides Google
// Benchmark's own flags: --bench_dir=PATH for the generated files (default
// ./quillane-bench-data), --bench_keep to keep them for the next run, and
// --bench_rows_from=FILE to add the rows the window benchmarks saved.
#include <benchmark/benchmark.h>

#include <wx/init.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "BenchSupport.h"
#include "TableReporter.h"

int main(int argc, char** argv) {
    wxInitializer wx;
    if (!wx.IsOk()) return 1;
    const int child = bench::RunChildIfAsked(argc, argv);
    if (child >= 0) return child;

    bench::FixMallocThresholds();

    benchmark::Initialize(&argc, argv);
    std::string dir;
    bool keep = false;
    std::string extraRows;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--bench_dir=", 12) == 0) dir = argv[i] + 12;
        else if (std::strcmp(argv[i], "--bench_keep") == 0) keep = true;
        else if (std::strncmp(argv[i], "--bench_rows_from=", 18) == 0) extraRows = argv[i] + 18;
        else argv[kept++] = argv[i];
    }
    argc = kept;
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::SetScratchDir(dir, keep);

    bench::TableReporter reporter;
    int status = 0;
    try {
        if (!extraRows.empty()) reporter.AddRowsFrom(extraRows);
        // A filter that leaves only the rows of the programs run before
        // (ProgramLoad, say) matches no benchmark here: their table still shows.
        if (benchmark::RunSpecifiedBenchmarks(&reporter) == 0) reporter.Finalize();
        status = reporter.AllPassed() ? 0 : 3;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        status = 1;
    }
    benchmark::Shutdown();
    bench::RemoveScratchDir();
    return status;
}
