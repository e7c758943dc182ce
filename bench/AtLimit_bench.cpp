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
// merge) against the same for a list that trims and reclaims nothing.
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

void ReclaimHold(benchmark::State& state) {
    const int limit = static_cast<int>(state.range(0));
    std::vector<bench::SyntheticArticle> made;
    for (uint64_t i = 0; i < 2000; ++i) made.push_back(bench::MakeArticle(i));
    double held = 0, plain = 0;
    for (auto _ : state) {
        ArticleList list;
        uint64_t next = 0;
        for (; next < static_cast<uint64_t>(limit); ++next) AppendArticle(list, next);
        list.Find("");
        held = LongestMerge(list, limit, next, 3 * limit, made);
        // The same merges into a list that never reaches a reclaim: no limit,
        // as many records as a merge adds.
        ArticleList small;
        plain = LongestMerge(small, -1, next, 3 * limit, made);
        state.SetIterationTime(held);
    }
    bench::ReportRow(state, held, plain, 1.5, "s");
}

const bool registered = [] {
    bench::RegisterChild("at-limit-memory", AtLimitMemoryChild);
    benchmark::RegisterBenchmark("MemoryAtLimit", MemoryAtLimit)
        ->Arg(10000)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReclaimHold", ReclaimHold)
        ->Arg(100000)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
