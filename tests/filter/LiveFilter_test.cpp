// The incremental filtered list: after any sequence of the changes it is
// told about, its rows and the page built from them are those of a filter
// from scratch.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FilterExpression.h"
#include "LiveFilter.h"
#include "PageBuilder.h"
#include "ThreadNames.h"

namespace {

struct Row {
    int position;
    std::string link, title, description, creator, state;
    bool operator==(const Row& o) const {
        return position == o.position && link == o.link && title == o.title &&
               description == o.description && creator == o.creator && state == o.state;
    }
};

std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << r.position << ":" << r.link << "|" << r.title << "|" << r.state;
}

std::vector<Row> RowsOf(const LiveFilter& live) {
    std::vector<Row> rows;
    for (int i = 0; i < live.GetCount(); ++i) {
        const Article& a = live[i];
        rows.push_back({live.PositionOf(i), std::string(a.link), std::string(a.title),
                        std::string(a.description), std::string(a.creator), std::string(a.state)});
    }
    return rows;
}

// Every item of the page of live's rows.
std::vector<std::string> PageItems(const LiveFilter& live, int archived, bool offerUndo) {
    const FilteredPage page(
        static_cast<size_t>(live.GetCount()),
        [&live](size_t r) -> const Article& { return live[static_cast<int>(r)]; }, archived,
        offerUndo, "me@example.org");
    std::vector<std::string> items(page.ItemCount());
    for (size_t i = 0; i < items.size(); ++i) page.AppendItem(i, items[i]);
    return items;
}

// The ends that a filter's searches report from their threads, landed as
// the window's event loop lands them.
class SearchEnds {
public:
    LiveFilter::SearchEnded Callback() {
        return [this](uint64_t search) {
            std::lock_guard<std::mutex> lock(mutex);
            reported.push_back(search);
            changed.notify_all();
        };
    }

    // Lands the search in flight, after the ends reported before its own,
    // which a newer search replaced and which must change nothing.
    void LandRunning(LiveFilter& live) {
        while (live.Searching()) {
            uint64_t search;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [this] { return !reported.empty(); });
                search = reported.front();
                reported.pop_front();
            }
            const uint64_t generation = live.Generation();
            if (!live.Land(search)) {
                ASSERT_EQ(live.Generation(), generation);
            }
        }
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<uint64_t> reported;
};

class RandomChanges {
public:
    explicit RandomChanges(unsigned seed) : random(seed) {}

    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    // The words live as long as the program: an Article may view them.
    template <size_t N>
    const char* Pick(const char* const (&words)[N]) { return words[Below(static_cast<int>(N))]; }

    Article NewArticle() {
        static const char* const titles[] = {"(prl) Quantum dots", "(prb) Spin waves in magnets",
                                             "(x) Plain", "(x) \xC3\x9C" "ber alles",
                                             "(cm) quantum spin", "(y) MAGNET order"};
        static const char* const descriptions[] = {"d", "updated version", "about spin",
                                                   "\xC3\xBC" "ber", "line\nbreak"};
        static const char* const creators[] = {"Alice", "Quantum Q. Physicist", "Bob"};
        // A few links come again, as in a hand-edited file: the first
        // record with a link is the one disabled and enabled.
        link = Below(10) == 0 && next > 0 ? "http://a/" + std::to_string(Below(next))
                                          : "http://a/" + std::to_string(next++);
        return Article(link, Pick(titles), Pick(descriptions), Pick(creators),
                       Below(8) == 0 ? "disabled" : "enabled");
    }

    FilterSettings NewSettings() {
        static const char* const includes[] = {"", "quantum", "spin+magnet|\xC3\xBC" "ber",
                                               "   ", "a", "x) "};
        static const char* const rejects[] = {"", "", "updated", "alice|dots"};
        FilterSettings s;
        s.title = Below(4) != 0;
        s.description = Below(2) != 0;
        s.creator = Below(2) != 0;
        s.include = Pick(includes);
        s.reject = Pick(rejects);
        return s;
    }

private:
    std::mt19937 random;
    int next = 0;
    std::string link;  // the bytes the last NewArticle's link views
};

