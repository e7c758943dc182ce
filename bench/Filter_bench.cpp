// FilterAndShow without the window: the archive filtered into the page's
// rows by the LiveFilter the frame keeps, then the page's items that the
// article window lays out when it shows a page (the header and the rows of a
// tall window), each converted for the HTML view's parser as the view does.
// The baseline is one pass over the same enabled articles that searches the
// same fields where they are, sixteen positions at a time with SSE2, for the
// same words, folding ASCII letters only; the positions compared in full
// are picked by each word's two rarest bytes, as the program picks a term's.
//
// Rows: FilterAndPage (the default settings, include "quantum|magnet+spin",
// reject "updated", filtered anew as after a change of the settings),
// NewSearch (a new include expression typed into an up-to-date filter, by
// the CPU time of all threads) and NewSearchWall (the same by the clock),
// Refine (a term added to a search of 10,000 rows, against the baseline's
// full search for the same expression), SearchSnapshot (what starting a
// search on a thread of its own costs the thread that starts it), and
// the clicks on the page with 1,000 rows shown out of 1,000,000 articles
// against the same clicks out of 2,000: a disable, an undo, and a focus
// change with nothing changed.
#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <emmintrin.h>

#include <wx/string.h>

#include "ArchiveGenerator.h"
#include "ArticleFilter.h"
#include "BenchSupport.h"
#include "LiveFilter.h"
#include "PageBuilder.h"

namespace {

FilterSettings Defaults() {
    FilterSettings s;
    s.include = "quantum|magnet+spin";
    s.reject = "updated";
    return s;
}

// A term as the baseline reads it: lower-case, with 0x20 beside each byte
// that is a letter a to z, so that a byte ORed with it compares without case,
// and the places of the two bytes it is looked for by, the rarest in text
// as the program picks a term's.
struct PlainTerm {
    PlainTerm(const char* term)
        : bytes(term), caseBits(bytes.size(), 0), rare(RarestPair(bytes, 0, bytes.size())) {
        for (size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i] >= 'a' && bytes[i] <= 'z') caseBits[i] = 0x20;
    }
    std::string bytes;
    std::string caseBits;
    std::array<size_t, 2> rare;
};

// Alternatives of terms.
using PlainExpression = std::vector<std::vector<PlainTerm>>;

bool PlainEqual(const char* at, const PlainTerm& term) {
    for (size_t k = 0; k < term.bytes.size(); ++k)
        if (static_cast<char>(at[k] | term.caseBits[k]) != term.bytes[k]) return false;
    return true;
}

// Whether field holds term: positions from which the bytes at the term's
// two rare places equal the term's are compared in full.
bool PlainContains(std::string_view field, const PlainTerm& term) {
    const char* const s = field.data();
    const size_t n = field.size();
    const size_t m = term.bytes.size();
    const size_t p = term.rare[0], q = term.rare[1];
    size_t i = 0;
    if (m > 0 && n >= m + 15) {
        const __m128i first = _mm_set1_epi8(term.bytes[p]);
        const __m128i last = _mm_set1_epi8(term.bytes[q]);
        const __m128i firstBits = _mm_set1_epi8(term.caseBits[p]);
        const __m128i lastBits = _mm_set1_epi8(term.caseBits[q]);
        for (; i + m + 15 <= n; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + q));
            unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstBits), first),
                              _mm_cmpeq_epi8(_mm_or_si128(b, lastBits), last))));
            for (; hits != 0; hits &= hits - 1)
                if (PlainEqual(s + i + static_cast<unsigned>(__builtin_ctz(hits)), term)) return true;
        }
    }
    for (; i + m <= n; ++i)
        if (PlainEqual(s + i, term)) return true;
    return false;
}

bool Satisfied(const Article& a, const PlainExpression& expression) {
    for (const auto& alternative : expression) {
        bool all = true;
        for (const PlainTerm& term : alternative)
            all = all && (PlainContains(a.title, term) || PlainContains(a.description, term) ||
                          PlainContains(a.creator, term));
        if (all) return true;
    }
    return false;
}

size_t PlainPass(const ArticleList& archive, const PlainExpression& include,
                 const PlainExpression& reject) {
    size_t matches = 0;
    for (const Article& a : archive.Items()) {
        if (a.state != "enabled") continue;
        if (Satisfied(a, include) && !Satisfied(a, reject)) ++matches;
    }
    return matches;
}

