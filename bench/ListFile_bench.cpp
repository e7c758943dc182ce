// Reading and writing "User/master.txt". Load: ArticleList::Load against the
// floor of start-up, the file read into one buffer and cut into lines and
// fields with memchr without copying them; LoadVsGetline: the same load
// against std::getline and a string per field, for comparison; LoadCpu: Load
// by the processor time of each side, for when the page cache cannot hold
// the file and both sides wait for the disk. Save:
// ArticleList::Save against writing the same bytes through one 1 MiB buffer
// and write() with one fsync.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"

namespace {

// The plain C++ way: every line read and cut into its fields, and the fields
// kept as strings.
size_t ReadAndSplit(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::string line;
    std::vector<std::string> fields;
    while (std::getline(in, line)) {
        for (size_t start = 0;;) {
            const size_t bar = line.find('|', start);
            fields.emplace_back(line, start, bar == std::string::npos ? bar : bar - start);
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
    }
    benchmark::DoNotOptimize(fields.data());
    return fields.size();
}

// The floor: one read() of the whole file into one buffer, every line and
// field found with memchr and kept as a view into that buffer.
size_t ReadAndSplitInPlace(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    const size_t size = static_cast<size_t>(bench::FileSize(path));
    char* data = static_cast<char*>(std::malloc(size ? size : 1));
    size_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd, data + got, size - got);
        if (n <= 0) throw std::runtime_error("cannot read " + path);
        got += static_cast<size_t>(n);
    }
    close(fd);
    std::vector<std::string_view> fields;
    const char* end = data + size;
    for (const char* line = data; line < end;) {
        const char* lf = static_cast<const char*>(std::memchr(line, '\n', end - line));
        if (!lf) lf = end;
        for (const char* field = line;;) {
            const char* bar = static_cast<const char*>(std::memchr(field, '|', lf - field));
            fields.emplace_back(field, (bar ? bar : lf) - field);
            if (!bar) break;
            field = bar + 1;
        }
        line = lf + 1;
    }
    benchmark::DoNotOptimize(fields.data());
    return fields.size();
}

// Both sides of the load run in a fresh process, as the load at start-up
// does: in a process that has just freed a large list, malloc's state (and
// whether it gave the pages back) would decide the timing instead.
// Processor time (user and system) the process has used so far.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Runs work in the child and prints "wall-seconds cpu-seconds count", then
// leaves without freeing anything.
template <class Work>
int TimeChild(const std::vector<std::string>& args, Work work) {
    if (args.size() != 1) return 2;
    const double cpuStart = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const long long count = work(args[0]);
    const double wall = bench::Seconds(std::chrono::steady_clock::now() - start);
    std::printf("%.9f %.9f %lld\n", wall, CpuSeconds() - cpuStart, count);
    std::fflush(stdout);
    _exit(0);
}

int TimeLoadChild(const std::vector<std::string>& args) {
    return TimeChild(args, [](const std::string& path) {
        ArticleList list;
        list.Load(path);
        return static_cast<long long>(list.GetCount());
    });
}

int TimeSplitChild(const std::vector<std::string>& args) {
    return TimeChild(args, [](const std::string& path) {
        return static_cast<long long>(ReadAndSplit(path));
    });
}

int TimeFloorChild(const std::vector<std::string>& args) {
    return TimeChild(args, [](const std::string& path) {
        return static_cast<long long>(ReadAndSplitInPlace(path));
    });
}

// The child's wall or processor time.
double TimeInChild(const char* child, const std::string& path, long long expectedCount,
                   bench::Clock clock) {
    std::istringstream out(bench::RunChildProcess(child, {path}));
    double wall = 0, cpu = 0;
    long long count = -1;
    if (!(out >> wall >> cpu >> count) || count != expectedCount)
        throw std::runtime_error(std::string(child) + " read a wrong count");
    return clock == bench::Clock::Wall ? wall : cpu;
}

void TimeLoad(benchmark::State& state, const char* baselineChild, double target,
              bench::Clock clock = bench::Clock::Wall) {
    const std::string& path = bench::ArchivePath(state.range(0));
    bench::PairTimer timer(state, clock);
    for (auto _ : state) {
        const bool baselineFirst = timer.BaselineFirst();
        auto baseline = [&] {
            timer.RecordBaseline(TimeInChild(baselineChild, path, state.range(0) * 5, clock));
        };
        if (baselineFirst) baseline();
        timer.RecordOperation(TimeInChild("time-load", path, state.range(0), clock));
        if (!baselineFirst) baseline();
    }
    timer.Report(target);
}

void Load(benchmark::State& state) { TimeLoad(state, "time-floor", 2.0); }
void LoadCpu(benchmark::State& state) {
    TimeLoad(state, "time-floor", 2.0, bench::Clock::ThreadCpu);
}
void LoadVsGetline(benchmark::State& state) { TimeLoad(state, "time-split", 0); }

// The floor for a durable save: the same bytes gathered in one buffer of
// 1 MiB, written with write() whenever it fills, and synced once.
void WriteAndSync(const ArticleList& list, const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    std::vector<char> buffer(1 << 20);
    size_t used = 0;
    bool ok = true;
    const auto flush = [&] {
        ok = ok && write(fd, buffer.data(), used) == static_cast<ssize_t>(used);
        used = 0;
    };
    const auto put = [&](std::string_view s) {
        if (used + s.size() > buffer.size()) flush();
        if (s.size() > buffer.size()) {
            ok = ok && write(fd, s.data(), s.size()) == static_cast<ssize_t>(s.size());
            return;
        }
        std::memcpy(buffer.data() + used, s.data(), s.size());
        used += s.size();
    };
    for (const Article& a : list.Items()) {
        for (std::string_view field : {a.link, a.title, a.description, a.creator}) {
            put(field);
            put("|");
        }
        put(a.state);
        put("\n");
    }
    flush();
    ok = ok && fsync(fd) == 0;
    if (close(fd) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

// Leaves nothing of one write for the next to flush: whatever the timed code
// left unsynced is synced here, untimed.
void SyncFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    fsync(fd);
    close(fd);
}

void Save(benchmark::State& state) {
    ArticleList list;
    list.Load(bench::ArchivePath(state.range(0)));
    const std::string saved = bench::ScratchDir() + "/save-operation.txt";
    const std::string written = bench::ScratchDir() + "/save-baseline.txt";
    bench::PairTimer timer(state);
    for (auto _ : state) {
        const bool baselineFirst = timer.BaselineFirst();
        auto baseline = [&] {
            std::remove(written.c_str());
            timer.Baseline([&] { WriteAndSync(list, written); });
        };
        if (baselineFirst) baseline();
        std::remove(saved.c_str());
        bool ok = false;
        timer.Operation([&] { ok = static_cast<bool>(list.Save(saved)); });
        if (!ok) throw std::runtime_error("Save failed");
        SyncFile(saved);
        if (!baselineFirst) baseline();
        if (bench::FileSize(saved) != bench::FileSize(written))
            throw std::runtime_error("Save and the baseline wrote different sizes");
    }
    std::remove(saved.c_str());
    std::remove(written.c_str());
    timer.Report(1.5);
}

const bool registered = [] {
    bench::RegisterChild("time-load", TimeLoadChild);
    bench::RegisterChild("time-split", TimeSplitChild);
    bench::RegisterChild("time-floor", TimeFloorChild);
    bench::RegisterPerSize("Load", Load);
    bench::RegisterPerSize("LoadCpu", LoadCpu);
    bench::RegisterPerSize("LoadVsGetline", LoadVsGetline);
    bench::RegisterPerSize("Save", Save);
    return true;
}();

}  // namespace
