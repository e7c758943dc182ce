// Scratch folder, generated archives, registration and row reporting.
#include "BenchSupport.h"

#include <malloc.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

#include "ArchiveGenerator.h"

namespace bench {

namespace {

// Empty until SetScratchDir or the first ScratchDir call, and RemoveScratchDir takes empty to mean
// there is nothing to delete.
std::string scratchDir;
bool keepScratch = false;
// ArchivePath hands out references to these strings. They stay valid as sizes are added, because a
// map never moves its elements.
std::map<int64_t, std::string> archivePaths;

std::unique_ptr<ArticleList> loaded;
// Changes together with loaded; -1 equals no real count, so the next LoadedArchive call loads
// afresh.
int64_t loadedCount = -1;

// Benchmark files register children while their own globals are initialized, possibly before this
// file's globals exist. A map inside the function is built on the first call, whatever that order.
std::map<std::string, ChildMain>& Children() {
    static std::map<std::string, ChildMain> children;
    return children;
}

// An array, not a pointer, so that sizeof gives 9 with the terminator and RunChildIfAsked skips
// exactly 8 characters.
const char kChildFlag[] = "--child=";

// No times give 0, which ReportRow as a baseline turns into ratio 0 instead of a division by zero.
double Fastest(const std::vector<double>& times) {
    return times.empty() ? 0.0 : *std::min_element(times.begin(), times.end());
}

}  // namespace

int64_t IterationsFor(int64_t size) {
    if (size <= 10000) return 15;
    if (size <= 100000) return 5;
    return 3;
}

// Manual timing means fn must set a time in each iteration; PairTimer does so through
// RecordOperation.
void RegisterPerSize(const char* name, void (*fn)(benchmark::State&),
                     const std::vector<int64_t>& sizes, int64_t iterations) {
    for (int64_t size : sizes)
        benchmark::RegisterBenchmark(name, fn)
            ->Arg(size)
            ->Iterations(iterations > 0 ? iterations : IterationsFor(size))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
}

void SetScratchDir(std::string dir, bool keep) {
    scratchDir = std::move(dir);
    keepScratch = keep;
}

const std::string& ScratchDir() {
    if (scratchDir.empty()) scratchDir = "quillane-bench-data";
    std::filesystem::create_directories(scratchDir);
    return scratchDir;
}

void RemoveScratchDir() {
    ReleaseLoadedArchive();
    if (keepScratch || scratchDir.empty()) return;
    // With an error code, remove_all reports a failed deletion here instead of throwing.
    std::error_code ignored;
    std::filesystem::remove_all(scratchDir, ignored);
}

const std::string& ArchivePath(int64_t count) {
    auto it = archivePaths.find(count);
    if (it != archivePaths.end()) return it->second;
    // The name carries the generator's version, so a kept folder is never
    // reused with records an older generator made.
    const std::string path = ScratchDir() + "/archive-v1-" + std::to_string(count) + ".txt";
    // Records are written under a .part name and renamed when complete, so an interrupted run
    // cannot leave a partial archive that this check would accept.
    if (!std::filesystem::exists(path)) {
        const std::string part = path + ".part";
        WriteArchive(part, static_cast<uint64_t>(count));
        std::filesystem::rename(part, path);
    }
    return archivePaths.emplace(count, path).first->second;
}

uint64_t FileSize(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
    return static_cast<uint64_t>(st.st_size);
}

// The reference dies when another size is asked for or the archive is released. The old list goes
// before the new one loads, so the two never share memory.
ArticleList& LoadedArchive(int64_t count) {
    if (loadedCount != count) {
        ReleaseLoadedArchive();
        loaded = std::make_unique<ArticleList>();
        loaded->Load(ArchivePath(count));
        if (loaded->GetCount() != count)
            throw std::runtime_error("generated archive of " + std::to_string(count) +
                                     " loaded as " + std::to_string(loaded->GetCount()));
        // Set only after the count check, so a failed load is not taken for a usable list next
        // time.
        loadedCount = count;
    }
    return *loaded;
}

void ReleaseLoadedArchive() {
    loaded.reset();
    loadedCount = -1;
}

void ReportRow(benchmark::State& state, double measured, double baseline, double target,
               const char* unit) {
    state.counters["measured"] = measured;
    state.counters["baseline"] = baseline;
    state.counters["ratio"] = baseline > 0 ? measured / baseline : 0;
    state.counters["target"] = target;
    state.SetLabel(unit);
}

void ReportLimit(benchmark::State& state, double measured, double limit, const char* unit) {
    state.counters["measured"] = measured;
    state.counters["limit"] = limit;
    state.SetLabel(unit);
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Call once per iteration: the number of times stored here also decides which side BaselineFirst
// puts first.
void PairTimer::RecordOperation(double seconds) {
    operationTimes.push_back(seconds);
    state.SetIterationTime(seconds);
}

// Only differences between two readings of the same clock mean anything.
double Now(Clock clock) {
    if (clock == Clock::Wall) return Seconds(std::chrono::steady_clock::now().time_since_epoch());
    timespec t{};
    clock_gettime(clock == Clock::ThreadCpu ? CLOCK_THREAD_CPUTIME_ID : CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The two minimums may come from different iterations. With scale 4, a baseline of 0.1 s counts as
// 0.4 s, so an operation of 0.44 s gives ratio 1.1.
void PairTimer::Report(double target, double baselineScale) {
    ReportRow(state, Fastest(operationTimes), Fastest(baselineTimes) * baselineScale, target,
              clock == Clock::Wall ? "s" : "cpu-s");
}

void FixMallocThresholds() {
    // Setting a threshold explicitly also stops glibc from adjusting it as blocks are freed.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

void RegisterChild(const std::string& name, ChildMain main) { Children()[name] = main; }

int RunChildIfAsked(int argc, char** argv) {
    if (argc < 2) return -1;
    const std::string flag = argv[1];
    if (flag.rfind(kChildFlag, 0) != 0) return -1;
    auto it = Children().find(flag.substr(sizeof kChildFlag - 1));
    if (it == Children().end()) {
        std::fprintf(stderr, "unknown child %s\n", flag.c_str());
        return 2;
    }
    // The flag is dropped: "--child=reclaim-hold held 100000" passes "held" and "100000".
    return it->second(std::vector<std::string>(argv + 2, argv + argc));
}

std::string RunChildProcess(const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::string> words{"/proc/self/exe", kChildFlag + name};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of words, which must stay unchanged until the spawn.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    // posix_spawn does not copy this process's pages, so the child's
    // counters start from nothing.
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must close before the loop below, or read would never see the end of
    // the output.
    close(fds[1]);
    if (failed) {
        close(fds[0]);
        throw std::runtime_error("cannot start child " + name);
    }
    std::string output;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, got);
    close(fds[0]);
    int status = 0;
    // Waiting comes after reading: a child that fills the pipe blocks until it is drained, so
    // waiting first could hang both.
    waitpid(pid, &status, 0);
    // Death by a signal counts as failure too, and whatever the child printed is then discarded.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("child " + name + " failed");
    return output;
}

}  // namespace bench