TEST(LiveFilter, EveryChangeInARandomSequenceLeavesTheRowsOfAFilterFromScratch) {
    // With the first two seeds every search runs on a thread of its own,
    // however small, and lands only at a step of its own: the changes of
    // the steps between happen while it is in flight, and a change of the
    // settings meanwhile replaces it.
    for (unsigned seed : {1u, 2u, 3u, 20240607u}) {
        SCOPED_TRACE(seed);
        const bool inFlight = seed < 3;
        RandomChanges changes(seed);
        ArticleList archive;
        SearchEnds ends;
        LiveFilter live(archive, ends.Callback(), inFlight ? 0 : LiveFilter::kBackgroundWork);
        FilterSettings settings = changes.NewSettings();
        live.Update(settings);
        ends.LandRunning(live);
        std::vector<std::string> undo;
        for (int step = 0; step < 1500; ++step) {
            SCOPED_TRACE(step);
            const int kind = changes.Below(inFlight ? 23 : 20);
            std::string what;
            if (kind < 7) {
                // An update pass merging a feed, with the archive limit on or off.
                what = "append";
                const int limit = changes.Below(3) == 0 ? 20 + changes.Below(40) : -1;
                const int before = archive.GetCount();
                const int added = 1 + changes.Below(6);
                for (int i = 0; i < added; ++i) {
                    Article a = changes.NewArticle();
                    archive.Append(a.link, a.title, a.description, a.creator, a.state);
                    if (limit >= 0) archive.TrimOldArticles(limit);
                }
                live.Trimmed(before + added - archive.GetCount());
                // The new records are picked up now or at a later step.
                if (changes.Below(2) == 0) live.Update(settings);
            } else if (kind < 12) {
                // A click on a row's cross, or on the link of a record not shown.
                what = "disable";
                if (archive.GetCount() == 0) continue;
                const bool shown = live.GetCount() > 0 && changes.Below(4) != 0;
                const std::string link(shown ? live[changes.Below(live.GetCount())].link
                                             : archive[changes.Below(archive.GetCount())].link);
                live.Disabled(archive.Disable(link));
                undo.push_back(link);
            } else if (kind < 16) {
                what = "undo";
                if (undo.empty()) continue;
                live.Enabled(archive.Enable(undo.back()));
                undo.pop_back();
            } else if (kind < 17) {
                what = "recall";
                for (int i = 0; i < archive.GetCount(); ++i) archive.SetState(i, "enabled");
                undo.clear();
                live.Recalled();
                // The rows of the last settings lack the recalled articles
                // until the search lands.
                live.Update(settings);
                ends.LandRunning(live);
            } else if (kind < 18) {
                what = "trim";
                const int before = archive.GetCount();
                archive.TrimOldArticles(before - changes.Below(std::min(before, 12) + 1));
                live.Trimmed(before - archive.GetCount());
            } else if (kind < 20) {
                what = "settings";
                settings = changes.NewSettings();
            } else {
                what = "land";
                ends.LandRunning(live);
            }
            SCOPED_TRACE(what);
            // As the page is shown after each change.
            live.Update(settings);
            // The rows are those of a new filter over the whole archive with
            // the settings they were filtered with: the last ones, or those
            // before the search in flight.
            if (!live.Searching()) {
                ASSERT_EQ(live.Settings(), settings);
            }
            LiveFilter fresh(archive);
            fresh.Update(live.Settings());
            ASSERT_EQ(RowsOf(live), RowsOf(fresh));
            ASSERT_EQ(PageItems(live, archive.GetCount(), !undo.empty()),
                      PageItems(fresh, archive.GetCount(), !undo.empty()));
        }
    }
}

ArticleList Archive(const std::vector<std::string>& titles) {
    ArticleList archive;
    for (size_t i = 0; i < titles.size(); ++i)
        archive.Append("l" + std::to_string(i), titles[i], "d", "c", "enabled");
    return archive;
}

std::vector<int> Positions(const LiveFilter& live) {
    std::vector<int> out;
    for (int i = 0; i < live.GetCount(); ++i) out.push_back(live.PositionOf(i));
    return out;
}

FilterSettings Include(std::string include) {
    FilterSettings s;
    s.include = std::move(include);
    return s;
}