// The frame's LiveFilter: a search that runs on a thread of its own lands
// as the frame lands it, here waited for instead of coming through the
// event loop.
class LandedFilter {
public:
    explicit LandedFilter(ArticleList& archive)
        : live(archive, [this](uint64_t search) {
              std::lock_guard<std::mutex> lock(mutex);
              ended = search;
              changed.notify_all();
          }) {}

    // Update, and the landing of the search it started, if any.
    bool Update(const FilterSettings& settings) {
        const bool now = live.Update(settings);
        if (!live.Searching()) return now;
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return ended != 0; });
        const uint64_t search = std::exchange(ended, 0);
        lock.unlock();
        if (!live.Land(search)) throw std::runtime_error("the search in flight did not land");
        return true;
    }

    LiveFilter live;

private:
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t ended = 0;
};

// What the window lays out when a page is shown, and more: the header and
// the rows in view are about 20 items at the window's size; the others are
// made only when scrolled to.
constexpr size_t kItemsLaidOut = 60;

// The page of live's rows as the frame hands it to the window, and the items
// the window makes of it at once. Returns the characters made.
size_t ShowPage(const LiveFilter& live, int archived, bool offerUndo, std::string& markup,
                wxString& text) {
    const FilteredPage page(
        static_cast<size_t>(live.GetCount()),
        [&live](size_t r) -> const Article& { return live[static_cast<int>(r)]; }, archived,
        offerUndo, "me@example.org");
    size_t made = 0;
    for (size_t item = 0; item < std::min(page.ItemCount(), kItemsLaidOut); ++item) {
        markup.clear();
        page.AppendItem(item, markup);
        text = wxString::FromUTF8(markup);
        made += text.length();
    }
    return made;
}

void FilterAndPage(benchmark::State& state) {
    ArticleList& archive = bench::LoadedArchive(state.range(0));
    const FilterSettings settings = Defaults();
    const PlainExpression include{{"quantum"}, {"magnet", "spin"}}, reject{{"updated"}};
    // The filter may share a large archive out between threads: all count.
    bench::PairTimer timer(state, bench::Clock::ProcessCpu);
    size_t plainMatches = 0;
    // Kept between runs, as the frame and the window keep them.
    LandedFilter filter(archive);
    const LiveFilter& live = filter.live;
    std::string markup;
    wxString text;
    for (auto _ : state) {
        const bool baselineFirst = timer.BaselineFirst();
        auto baseline = [&] {
            timer.Baseline([&] { plainMatches = PlainPass(archive, include, reject); });
        };
        if (baselineFirst) baseline();
        size_t pageLength = 0;
        timer.Operation([&] {
            // The settings changed: every article is filtered again.
            filter.live.Invalidate();
            filter.Update(settings);
            pageLength = ShowPage(live, archive.GetCount(), false, markup, text);
        });
        if (!baselineFirst) baseline();
        // The words fold the same in ASCII and in full, so both sides must
        // agree on every article.
        if (static_cast<size_t>(live.GetCount()) != plainMatches || pageLength == 0)
            throw std::runtime_error("filter and plain pass disagree");
    }
    state.counters["rows"] = live.GetCount();
    timer.Report(3.0);
}

// A name and places typed as a new search, two in turn so that each run
// really searches anew. Their letters fold the same in ASCII and in full.
const char* const kTyped[2] = {"Schr\xC3\xB6" "dinger+M\xC3\xB8ller+Kierkegaard",
                               "Poincar\xC3\xA9+N\xC3\xA9" "el+S\xC3\xB8ren"};
const PlainExpression& PlainTyped(int turn) {
    static const PlainExpression plain[2] = {
        {{"schr\xC3\xB6" "dinger", "m\xC3\xB8ller", "kierkegaard"}},
        {{"poincar\xC3\xA9", "n\xC3\xA9" "el", "s\xC3\xB8ren"}}};
    return plain[turn];
}

// Timed by the CPU time of all threads, what the search costs, or by the
// wall clock, what the user waits for when the filter uses both cores.
void TimeNewSearch(benchmark::State& state, bench::Clock clock, double target) {
    ArticleList& archive = bench::LoadedArchive(state.range(0));
    LandedFilter filter(archive);
    const LiveFilter& live = filter.live;
    filter.Update(Defaults());
    bench::PairTimer timer(state, clock);
    std::string markup;
    wxString text;
    size_t pageLength = 0;
    size_t plainMatches = 0;
    int turn = 0;
    for (auto _ : state) {
        FilterSettings settings = Defaults();
        settings.include = kTyped[turn];
        settings.reject.clear();
        const bool baselineFirst = timer.BaselineFirst();
        auto baseline = [&] {
            timer.Baseline([&] { plainMatches = PlainPass(archive, PlainTyped(turn), {}); });
        };
        if (baselineFirst) baseline();
        timer.Operation([&] {
            filter.Update(settings);
            pageLength = ShowPage(live, archive.GetCount(), false, markup, text);
        });
        if (!baselineFirst) baseline();
        if (static_cast<size_t>(live.GetCount()) != plainMatches || pageLength == 0)
            throw std::runtime_error("new search and plain pass disagree");
        state.counters["rows"] = live.GetCount();
        turn = 1 - turn;
    }
    timer.Report(target);
}

