// What every benchmark shares: the scratch folder and its generated archives,
// registration per archive size, and the way a measurement is reported as a
// ratio against a baseline timed in the same run.
//
// A benchmark reports one row of the results table through ReportRow (or a
// PairTimer, which calls it): the counters "measured", "baseline", "ratio"
// and "target" and a label holding the unit; or, held to an absolute limit,
// through ReportLimit: "measured" and "limit". TableReporter prints them.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Article.h"

namespace bench {

// The archive sizes of the table, smallest first.
inline const std::vector<int64_t>& ArchiveSizes() {
    static const std::vector<int64_t> sizes{10000, 100000, 1000000};
    return sizes;
}

// Iterations per measurement: many where a run is short, few where one
// iteration of a 1,000,000-article case already takes seconds.
int64_t IterationsFor(int64_t size);

// Registers fn as "name/size" for each size, timed manually in milliseconds,
// with IterationsFor(size) iterations unless given.
void RegisterPerSize(const char* name, void (*fn)(benchmark::State&),
                     const std::vector<int64_t>& sizes = ArchiveSizes(), int64_t iterations = 0);

// The folder for generated files; made on first use, removed at exit unless kept.
void SetScratchDir(std::string dir, bool keep);
const std::string& ScratchDir();
void RemoveScratchDir();

// The list file of records 0 to count - 1, generated into the scratch folder
// on first use and reused after that.
const std::string& ArchivePath(int64_t count);
uint64_t FileSize(const std::string& path);

// The same archive loaded, for benchmarks that start from a list in memory
// (not const: a search takes snapshots of it, as of the program's archive).
// Only the most recent size is kept, to bound the memory of the run.
ArticleList& LoadedArchive(int64_t count);
void ReleaseLoadedArchive();

// Sets the row's counters. target is the largest acceptable ratio; 0 marks
// a row shown for information only.
void ReportRow(benchmark::State& state, double measured, double baseline, double target,
               const char* unit);

// Sets the counters of a row held to an absolute limit (a wait the user
// notices) instead of a ratio: it passes when measured <= limit. A limit
// of 0 marks a time shown for information only.
void ReportLimit(benchmark::State& state, double measured, double limit, const char* unit);

double Seconds(std::chrono::steady_clock::duration d);

// Fixes malloc's thresholds, as the benchmark process runs with them: mmap
// above 32 MiB, and memory given back to the system only above 256 MiB
// free. Where lists are built and freed again and again, that stops malloc
// from returning pages at moments that depend on the heap's layout, which
// made the same trim cost up to twice as much from one run to the next.
void FixMallocThresholds();

// Measurements that need a fresh process (start-up, peak memory) run this
// executable again as "--child=NAME ARG...": main hands such a call to the
// function registered under NAME, and RunChildProcess returns what it printed.
// Children keep malloc's defaults, like the program.
using ChildMain = int (*)(const std::vector<std::string>& args);
void RegisterChild(const std::string& name, ChildMain main);
// The exit status of the child named in argv, or -1 when argv names none.
int RunChildIfAsked(int argc, char** argv);
std::string RunChildProcess(const std::string& name, const std::vector<std::string>& args);

// What a PairTimer reads. Wall time is what the user waits for and the only
// clock that sees I/O; the thread's CPU time leaves out the time other work
// on a shared machine takes, and suits code that only computes; the
// process's CPU time does the same for code that computes on several
// threads, and counts them all.
enum class Clock { Wall, ThreadCpu, ProcessCpu };
double Now(Clock clock);

// Times an operation and its baseline once per iteration, alternating which
// goes first so that neither always meets a cold or a warm cache. The row
// gets the fastest time of each: other work on a shared machine only ever
// adds time, so the minimum is the steadiest estimate of what the code costs.
class PairTimer {
public:
    explicit PairTimer(benchmark::State& state, Clock clock = Clock::Wall)
        : state(state), clock(clock) {}

    // Whether the baseline should run first in this iteration; ask before
    // timing anything in it.
    bool BaselineFirst() const { return operationTimes.size() % 2 == 1; }

    template <class F>
    void Operation(F&& f) {
        const double start = Now(clock);
        f();
        RecordOperation(Now(clock) - start);
    }

    template <class F>
    void Baseline(F&& f) {
        const double start = Now(clock);
        f();
        RecordBaseline(Now(clock) - start);
    }

    // For wall times measured elsewhere, such as inside a child process.
    void RecordOperation(double seconds);
    void RecordBaseline(double seconds) { baselineTimes.push_back(seconds); }

    // baselineScale multiplies the baseline's time, for baselines that stand
    // for a multiple of what was timed (linear extrapolation).
    void Report(double target, double baselineScale = 1.0);

private:
    benchmark::State& state;
    Clock clock;
    std::vector<double> operationTimes;
    std::vector<double> baselineTimes;
};

}  // namespace bench