// The positions of the articles matcher shows, one at a time.
std::vector<int> ShownOneByOne(const ArticleList& archive, const ArticleMatcher& matcher) {
    std::vector<int> shown;
    for (int i = 0; i < archive.GetCount(); ++i)
        if (matcher.Shows(archive[i])) shown.push_back(i);
    return shown;
}

TEST(LiveFilter, AFilterOfManyRecordsGivesEveryShownPositionOnceInArchiveOrder) {
    // Enough records for the filter to share them out between threads, then
    // enough appended at once for the same again; with a reject expression.
    for (const char* include : {"quantum", "spin+magnet|\xC3\xBC" "ber", "a", "nothing"}) {
        SCOPED_TRACE(include);
        RandomChanges random(11);
        ArticleList archive;
        auto append = [&](int count) {
            for (int i = 0; i < count; ++i) {
                const Article a = random.NewArticle();
                archive.Append(a.link, a.title, a.description, a.creator, a.state);
            }
        };
        FilterSettings settings;
        settings.include = include;
        settings.reject = "updated";
        const ArticleMatcher matcher(settings);
        append(50001);
        LiveFilter live(archive);
        live.Update(settings);
        EXPECT_EQ(Positions(live), ShownOneByOne(archive, matcher));
        append(30000);
        live.Update(settings);
        EXPECT_EQ(Positions(live), ShownOneByOne(archive, matcher));
    }
}

TEST(LiveFilter, ASearchOfManyRecordsOnItsOwnThreadGivesTheRowsOfOneHere) {
    // Both halves of a large search run beside the thread that owns the
    // archive, which goes on changing it meanwhile: state changes, appends,
    // a trim and a save's sanitising of the text appended since the load.
    RandomChanges random(5);
    ArticleList archive;
    for (int i = 0; i < 60000; ++i) {
        const Article a = random.NewArticle();
        archive.Append(a.link, a.title, a.description, a.creator, a.state);
    }
    SearchEnds ends;
    LiveFilter live(archive, ends.Callback());
    FilterSettings settings;
    settings.include = "spin+magnet|\xC3\xBC" "ber|a";
    settings.reject = "updated";
    live.Update(settings);
    ASSERT_TRUE(live.Searching());
    for (int i = 0; i < 2000; ++i) {
        const Article a = random.NewArticle();
        archive.Append(a.link, a.title, a.description, a.creator, a.state);
        live.Disabled(archive.Disable(archive[random.Below(archive.GetCount())].link));
    }
    archive.TrimOldArticles(archive.GetCount() - 700);
    live.Trimmed(700);
    const std::string path = testing::TempDir() + "/live-filter-save.txt";
    ASSERT_TRUE(archive.Save(path));
    std::remove(path.c_str());
    ends.LandRunning(live);
    EXPECT_EQ(Positions(live), ShownOneByOne(archive, ArticleMatcher(settings)));
}

// A search that takes long: thousands of alternatives that match nothing,
// each looked for in every field of every record.
FilterSettings SlowSearch() {
    FilterSettings s;
    for (int i = 0; i < 3000; ++i) s.include += (i ? "|zqx" : "zqx") + std::to_string(i);
    return s;
}

// The threads of this process that run searches.
int SearchThreads() { return ThreadsNamed("search"); }

// Polls until condition holds, for at most limit: what the test waits for
// happens at once, or within a fraction of it, when the code is right.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(LiveFilter, ANewerSearchReplacesOneInFlightWhichNeverLands) {
    ArticleList archive = Archive(std::vector<std::string>(200000, "quantum"));
    archive.Append("spin", "spin", "d", "c", "enabled");
    SearchEnds ends;
    LiveFilter live(archive, ends.Callback());
    live.Update(Include("quantum"));
    ends.LandRunning(live);
    const std::vector<int> before = Positions(live);
    ASSERT_EQ(before.size(), 200000u);
    live.Update(SlowSearch());
    ASSERT_TRUE(live.Searching());
    ASSERT_TRUE(Eventually([] { return SearchThreads() > 0; }));
    // Meanwhile the rows are the last search's.
    EXPECT_EQ(Positions(live), before);
    EXPECT_EQ(live.Settings(), Include("quantum"));
    live.Update(Include("spin"));
    ends.LandRunning(live);
    EXPECT_EQ(Positions(live), (std::vector<int>{200000}));
    EXPECT_EQ(live.Settings(), Include("spin"));
    EXPECT_TRUE(Eventually([] { return SearchThreads() == 0; }));
}