void NewSearch(benchmark::State& state) { TimeNewSearch(state, bench::Clock::ProcessCpu, 1.5); }
void NewSearchWall(benchmark::State& state) { TimeNewSearch(state, bench::Clock::Wall, 0); }

// A search of about 10,000 rows made narrower by one more term: the rows are
// filtered, not the archive. The baseline is the floor of a new search for
// the same expression.
void Refine(benchmark::State& state) {
    ArticleList& archive = bench::LoadedArchive(state.range(0));
    FilterSettings wide = Defaults();
    wide.include = "Schr\xC3\xB6" "dinger+M\xC3\xB8ller+Kierkegaard";
    wide.reject.clear();
    FilterSettings narrow = wide;
    narrow.include += "+S\xC3\xB8ren";
    const PlainExpression plain{
        {"schr\xC3\xB6" "dinger", "m\xC3\xB8ller", "kierkegaard", "s\xC3\xB8ren"}};
    LandedFilter filter(archive);
    const LiveFilter& live = filter.live;
    bench::PairTimer timer(state, bench::Clock::ThreadCpu);
    size_t plainMatches = 0;
    int wideRows = 0;
    for (auto _ : state) {
        filter.Update(wide);
        wideRows = live.GetCount();
        const bool baselineFirst = timer.BaselineFirst();
        auto baseline = [&] {
            timer.Baseline([&] { plainMatches = PlainPass(archive, plain, {}); });
        };
        if (baselineFirst) baseline();
        timer.Operation([&] {
            // Few rows: the refine runs here, on the thread timed.
            if (!filter.live.Update(narrow)) throw std::runtime_error("the refine did not run here");
        });
        if (!baselineFirst) baseline();
        if (static_cast<size_t>(live.GetCount()) != plainMatches)
            throw std::runtime_error("refined search and plain pass disagree");
    }
    state.counters["rows"] = wideRows;
    timer.Report(0.2);
}

// What a search on a thread of its own costs the thread that starts it, by
// the wall clock: the snapshot of the archive (a copy of every record and a
// hold on the text they view) into the memory of the last one, as the
// frame's LiveFilter takes it; against the floor of the new search itself.
void SearchSnapshot(benchmark::State& state) {
    ArticleList& archive = bench::LoadedArchive(state.range(0));
    ArticleList::Snapshot snapshot;
    archive.TakeSnapshot(snapshot);
    bench::PairTimer timer(state, bench::Clock::Wall);
    for (auto _ : state) {
        const bool baselineFirst = timer.BaselineFirst();
        auto baseline = [&] {
            timer.Baseline([&] { benchmark::DoNotOptimize(PlainPass(archive, PlainTyped(0), {})); });
        };
        if (baselineFirst) baseline();
        timer.Operation([&] { archive.TakeSnapshot(snapshot); });
        if (!baselineFirst) baseline();
        if (snapshot.records.size() != static_cast<size_t>(archive.GetCount()))
            throw std::runtime_error("the snapshot lost records");
    }
    timer.Report(0.1);
}

// count enabled articles of which every `every`-th, and only those, carries
// a word the generator never writes: the rows of the page.
std::unique_ptr<ArticleList> MarkedArchive(int count, int every) {
    auto archive = std::make_unique<ArticleList>();
    archive->Reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        bench::SyntheticArticle a = bench::MakeArticle(static_cast<uint64_t>(i));
        if (i % every == every - 1) a.title += " zeolite";
        archive->Append(a.link, a.title, a.description, a.creator, "enabled");
    }
    return archive;
}

FilterSettings Marked() {
    FilterSettings s;
    s.include = "zeolite";
    return s;
}

