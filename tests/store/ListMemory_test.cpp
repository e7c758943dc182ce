// The bytes under a list's records: a list held at a limit while records
// come and go keeps its memory near what its records use, and a list moved
// from is empty and shares nothing with the list that took its records.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <deque>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Article.h"
#include "CoreTestSupport.h"
#include "TempDir.h"

namespace {

std::string Link(int i) { return "http://a/" + std::to_string(i); }

// A description of about a kilobyte, different for every record.
std::string Description(int i) { return std::string(1000, 'd') + std::to_string(i); }

void AppendRecord(ArticleList& list, int i) {
    list.Append(Link(i), "title " + std::to_string(i), Description(i), "c", "enabled");
}

// The bytes the records' fields take, counted the slow way.
size_t LiveBytes(const ArticleList& list) {
    size_t bytes = 0;
    for (const Article& a : list.Items())
        bytes += a.link.size() + a.title.size() + a.description.size() + a.creator.size() +
                 a.state.size();
    return bytes;
}

// The list holds its live bytes, at most as much again, and at most a few
// partly filled blocks more.
void ExpectHeldNearLive(const ArticleList& list) {
    EXPECT_LE(list.BytesHeld(), 2 * LiveBytes(list) + (3u << 20))
        << "live bytes " << LiveBytes(list);
}

// The calling thread's minor page faults so far.
long ThreadPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Whether the thread's page faults are the list's own: under ThreadSanitizer
// those of the sanitizer's shadow memory outnumber them (half a fault for
// each page a reclaim moves, against almost none without it).
#if defined(__SANITIZE_THREAD__)
constexpr bool kFaultsAreTheLists = false;
#else
constexpr bool kFaultsAreTheLists = true;
#endif

class ListAtALimit : public TempDirTest {};

TEST_F(ListAtALimit, GivesBackTheBytesOfTrimmedRecords) {
    // What a merge at the archive limit does on every pass.
    constexpr int kLimit = 1000;
    ArticleList list;
    int next = 0;
    for (; next < kLimit; ++next) AppendRecord(list, next);
    const std::string path = Path("master.txt");
    ASSERT_TRUE(list.Save(path));
    for (int pass = 0; pass < 200; ++pass) {
        for (int k = 0; k < 100; ++k, ++next) AppendRecord(list, next);
        list.TrimOldArticles(kLimit);
        list.Disable(Link(next - 1));
        if (pass % 50 == 0) {
            ASSERT_TRUE(list.Save(path));
        }
    }
    ExpectHeldNearLive(list);
    // The survivors are whole, in order, and found through the index.
    ASSERT_EQ(list.GetCount(), kLimit);
    for (int i = 0; i < kLimit; ++i) {
        const int n = next - kLimit + i;
        ASSERT_EQ(list[i].link, Link(n));
        ASSERT_EQ(list[i].description, Description(n));
        ASSERT_EQ(list[i].state, n % 100 == 99 ? "disabled" : "enabled");
        ASSERT_EQ(list.Find(Link(n)), i);
    }
    EXPECT_EQ(list.Find(Link(next - kLimit - 1)), -1);
    // The file follows the list, by appends as before.
    ASSERT_TRUE(list.Save(path));
    ArticleList loaded;
    ASSERT_EQ(loaded.Load(path).status, LoadStatus::Loaded);
    EXPECT_EQ(RecordsOf(loaded), RecordsOf(list));
}

TEST_F(ListAtALimit, GivesBackTheBytesOfReplacedStates) {
    ArticleList list;
    for (int i = 0; i < 1000; ++i) AppendRecord(list, i);
    // States other than the two common ones are copied into the list.
    const std::string longState(500, 's');
    for (int round = 0; round < 100; ++round)
        for (int i = 0; i < list.GetCount(); ++i)
            list.SetState(i, longState + std::to_string(round));
    ExpectHeldNearLive(list);
    EXPECT_EQ(list[999].state, longState + "99");
    EXPECT_EQ(list[0].description, Description(0));
}

TEST_F(ListAtALimit, LoadedRecordsSurviveTheReclaim) {
    // A loaded list's records view the blocks the file was read into.
    const std::string path = Path("master.txt");
    {
        ArticleList list;
        for (int i = 0; i < 4000; ++i) AppendRecord(list, i);
        ASSERT_TRUE(list.Save(path));
    }
    ArticleList list;
    ASSERT_EQ(list.Load(path, LastLine::DropTorn).status, LoadStatus::Loaded);
    ASSERT_EQ(list.Find(Link(3999)), 3999);
    for (int i = 4000; i < 7000; ++i) {
        AppendRecord(list, i);
        list.TrimOldArticles(1000);
    }
    ExpectHeldNearLive(list);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(list[i].description, Description(6000 + i));
    EXPECT_EQ(list.Find(Link(6500)), 500);
    ASSERT_TRUE(list.Save(path));
    ArticleList again;
    ASSERT_EQ(again.Load(path).status, LoadStatus::Loaded);
    EXPECT_EQ(RecordsOf(again), RecordsOf(list));
}

Record RecordOf(int i) {
    return {Link(i), "title " + std::to_string(i), Description(i), "c", "enabled"};
}

// The list file's bytes for records, written here rather than by the list.
std::string LinesOf(const std::deque<Record>& records) {
    std::string out;
    for (const Record& r : records) out += r[0] + "|" + r[1] + "|" + r[2] + "|" + r[3] + "|" + r[4] + "\n";
    return out;
}

// A loaded list held at its limit, its index built, as the archive is: the
// text moves to other blocks a slice per change, and throughout, the records,
// their lookups, a removal, state changes and a whole save taken halfway
// (written only after the list let go of blocks it holds) stay right.
TEST_F(ListAtALimit, ReclaimMovesInSlicesAndKeepsAWholeSaveInFlightWhole) {
    constexpr int kLimit = 6000;  // about 6 MB: the loaded text is one block
    const std::string path = Path("master.txt");
    std::deque<Record> model;
    // Where each record's link was when it came: a reclaim moves it.
    std::deque<const char*> cameAt;
    {
        ArticleList list;
        for (int i = 0; i < kLimit; ++i) {
            AppendRecord(list, i);
            model.push_back(RecordOf(i));
        }
        ASSERT_TRUE(list.Save(path));
    }
    ArticleList list;
    ASSERT_EQ(list.Load(path).status, LoadStatus::Loaded);
    list.PrepareForCopies();
    for (const Article& a : list.Items()) cameAt.push_back(a.link.data());

    std::optional<ArticleList::WholeSave> save;
    std::string expected;
    bool sliced = false;  // the oldest record's text had moved, a later one's not yet
    for (int next = kLimit; next < 4 * kLimit; ++next) {
        AppendRecord(list, next);
        model.push_back(RecordOf(next));
        cameAt.push_back(list[list.GetCount() - 1].link.data());
        list.TrimOldArticles(kLimit);
        if (model.size() > kLimit) {
            model.pop_front();
            cameAt.pop_front();
        }
        if (next % 5 == 0) {
            const int at = kLimit / 2 + next % 1000;
            ASSERT_EQ(list.Disable(model[static_cast<size_t>(at)][0]), at);
            model[static_cast<size_t>(at)][4] = "disabled";
        }
        if (next % 2000 == 0) {
            list.RemoveItem(100);
            model.erase(model.begin() + 100);
            cameAt.erase(cameAt.begin() + 100);
        }
        if (list[0].link.data() != cameAt.front() &&
            list[kLimit / 2].link.data() == cameAt[kLimit / 2]) {
            sliced = true;
            if (!save) {
                save = list.TakeWholeSave(Path("copy.txt"));
                expected = LinesOf(model);
            }
        }
        if (next % 997 == 0) {
            ASSERT_EQ(RecordsOf(list), std::vector<Record>(model.begin(), model.end()));
            for (size_t i = 0; i < model.size(); i += 37)
                ASSERT_EQ(list.Find(model[i][0]), static_cast<int>(i));
        }
    }
    EXPECT_TRUE(sliced);
    ExpectHeldNearLive(list);
    ASSERT_TRUE(save);
    // The list let go of blocks the save still holds: it must not fill them again.
    ArticleList::Snapshot now;
    list.TakeSnapshot({}, now);
    size_t letGo = 0;
    for (const auto& block : save->blocks) {
        bool held = false;
        for (const auto& b : now.blocks) held = held || b == block;
        letGo += held ? 0 : 1;
    }
    EXPECT_GT(letGo, 0u);
    std::thread writer([&] { save->Write(); });
    writer.join();
    ASSERT_TRUE(save->result) << save->result.error;
    EXPECT_EQ(Read(Path("copy.txt")), expected);

    list.WholeSaveDone(std::move(*save));
    ASSERT_TRUE(list.Save(path));
    EXPECT_EQ(Read(path), LinesOf(model));
}

// The bytes a record of AppendRecord(i) takes in a list.
size_t BytesOfRecord(int i) {
    return Link(i).size() + ("title " + std::to_string(i)).size() + Description(i).size() + 1;
}

struct HoldCase {
    const char* what;
    bool loaded;  // the first records from a file rather than appended
};

class ListHeldAtALimit : public TempDirTest, public testing::WithParamInterface<HoldCase> {};

// At a limit a reclaim lets the blocks that only trimmed records viewed go
// as it begins, and the rest of the old text as its move passes it: the
// list never holds much more than twice what its records use, not even
// while a reclaim lasts.
TEST_P(ListHeldAtALimit, HoldsAtMostTwiceItsRecordsThroughout) {
    constexpr int kLimit = 20000;  // about 20 MB
    ArticleList list;
    for (int i = 0; i < kLimit; ++i) AppendRecord(list, i);
    if (GetParam().loaded) {
        const std::string path = Path("master.txt");
        ASSERT_TRUE(list.Save(path));
        list = ArticleList();
        ASSERT_EQ(list.Load(path).status, LoadStatus::Loaded);
    }
    size_t live = 0;
    for (int i = 0; i < kLimit; ++i) live += BytesOfRecord(i);
    int falls = 0;  // changes after which the list held less than before
    for (int next = kLimit; next < 4 * kLimit; ++next) {
        const size_t before = list.BytesHeld();
        AppendRecord(list, next);
        list.TrimOldArticles(kLimit);
        live += BytesOfRecord(next);
        live -= BytesOfRecord(next - kLimit);
        if (list.BytesHeld() < before) ++falls;
        ASSERT_LE(list.BytesHeld(), 2 * live + (3u << 20)) << "after record " << next;
    }
    // Three reclaims, each letting go of many blocks.
    EXPECT_GE(falls, 30);
    ASSERT_EQ(list.GetCount(), kLimit);
    EXPECT_EQ(list[0].description, Description(3 * kLimit));
    EXPECT_EQ(list[kLimit - 1].link, Link(4 * kLimit - 1));
}

INSTANTIATE_TEST_SUITE_P(, ListHeldAtALimit,
                         testing::Values(HoldCase{"Appended", false}, HoldCase{"Loaded", true}),
                         [](const auto& info) { return std::string(info.param.what); });

// A reclaim at a limit copies the records' text into the old blocks it is
// done with, whose pages are in memory already, rather than into fresh
// ones, which cost the windows' thread several times the copy: from its
// first change on, it copies into the text of records trimmed before it began.
TEST_F(ListAtALimit, ReclaimCopiesIntoTheBlocksItLetsGo) {
    constexpr int kLimit = 8000;  // about 8 MB of text
    ArticleList list;
    for (int i = 0; i < kLimit; ++i) AppendRecord(list, i);
    // Where each record's link was when last looked at: a reclaim moves it.
    std::deque<const char*> seen;
    for (const Article& a : list.Items()) seen.push_back(a.link.data());
    // The bytes of the records trimmed before the first move: start to end.
    std::map<const char*, const char*> trimmed;
    const auto inTrimmed = [&](const char* p) {
        auto it = trimmed.upper_bound(p);
        return it != trimmed.begin() && p < std::prev(it)->second;
    };

    bool began = false;
    long faults = 0;  // in the changes that moved text
    size_t movedBytes = 0;
    for (int next = kLimit; next < 3 * kLimit; ++next) {
        const std::string link = Link(next), title = "title " + std::to_string(next);
        const std::string description = Description(next);
        if (!began)
            for (std::string_view f : {list[0].link, list[0].title, list[0].description, list[0].creator})
                trimmed[f.data()] = f.data() + f.size();
        const long before = ThreadPageFaults();
        list.Append(link, title, description, "c", "enabled");
        list.TrimOldArticles(kLimit);
        const long faulted = ThreadPageFaults() - before;
        seen.pop_front();
        seen.push_back(list[kLimit - 1].link.data());
        // A move begins with the oldest record.
        if (!began && list[0].link.data() == seen.front()) continue;
        size_t moved = 0;
        for (int i = 0; i < kLimit; ++i) {
            const Article& a = list[i];
            if (a.link.data() == seen[static_cast<size_t>(i)]) continue;
            if (!began && moved == 0) {
                EXPECT_TRUE(inTrimmed(a.link.data())) << "the first record moved";
            }
            moved += a.link.size() + a.title.size() + a.description.size() + a.creator.size();
            seen[static_cast<size_t>(i)] = a.link.data();
        }
        if (moved == 0) break;  // the move is over
        began = true;
        faults += faulted;
        movedBytes += moved;
    }
    ASSERT_TRUE(began);
    // Copies into fresh blocks fault in about one page for each page moved;
    // the blocks the move lets go meanwhile add an eighth of theirs under
    // AddressSanitizer, which marks their shadow memory.
    const long pages = static_cast<long>(movedBytes / 4096);
    if (kFaultsAreTheLists) {
        EXPECT_LT(faults, pages / 4) << "of " << pages << " pages of text moved";
    }
    for (int i = 0; i < kLimit; i += 397) {
        const int n = list.Find(list[i].link);
        ASSERT_EQ(n, i);
        EXPECT_EQ(list[i].description.substr(0, 1000), std::string(1000, 'd'));
    }
}

class SnapshotRead : public TempDirTest {};

// A search reads a snapshot on a thread of its own while the list goes on:
// the records it copied keep their bytes through appends, trims at the
// limit, the reclaim that moves the text of the rest, state changes and
// saves, which sanitise the records appended since in place.
TEST_F(SnapshotRead, KeepsItsBytesWhileTheListTrimsReclaimsAndSaves) {
    constexpr int kLimit = 6000;
    const std::string path = Path("master.txt");
    ArticleList list;
    for (int i = 0; i < kLimit; ++i) AppendRecord(list, i);
    list.Append("http://a/bar", "a|b", "line\nbreak", "c", "enabled");
    std::vector<Record> expected;
    for (int i = 0; i < kLimit; ++i) expected.push_back(RecordOf(i));
    expected.push_back({"http://a/bar", "a b", "line break", "c", "enabled"});

    ArticleList::Snapshot snapshot;
    list.TakeSnapshot(snapshot);
    // What the snapshot made of the list it was taken from: sanitised as a
    // save would.
    EXPECT_EQ(RecordsOf(list), expected);
    std::atomic<bool> done{false};
    int mismatches = 0;
    int passes = 0;
    std::thread reader([&] {
        do {
            for (size_t i = 0; i < snapshot.records.size(); ++i) {
                const Article& a = snapshot.records[i];
                const Record seen{std::string(a.link), std::string(a.title), std::string(a.description),
                                  std::string(a.creator), std::string(a.state)};
                if (seen != expected[i]) ++mismatches;
            }
            ++passes;
        } while (!done.load());
    });
    for (int next = kLimit; next < 4 * kLimit; ++next) {
        list.Append(Link(next), "new|" + std::to_string(next), Description(next), "c", "enabled");
        list.TrimOldArticles(kLimit);
        if (next % 5 == 0) list.Disable(list[kLimit / 2].link);
        if (next % 3000 == 0) {
            EXPECT_TRUE(list.Save(path));
        }
    }
    done = true;
    reader.join();
    EXPECT_GT(passes, 0);
    EXPECT_EQ(mismatches, 0);
    // Every record the snapshot holds went from the list, with the text it
    // was loaded into.
    EXPECT_EQ(list.Find("http://a/0"), -1);
    EXPECT_EQ(list.Find("http://a/bar"), -1);
    ExpectHeldNearLive(list);
}

TEST_F(SnapshotRead, OfPositionsHoldsThoseRecordsInTheirOrder) {
    ArticleList list;
    for (int i = 0; i < 10; ++i) AppendRecord(list, i);
    list.Append("http://a/x", "t|u", "d", "c", "enabled");
    ArticleList::Snapshot snapshot;
    list.TakeSnapshot({10, 3, 7}, snapshot);
    ASSERT_EQ(snapshot.records.size(), 3u);
    EXPECT_EQ(snapshot.records[0].title, "t u");
    EXPECT_EQ(snapshot.records[1].link, Link(3));
    EXPECT_EQ(snapshot.records[2].link, Link(7));
    EXPECT_FALSE(snapshot.blocks.empty());
}

// The archive is readied for copies on the load's thread: the first search's
// snapshot, taken on the windows' thread, then copies into memory touched
// already instead of faulting in fresh pages, which cost several times the
// copy (for a million records, tens of milliseconds of windows that do not
// answer).
TEST_F(SnapshotRead, FirstOfAListReadiedForCopiesFaultsInNoFreshPages) {
    // 48 MB of records: more than the C library ever takes from its heap
    // rather than mapping it fresh.
    constexpr int kRecords = 600000;
    constexpr long kPages = static_cast<long>(kRecords * sizeof(Article) / 4096);
    ArticleList list;
    for (int i = 0; i < kRecords; ++i) list.Append(Link(i), "t", "", "", "enabled");
    std::thread([&] { list.PrepareForCopies(); }).join();

    ArticleList::Snapshot snapshot;
    const long before = ThreadPageFaults();
    list.TakeSnapshot(snapshot);
    const long faults = ThreadPageFaults() - before;
    ASSERT_EQ(snapshot.records.size(), static_cast<size_t>(kRecords));
    EXPECT_EQ(snapshot.records.front().link, Link(0));
    EXPECT_EQ(snapshot.records.back().link, Link(kRecords - 1));
    EXPECT_LT(faults, kPages / 20) << "of " << kPages << " pages of records";
}

struct MoveCase {
    const char* what;
    bool assign;  // move assignment rather than construction
};

class MovedFromList : public testing::TestWithParam<MoveCase> {};

TEST_P(MovedFromList, IsEmptyAndOwnsItsOwnBytes) {
    auto list = std::make_unique<ArticleList>();
    for (int i = 0; i < 10; ++i) AppendRecord(*list, i);
    list->TrimOldArticles(9);
    const std::vector<Record> before = RecordsOf(*list);

    auto taker = std::make_unique<ArticleList>();
    if (GetParam().assign) {
        AppendRecord(*taker, 100);
        *taker = std::move(*list);
    } else {
        taker = std::make_unique<ArticleList>(std::move(*list));
    }
    EXPECT_EQ(RecordsOf(*taker), before);
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->Find(Link(5)), -1);

    // Both append small fields: each into blocks of its own.
    list->Append("http://moved-from", "mine", "d", "c", "enabled");
    taker->Append("http://taker-with", "ours", "d", "c", "enabled");
    ASSERT_EQ(list->GetCount(), 1);
    EXPECT_EQ((*list)[0].link, "http://moved-from");
    EXPECT_EQ((*list)[0].title, "mine");
    EXPECT_EQ((*taker)[9].link, "http://taker-with");

    // The taker's blocks go; the moved-from list still appends and reads.
    taker.reset();
    list->Append("http://after", "still mine", "d", "c", "enabled");
    EXPECT_EQ((*list)[0].title, "mine");
    EXPECT_EQ((*list)[1].title, "still mine");
}

INSTANTIATE_TEST_SUITE_P(Moves, MovedFromList,
                         testing::Values(MoveCase{"construction", false},
                                         MoveCase{"assignment", true}),
                         CaseName<MoveCase>);

}  // namespace