TEST(LiveFilter, CancelStopsTheSearchInFlightAndKeepsTheRows) {
    ArticleList archive = Archive(std::vector<std::string>(200000, "quantum"));
    SearchEnds ends;
    LiveFilter live(archive, ends.Callback());
    live.Update(Include("quantum"));
    ends.LandRunning(live);
    const uint64_t generation = live.Generation();
    live.Update(SlowSearch());
    ASSERT_TRUE(Eventually([] { return SearchThreads() > 0; }));
    live.Cancel();
    EXPECT_FALSE(live.Searching());
    EXPECT_EQ(live.GetCount(), 200000);
    EXPECT_EQ(live.Generation(), generation);
    EXPECT_TRUE(Eventually([] { return SearchThreads() == 0; }));
    // The same settings again are a new search.
    live.Update(Include("nothing"));
    ends.LandRunning(live);
    EXPECT_EQ(live.GetCount(), 0);
}

TEST(LiveFilter, UpdateWithTheSameSettingsAndNoChangeKeepsTheGeneration) {
    ArticleList archive = Archive({"quantum", "plain", "quantum"});
    LiveFilter live(archive);
    EXPECT_TRUE(live.Update(Include("quantum")));
    const uint64_t generation = live.Generation();
    EXPECT_FALSE(live.Update(Include("quantum")));
    EXPECT_EQ(live.Generation(), generation);
    // A record that matches nothing changes no row either.
    archive.Append("l3", "plain", "d", "c", "enabled");
    EXPECT_FALSE(live.Update(Include("quantum")));
    EXPECT_EQ(live.Generation(), generation);
    EXPECT_TRUE(live.Update(Include("plain")));
    EXPECT_EQ(Positions(live), (std::vector<int>{1, 3}));
}

TEST(LiveFilter, EnabledPutsTheRowAtItsArchivePlaceOnce) {
    ArticleList archive = Archive({"q", "q", "x", "q", "q"});
    LiveFilter live(archive);
    live.Update(Include("q"));
    for (const char* link : {"l1", "l3", "l0"}) live.Disabled(archive.Disable(link));
    EXPECT_EQ(Positions(live), (std::vector<int>{4}));
    live.Enabled(archive.Enable("l3"));
    live.Enabled(archive.Enable("l3"));
    live.Enabled(archive.Enable("l0"));
    EXPECT_EQ(Positions(live), (std::vector<int>{0, 3, 4}));
    // Enabling a record the filter does not show adds nothing; nor does a
    // link no longer in the archive.
    live.Enabled(archive.Enable("l2"));
    live.Enabled(archive.Enable("gone"));
    EXPECT_EQ(Positions(live), (std::vector<int>{0, 3, 4}));
}

TEST(LiveFilter, RowsBeforeCountsTheRowsOfEarlierRecords) {
    ArticleList archive = Archive({"q", "x", "q", "x", "q"});
    LiveFilter live(archive);
    live.Update(Include("q"));
    ASSERT_EQ(Positions(live), (std::vector<int>{0, 2, 4}));
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {99, 3}};
    for (const auto& [position, rows] : cases) EXPECT_EQ(live.RowsBefore(position), rows) << position;
}

TEST(LiveFilter, KnowsTheRecordsItsRowsAccountFor) {
    ArticleList archive = Archive({"q", "x"});
    LiveFilter live(archive);
    EXPECT_EQ(live.KnownRecords(), 0);
    live.Update(Include("q"));
    EXPECT_EQ(live.KnownRecords(), 2);
    archive.Append("l2", "q", "d", "c", "enabled");
    EXPECT_EQ(live.KnownRecords(), 2) << "appended, not yet filtered";
    live.Update(Include("q"));
    EXPECT_EQ(live.KnownRecords(), 3);
    archive.TrimOldArticles(2);
    live.Trimmed(1);
    EXPECT_EQ(live.KnownRecords(), 2);
}

