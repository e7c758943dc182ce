// An archive held at its limit while articles come and go, as update passes
// leave it for weeks: the memory it holds, and the longest the GUI thread
// waits on one feed's merge while the list gives back the text of trimmed
// records.
//
// MemoryAtLimit: a fresh process fills a list with 10,000 records, then
// appends 1,000 and trims back to 10,000 in each of 200 passes; its resident
// size at the end against the same after the fill.
// ReclaimHold: a list of 100,000 records with its link index, held at that
// limit while 300,000 more pass through (three reclaims of its text); the
// longest CPU time of 500 consecutive appends with their trims (one feed's
// merge) against the same for a list that trims and reclaims nothing. Each
// side runs in a fresh process, with malloc set as in this one: the longest
// merges on both sides are bursts of memory (a reclaim's slice, a growth of
// the records' vector), and what the rows before had left in this process's
// heap decided whether they faulted in fresh pages.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ArchiveGenerator.h"
#include "BenchSupport.h"

namespace {

double ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6));
    throw std::runtime_error("no VmRSS in /proc/self/status");
}

void AppendArticle(ArticleList& list, uint64_t i) {
    const bench::SyntheticArticle a = bench::MakeArticle(i);
    list.Append(a.link, a.title, a.description, a.creator, a.state);
}

// Prints "resident-after-fill resident-at-end" in kB.
int AtLimitMemoryChild(const std::vector<std::string>&) {
    constexpr int kLimit = 10000;
    ArticleList list;
    uint64_t next = 0;
    for (; next < kLimit; ++next) AppendArticle(list, next);
    list.Find("");
    const double filled = ResidentKb();
    for (int pass = 0; pass < 200; ++pass) {
        for (int k = 0; k < 1000; ++k, ++next) {
            AppendArticle(list, next);
            list.TrimOldArticles(kLimit);
        }
    }
    std::printf("%.0f %.0f\n", filled, ResidentKb());
    return 0;
}

void MemoryAtLimit(benchmark::State& state) {
    double filledKb = 0, endKb = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::istringstream out(bench::RunChildProcess("at-limit-memory", {}));
        if (!(out >> filledKb >> endKb)) throw std::runtime_error("unreadable child report");
        state.SetIterationTime(bench::Seconds(std::chrono::steady_clock::now() - start));
    }
    bench::ReportRow(state, endKb / 1024, filledKb / 1024, 3.0, "MiB");
}

// The longest CPU time of kMerge consecutive changes.
constexpr int kMerge = 500;

double LongestMerge(ArticleList& list, int limit, uint64_t next, int records,
                    const std::vector<bench::SyntheticArticle>& made) {
    double longest = 0;
    for (int done = 0; done < records; done += kMerge) {
        const double start = bench::Now(bench::Clock::ThreadCpu);
        for (int k = 0; k < kMerge; ++k) {
            const bench::SyntheticArticle& a = made[static_cast<size_t>(done + k) % made.size()];
            // Unique links: the made records' own text, a new number in front.
            const std::string link = std::to_string(next++) + a.link;
            list.Append(link, a.title, a.description, a.creator, a.state);
            list.TrimOldArticles(limit);
        }
        longest = std::max(longest, bench::Now(bench::Clock::ThreadCpu) - start);
    }
    return longest;
}

// "held LIMIT" or "plain LIMIT": prints the longest merge's CPU time in seconds.
int ReclaimHoldChild(const std::vector<std::string>& args) {
    if (args.size() != 2 || (args[0] != "held" && args[0] != "plain")) return 2;
    const bool held = args[0] == "held";
    bench::FixMallocThresholds();
    const int limit = std::stoi(args[1]);
    std::vector<bench::SyntheticArticle> made;
    for (uint64_t i = 0; i < 2000; ++i) made.push_back(bench::MakeArticle(i));
    ArticleList list;
    uint64_t next = 0;
    if (held) {
        for (; next < static_cast<uint64_t>(limit); ++next) AppendArticle(list, next);
        list.Find("");
    } else {
        // The same merges into a list that never reaches a reclaim: no limit,
        // as many records as the merges add.
        next = static_cast<uint64_t>(limit);
    }
    const double longest = LongestMerge(list, held ? limit : -1, next, 3 * limit, made);
    std::printf("%.9f\n", longest);
    return 0;
}

double LongestMergeInChild(const char* side, int64_t limit) {
    std::istringstream out(bench::RunChildProcess("reclaim-hold", {side, std::to_string(limit)}));
    double seconds = 0;
    if (!(out >> seconds)) throw std::runtime_error("unreadable child report");
    return seconds;
}

void ReclaimHold(benchmark::State& state) {
    bench::PairTimer timer(state, bench::Clock::ThreadCpu);
    for (auto _ : state) {
        const bool baselineFirst = timer.BaselineFirst();
        if (baselineFirst) timer.RecordBaseline(LongestMergeInChild("plain", state.range(0)));
        timer.RecordOperation(LongestMergeInChild("held", state.range(0)));
        if (!baselineFirst) timer.RecordBaseline(LongestMergeInChild("plain", state.range(0)));
    }
    timer.Report(1.5);
}

const bool registered = [] {
    bench::RegisterChild("at-limit-memory", AtLimitMemoryChild);
    bench::RegisterChild("reclaim-hold", ReclaimHoldChild);
    benchmark::RegisterBenchmark("MemoryAtLimit", MemoryAtLimit)
        ->Arg(10000)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReclaimHold", ReclaimHold)
        ->Arg(100000)
        ->Iterations(bench::IterationsFor(100000))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
