// Merging a downloaded feed into a large archive, as an update pass does for
// each feed: parsing the document, the item walk and MergeFeedItems with the link index in
// place, against parsing the same document alone. With the index, each item
// costs one lookup, so the merge adds little to the parse; a scan of the
// archive per item would cost thousands of times the parse.
//
// Merge: 1,000 items, half of them already archived, the limit off.
// MergeAtLimit: 500 new items into an archive that is at its limit, so each
// addition is followed by a trim of one record from the front.
// MergeOverWalk: Merge against the parse and the item walk, which any merge
// needs to read the items: what the lookups and appends add.
#include <wx/xml/xml.h>

#include <stdexcept>
#include <vector>

#include "ArchiveGenerator.h"
#include "BenchSupport.h"
#include "FeedParse.h"
#include "FeedItems.h"
#include "ItemWalk.h"

namespace {

// Spread over the whole archive, so lookups do not all hit one region.
std::vector<uint64_t> ItemIndexes(int64_t archived, uint64_t firstNew, int known, int fresh) {
    std::vector<uint64_t> indexes;
    for (int i = 0; i < known + fresh; ++i) {
        if (i % 2 == 0 && known > 0) indexes.push_back(static_cast<uint64_t>(archived) / known * (i / 2));
        else indexes.push_back(firstNew++);
    }
    return indexes;
}

void Parse(const std::string& body, wxXmlDocument& doc) {
    if (!ParseFeedDocument(body, doc)) throw std::runtime_error("feed document did not parse");
}

void TimeMerges(benchmark::State& state, int known, int fresh, bool atLimit,
                bool walkInBaseline = false, double target = 2.0) {
    const int64_t size = state.range(0);
    bench::ReleaseLoadedArchive();
    ArticleList archive;
    archive.Load(bench::ArchivePath(size));
    archive.Find("");  // the index, as the first update pass of the day leaves it
    const int limit = static_cast<int>(size);
    std::function<int()> archiveLimit;
    if (atLimit) archiveLimit = [limit] { return limit; };
    uint64_t nextNew = static_cast<uint64_t>(size);
    bench::PairTimer timer(state);
    for (auto _ : state) {
        // New items differ in each iteration, so the archive never needs restoring.
        const std::string body =
            bench::MakeFeedDocument(ItemIndexes(atLimit ? 0 : size, nextNew, known, fresh));
        nextNew += static_cast<uint64_t>(fresh);
        const int before = archive.GetCount();
        auto baseline = [&] {
            wxXmlDocument doc;
            timer.Baseline([&] {
                Parse(body, doc);
                if (walkInBaseline) {
                    FeedItems found = ExtractItems(doc.GetRoot(), "Bench", ItemWalkOptions());
                    benchmark::DoNotOptimize(found.items.data());
                }
            });
        };
        const bool baselineFirst = timer.BaselineFirst();
        if (baselineFirst) baseline();
        int added = 0;
        {
            wxXmlDocument doc;
            timer.Operation([&] {
                Parse(body, doc);
                FeedItems found = ExtractItems(doc.GetRoot(), "Bench", ItemWalkOptions());
                added = MergeFeedItems(found.items, archive, archiveLimit);
            });
        }
        if (!baselineFirst) baseline();
        const int expected = atLimit ? before : before + fresh;
        if (added != fresh || archive.GetCount() != expected)
            throw std::runtime_error("merge added the wrong number of articles");
    }
    timer.Report(target);
}

void Merge(benchmark::State& state) { TimeMerges(state, 500, 500, false); }
void MergeAtLimit(benchmark::State& state) { TimeMerges(state, 0, 500, true); }
void MergeOverWalk(benchmark::State& state) { TimeMerges(state, 500, 500, false, true, 1.3); }

const bool registered = [] {
    bench::RegisterPerSize("Merge", Merge, {1000000}, 5);
    bench::RegisterPerSize("MergeAtLimit", MergeAtLimit, {100000, 1000000}, 3);
    bench::RegisterPerSize("MergeOverWalk", MergeOverWalk, {1000000}, 5);
    return true;
}();

}  // namespace