TEST(LiveFilter, TrimmedDropsTheRowsThatFellOffAndShiftsTheRest) {
    ArticleList archive = Archive({"q", "x", "q", "q", "x"});
    LiveFilter live(archive);
    live.Update(Include("q"));
    archive.TrimOldArticles(3);
    live.Trimmed(2);
    EXPECT_EQ(Positions(live), (std::vector<int>{0, 1}));
    EXPECT_EQ(live[0].link, "l2");
    // An archive shorter than the rows know of was changed behind the
    // filter's back: it filters from scratch rather than read past the end.
    archive.Clear();
    archive.Append("n", "q", "d", "c", "enabled");
    EXPECT_TRUE(live.Update(Include("q")));
    EXPECT_EQ(Positions(live), (std::vector<int>{0}));
}

struct IncludeChange {
    const char* before;
    const char* after;
    bool narrows;
};

const IncludeChange kIncludeChanges[] = {
    {"quant", "quantum", true},
    {"quantum", "quantum+spin", true},
    {"quantum|spin", "spin", true},
    {"quantum|magnet+spin", "magnet+spin", true},
    {"quantum|magnet+spin", "quantum|magnet+spin+waves", true},
    {"quantum", "Quantum dots", true},
    {"quantum", "quantum   ", true},
    {"spin", "spin|", true},
    {"spin", "spin+", true},
    {"spin|quantum", "quantum spin|magnets+spin", true},
    {"", "spin", true},
    {"|quantum", "spin", true},
    {"\xC3\xBC" "ber", "\xC3\x9C" "ber alles", true},
    {"quantum", "quant", false},
    {"quantum", "quantum|spin", false},
    {"spin+magnet", "spin", false},
    {"magnet+spin", "magnets|spin", false},
    {"quantum", "", false},
    {"   ", "quantum", false},
    {"spin", "|spin", false},
    {"spin", " spin", true},
    {"quantum", "dots", false},
};

TEST(IncludeNarrowing, IsFoundWhenEveryNewAlternativeHoldsTheTermsOfAnOldOne) {
    for (const IncludeChange& c : kIncludeChanges)
        EXPECT_EQ(FilterExpression(c.after).Narrows(FilterExpression(c.before)), c.narrows)
            << "\"" << c.before << "\" to \"" << c.after << "\"";
}

TEST(LiveFilter, ANewIncludeExpressionGivesTheRowsOfAFullSearchWhetherOrNotItNarrows) {
    ArticleList archive;
    RandomChanges random(7);
    for (int i = 0; i < 300; ++i) {
        const Article a = random.NewArticle();
        archive.Append(a.link, a.title, a.description, a.creator, a.state);
    }
    // The ticked fields and the reject expression stay, or change with the
    // include expression: a change of either needs the whole archive again.
    struct Others {
        bool description, creator;
        const char* reject;
    };
    const Others before{true, true, "dots"};
    const Others afters[] = {{true, true, "dots"}, {true, true, ""}, {true, true, "alice"},
                             {false, true, "dots"}, {true, false, "dots"}};
    for (const IncludeChange& c : kIncludeChanges) {
        for (const Others& after : afters) {
            SCOPED_TRACE(std::string(c.before) + " -> " + c.after + ", reject " + after.reject);
            LiveFilter live(archive);
            FilterSettings settings;
            settings.include = c.before;
            settings.description = before.description;
            settings.creator = before.creator;
            settings.reject = before.reject;
            live.Update(settings);
            // Records appended since the last search are filtered too.
            const Article extra = random.NewArticle();
            archive.Append(extra.link, "(new) quantum spin magnets waves \xC3\x9C" "ber alles dots",
                           "Quantum dots", "Alice", "enabled");
            settings.include = c.after;
            settings.description = after.description;
            settings.creator = after.creator;
            settings.reject = after.reject;
            const uint64_t generation = live.Generation();
            EXPECT_TRUE(live.Update(settings));
            EXPECT_NE(live.Generation(), generation);
            LiveFilter fresh(archive);
            fresh.Update(settings);
            EXPECT_EQ(RowsOf(live), RowsOf(fresh));
        }
    }
}

}  // namespace
