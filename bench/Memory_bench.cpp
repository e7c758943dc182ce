// Memory of a loaded archive: a fresh process loads "User/master.txt" with
// ArticleList::Load and reports its peak (VmHWM) and resident (VmRSS) sizes,
// compared with the size of the file. The process's own libraries are
// counted too, so the figures are an upper bound.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "BenchSupport.h"

namespace {

// A field of /proc/self/status, in kB.
double StatusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1));
    throw std::runtime_error("no " + field + " in /proc/self/status");
}

// Prints "rss-before peak rss-after records" in kB after loading args[0].
int LoadMemoryChild(const std::vector<std::string>& args) {
    if (args.size() != 1) return 2;
    const double before = StatusKb("VmRSS");
    ArticleList list;
    list.Load(args[0]);
    std::printf("%.0f %.0f %.0f %d\n", before, StatusKb("VmHWM"), StatusKb("VmRSS"),
                list.GetCount());
    return 0;
}

struct LoadMemory {
    double beforeKb, peakKb, residentKb;
    int records;
};

LoadMemory MeasureLoad(const std::string& path) {
    std::istringstream out(bench::RunChildProcess("load-memory", {path}));
    LoadMemory m{};
    if (!(out >> m.beforeKb >> m.peakKb >> m.residentKb >> m.records))
        throw std::runtime_error("unreadable child report");
    return m;
}

constexpr double kMiB = 1024.0 * 1024.0;

void ReportMemory(benchmark::State& state, bool peak, double target) {
    const std::string& path = bench::ArchivePath(state.range(0));
    LoadMemory m{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        m = MeasureLoad(path);
        state.SetIterationTime(bench::Seconds(std::chrono::steady_clock::now() - start));
    }
    if (m.records != state.range(0)) throw std::runtime_error("child loaded a short archive");
    state.counters["startMiB"] = m.beforeKb / 1024;
    bench::ReportRow(state, (peak ? m.peakKb : m.residentKb) / 1024,
                     static_cast<double>(bench::FileSize(path)) / kMiB, target, "MiB");
}

void MemoryPeak(benchmark::State& state) { ReportMemory(state, true, 1.3); }
void MemoryResident(benchmark::State& state) { ReportMemory(state, false, 1.3); }

const bool registered = [] {
    bench::RegisterChild("load-memory", LoadMemoryChild);
    // One fresh process per row: a measurement is one load.
    for (auto [name, fn] : {std::pair{"MemoryPeak", &MemoryPeak},
                            std::pair{"MemoryResident", &MemoryResident}})
        benchmark::RegisterBenchmark(name, fn)
            ->Arg(100000)
            ->Arg(1000000)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