// The page of a click: a thousand rows either way.
struct ClickPage {
    explicit ClickPage(int count, int every)
        : archive(MarkedArchive(count, every)), filter(*archive) {
        filter.Update(Marked());
        if (live.GetCount() != 1000) throw std::runtime_error("marked archive has the wrong rows");
    }
    void Show(bool offerUndo) {
        if (ShowPage(live, archive->GetCount(), offerUndo, markup, text) == 0)
            throw std::runtime_error("empty page");
    }
    std::unique_ptr<ArticleList> archive;
    LandedFilter filter;
    LiveFilter& live = filter.live;
    std::string markup;
    wxString text;
};

enum class Click { Disable, Undo, Focus };

void TimeClick(bench::PairTimer& timer, ClickPage& page, Click click, bool asBaseline) {
    const std::string link(page.live[500].link);
    auto disable = [&] {
        page.live.Disabled(page.archive->Disable(link));
        page.Show(true);
    };
    auto undo = [&] {
        page.live.Enabled(page.archive->Enable(link));
        page.Show(false);
    };
    // A focus change asks the filter with the controls' settings; nothing
    // changed, so no page is built. A thousand of them, to time something.
    const FilterSettings controls = Marked();
    auto focus = [&] {
        for (int i = 0; i < 1000; ++i)
            if (page.live.Update(controls)) throw std::runtime_error("focus changed the rows");
    };
    auto timed = [&](auto&& f) {
        if (asBaseline) timer.Baseline(f);
        else timer.Operation(f);
    };
    switch (click) {
        case Click::Disable:
            timed(disable);
            undo();
            break;
        case Click::Undo:
            disable();
            timed(undo);
            break;
        case Click::Focus:
            timed(focus);
            break;
    }
    if (page.live.GetCount() != 1000) throw std::runtime_error("click lost a row");
}

void ClickAgainstSmallArchive(benchmark::State& state, Click click) {
    bench::ReleaseLoadedArchive();
    ClickPage large(static_cast<int>(state.range(0)), static_cast<int>(state.range(0) / 1000));
    ClickPage small(2000, 2);
    bench::PairTimer timer(state, bench::Clock::ThreadCpu);
    for (auto _ : state) {
        const bool baselineFirst = timer.BaselineFirst();
        if (baselineFirst) TimeClick(timer, small, click, true);
        TimeClick(timer, large, click, false);
        if (!baselineFirst) TimeClick(timer, small, click, true);
    }
    // The work is the rows', not the archive's: no slower than with 2,000
    // articles, give or take the noise.
    timer.Report(1.2);
}

void DisableClick(benchmark::State& state) { ClickAgainstSmallArchive(state, Click::Disable); }
void UndoClick(benchmark::State& state) { ClickAgainstSmallArchive(state, Click::Undo); }
void FocusUnchanged(benchmark::State& state) { ClickAgainstSmallArchive(state, Click::Focus); }

// The floor of the new searches for the whole program's row
// (bench/program_search.py): --child=search-floor PATH loads the archive file
// and prints, for each typed search in turn, the expression and the fastest
// of three in-place passes by the wall clock, in seconds.
int SearchFloorChild(const std::vector<std::string>& args) {
    if (args.size() != 1) return 2;
    ArticleList archive;
    if (archive.Load(args[0]).status != LoadStatus::Loaded) return 1;
    for (int turn = 0; turn < 2; ++turn) {
        double fastest = 0;
        for (int run = 0; run < 3; ++run) {
            const double start = bench::Now(bench::Clock::Wall);
            benchmark::DoNotOptimize(PlainPass(archive, PlainTyped(turn), {}));
            const double took = bench::Now(bench::Clock::Wall) - start;
            if (run == 0 || took < fastest) fastest = took;
        }
        std::printf("%s\t%.6f\n", kTyped[turn], fastest);
    }
    return 0;
}

const bool registered = [] {
    bench::RegisterChild("search-floor", SearchFloorChild);
    bench::RegisterPerSize("FilterAndPage", FilterAndPage);
    bench::RegisterPerSize("NewSearch", NewSearch, {1000000}, 4);
    bench::RegisterPerSize("NewSearchWall", NewSearchWall, {1000000}, 4);
    bench::RegisterPerSize("Refine", Refine, {1000000}, 4);
    bench::RegisterPerSize("SearchSnapshot", SearchSnapshot, {1000000}, 5);
    bench::RegisterPerSize("DisableClick", DisableClick, {1000000}, 15);
    bench::RegisterPerSize("UndoClick", UndoClick, {1000000}, 15);
    bench::RegisterPerSize("FocusUnchanged", FocusUnchanged, {1000000}, 15);
    return true;
}();

}  // namespace
