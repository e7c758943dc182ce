// Saving after an update pass, which only adds articles: the save appends
// the new lines and syncs them once.
//
// MergeAndSave: a feed of 50 new items merged into a 1,000,000-article
// archive and the archive saved, against writing the same 50 lines to the end
// of a file of the same size with one write() and one fsync().
// PassSave: a 20-feed pass (50 new items each, a save after each feed, as the
// pass does), against a budget of one second for the pass's saves.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "ArchiveGenerator.h"
#include "BenchSupport.h"
#include "FeedItems.h"

namespace {

constexpr int kItemsPerFeed = 50;

std::vector<FeedItem> NewItems(uint64_t first) {
    std::vector<FeedItem> items;
    for (uint64_t i = first; i < first + kItemsPerFeed; ++i) {
        bench::SyntheticArticle a = bench::MakeArticle(i);
        items.push_back({std::string(a.link), std::string(a.title), std::string(a.description),
                         std::string(a.creator), {}});
    }
    return items;
}

// The lines a save of these items writes, for the baseline.
std::string LinesOf(const std::vector<FeedItem>& items) {
    std::string lines;
    for (const FeedItem& item : items)
        lines += item.link + "|" + item.title + "|" + item.description + "|" + item.creator +
                 "|enabled\n";
    return lines;
}

void AppendAndSync(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                    fsync(fd) == 0;
    close(fd);
    if (!ok) throw std::runtime_error("cannot append to " + path);
}

// The archive loaded and saved whole under a copy's name, so that its saves
// append to that copy and leave the generated archive alone; its index built,
// as the first pass of the day leaves it. The baseline's file is the same size.
void Prepare(int64_t size, ArticleList& archive, std::string& saved, std::string& baseline) {
    bench::ReleaseLoadedArchive();
    saved = bench::ScratchDir() + "/append-operation.txt";
    baseline = bench::ScratchDir() + "/append-baseline.txt";
    archive.Load(bench::ArchivePath(size));
    if (!archive.Save(saved)) throw std::runtime_error("cannot save " + saved);
    std::filesystem::copy_file(saved, baseline,
                               std::filesystem::copy_options::overwrite_existing);
    archive.Find("");
}

void MergeAndSave(benchmark::State& state) {
    ArticleList archive;
    std::string saved, baseline;
    Prepare(state.range(0), archive, saved, baseline);
    uint64_t next = static_cast<uint64_t>(state.range(0));
    bench::PairTimer timer(state);
    for (auto _ : state) {
        std::vector<FeedItem> items = NewItems(next);
        next += kItemsPerFeed;
        const std::string lines = LinesOf(items);
        const bool baselineFirst = timer.BaselineFirst();
        auto base = [&] { timer.Baseline([&] { AppendAndSync(baseline, lines); }); };
        if (baselineFirst) base();
        const uint64_t before = bench::FileSize(saved);
        timer.Operation([&] {
            if (MergeFeedItems(items, archive, {}) != kItemsPerFeed)
                throw std::runtime_error("merge added the wrong number of articles");
            if (!archive.Save(saved)) throw std::runtime_error("Save failed");
        });
        if (!baselineFirst) base();
        if (bench::FileSize(saved) - before != lines.size())
            throw std::runtime_error("the save did not append exactly the new lines");
    }
    std::remove(saved.c_str());
    std::remove(baseline.c_str());
    timer.Report(2.0);
}

void PassSave(benchmark::State& state) {
    constexpr int kFeeds = 20;
    ArticleList archive;
    std::string saved, baseline;
    Prepare(state.range(0), archive, saved, baseline);
    std::remove(baseline.c_str());
    uint64_t next = static_cast<uint64_t>(state.range(0));
    double fastest = 0;
    for (auto _ : state) {
        std::vector<std::vector<FeedItem>> feeds;
        for (int f = 0; f < kFeeds; ++f, next += kItemsPerFeed) feeds.push_back(NewItems(next));
        double seconds = 0;
        for (std::vector<FeedItem>& items : feeds) {
            MergeFeedItems(items, archive, {});
            const double start = bench::Now(bench::Clock::Wall);
            if (!archive.Save(saved)) throw std::runtime_error("Save failed");
            seconds += bench::Now(bench::Clock::Wall) - start;
        }
        state.SetIterationTime(seconds);
        if (fastest == 0 || seconds < fastest) fastest = seconds;
    }
    std::remove(saved.c_str());
    bench::ReportRow(state, fastest, 1.0, 1.0, "s");
}

const bool registered = [] {
    bench::RegisterPerSize("MergeAndSave", MergeAndSave, {1000000}, 5);
    bench::RegisterPerSize("PassSave", PassSave, {1000000}, 3);
    return true;
}();

}  // namespace
