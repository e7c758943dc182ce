// ArticleList::TrimOldArticles keeping the newest hundredth of the archive
// (1,000,000 -> 10,000, as when the limit is set low): against one erase of
// the same front range of a plain vector and of the strings that hold its
// text (the list gives back the dropped text too), with and without the link index
// built (start-up trims before any lookup, a refilter after an update; with
// the index, the plain vector's side drops a hash index of the same links
// too), and against the same trim on a tenth of the archive, which a linear
// trim costs a tenth of. Both sides of that pair start cold: otherwise the
// small trims copy survivors they have just written, still in the cache,
// into memory the heap kept of the list before them, and only the large one
// reads from memory and touches new pages (about 2,900 page faults, most of
// its time on this machine).
#include <malloc.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "BenchSupport.h"

namespace {

ArticleList FirstRecords(const ArticleList& from, int count) {
    ArticleList list;
    list.Reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const Article& a = from[i];
        list.Append(a.link, a.title, a.description, a.creator, a.state);
    }
    return list;
}

// Twice the last-level cache of the machines measured: reading it leaves
// none of a list in the cache.
constexpr size_t kCacheEvictBytes = size_t{64} << 20;

// A trim that starts cold: the heap gives its free memory back to the
// system, so the survivors are copied into pages touched for the first
// time, and the caches hold other bytes, as for a trim long after the list
// was last read.
void StartCold() {
    static std::vector<char> other(kCacheEvictBytes, 1);
    malloc_trim(0);
    for (size_t i = 0; i < other.size(); i += 64) ++other[i];
    benchmark::DoNotOptimize(other.data());
}

void TimeTrim(bench::PairTimer& timer, const ArticleList& from, int count, bool asBaseline,
              bool indexed = false, bool cold = false) {
    ArticleList list = count == from.GetCount() ? from : FirstRecords(from, count);
    if (indexed) list.Find("");  // any lookup builds the index
    if (cold) StartCold();
    const int keep = count / 100;
    auto trim = [&] { list.TrimOldArticles(keep); };
    if (asBaseline) timer.Baseline(trim);
    else timer.Operation(trim);
    if (list.GetCount() != keep || list[0].link != from[count - keep].link)
        throw std::runtime_error("trim kept the wrong records");
}

void TrimAgainstPlainErase(benchmark::State& state, bool indexed) {
    const ArticleList& archive = bench::LoadedArchive(state.range(0));
    const size_t drop = archive.Items().size() - archive.Items().size() / 100;
    bench::PairTimer timer(state, bench::Clock::ThreadCpu);
    for (auto _ : state) {
        const bool baselineFirst = timer.BaselineFirst();
        auto baseline = [&] {
            // A copy of records and text, as the list's side copies the list:
            // the records then meet the trim as cold in the cache on both sides.
            std::vector<std::string> text;
            std::vector<Article> plain;
            plain.reserve(archive.Items().size());
            text.reserve(archive.Items().size());
            for (const Article& a : archive.Items()) {
                text.emplace_back(std::string(a.link) + std::string(a.title) +
                                  std::string(a.description) + std::string(a.creator));
                const std::string_view t = text.back();
                plain.emplace_back(t.substr(0, a.link.size()),
                                   t.substr(a.link.size(), a.title.size()),
                                   t.substr(a.link.size() + a.title.size(), a.description.size()),
                                   t.substr(t.size() - a.creator.size()), a.state);
            }
            // The index a plain list would keep for the same lookups: trimming
            // most of the list drops it, as the list's own trim does.
            std::unordered_map<std::string_view, size_t> index;
            if (indexed) {
                index.reserve(plain.size());
                for (size_t i = 0; i < plain.size(); ++i) index.emplace(plain[i].link, i);
            }
            // The text of the dropped records goes too, as the list gives its
            // text back once most of it is dead.
            timer.Baseline([&] {
                plain.erase(plain.begin(), plain.begin() + drop);
                text.erase(text.begin(), text.begin() + drop);
                index.clear();
            });
        };
        if (baselineFirst) baseline();
        TimeTrim(timer, archive, archive.GetCount(), false, indexed);
        if (!baselineFirst) baseline();
    }
    // One pass costs what one erase of the range costs, plus dropping the
    // index where there is one; removing records one at a time would cost
    // thousands of times more.
    timer.Report(2.0);
}

void Trim(benchmark::State& state) { TrimAgainstPlainErase(state, false); }
void TrimIndexed(benchmark::State& state) { TrimAgainstPlainErase(state, true); }

void TrimScale(benchmark::State& state) {
    const ArticleList& archive = bench::LoadedArchive(state.range(0));
    const int tenth = archive.GetCount() / 10;
    bench::PairTimer timer(state, bench::Clock::ThreadCpu);
    for (auto _ : state) {
        // The small trim is cheap: time it more often, so its fastest time
        // is as steady as the large one's.
        const bool baselineFirst = timer.BaselineFirst();
        auto baseline = [&] {
            for (int i = 0; i < 3; ++i) TimeTrim(timer, archive, tenth, true, false, true);
        };
        if (baselineFirst) baseline();
        TimeTrim(timer, archive, archive.GetCount(), false, false, true);
        if (!baselineFirst) baseline();
    }
    timer.Report(1.1, 10.0);
}

const bool registered = [] {
    bench::RegisterPerSize("Trim", Trim);
    bench::RegisterPerSize("TrimIndexed", TrimIndexed, {1000000});
    // Two more iterations than usual: the verdict hangs on a 10% margin.
    bench::RegisterPerSize("TrimScale", TrimScale, {1000000}, 5);
    return true;
}();

}  // namespace
