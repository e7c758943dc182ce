// The feed list: lines that are no feed are kept where they stood through
// every change of the list and every save, a load reports as the list file
// does, and nothing else can write the list.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "FeedList.h"
#include "TempDir.h"

namespace {

// Whether a T can be written as a plain list file, which knows nothing of
// the lines a feed list keeps.
template <typename T, typename = void>
struct SavesAsArticleList : std::false_type {};
// This specialization is chosen only when calling Save with a string on a T compiles. Otherwise
// forming the void_t fails quietly and the primary template answers false. Passing T as a
// reference type makes the call on an lvalue, with any const of the type respected.
template <typename T>
struct SavesAsArticleList<T, std::void_t<decltype(std::declval<T>().Save(std::string()))>>
    : std::true_type {};

// This is the control for the next assertion: a detector that answered false for every type would
// make that one pass without proving anything.
static_assert(SavesAsArticleList<ArticleList&>::value);
static_assert(!SavesAsArticleList<decltype(std::declval<FeedList&>().Records())>::value,
              "the feed list's records must not be savable on their own");
// This closes the other way round: a FeedList cannot be handed to a function that takes an
// ArticleList& and be saved there without its kept lines.
static_assert(!std::is_convertible_v<FeedList&, ArticleList&>);

using FeedListFile = TempDirTest;

std::vector<std::string> Names(const FeedList& feeds) {
    std::vector<std::string> names;
    for (const Article& a : feeds.Items()) names.emplace_back(a.title);
    return names;
}

const char kFile[] =
    "# comment\n"
    "http://a|a\n"
    "http://nameless\n"
    "http://b|b\n"
    "\n"
    "http://c|c|one bar too many\n"
    "http://d|d\n"
    "# the end\n";

TEST_F(FeedListFile, UnchangedListIsWrittenBackByteForByte) {
    Write(Path("feeds.txt"), kFile);
    // One object holds both the feeds and the kept lines, so Load and Save need only a path and
    // the two cannot get out of step.
    FeedList feeds;
    ASSERT_EQ(feeds.Load(Path("feeds.txt")).status, LoadStatus::Loaded);
    EXPECT_EQ(Names(feeds), (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_EQ(feeds.KeptLineNumbers(), (std::vector<int>{1, 3, 5, 6, 8}));
    ASSERT_TRUE(feeds.Save(Path("feeds.txt")));
    EXPECT_EQ(Read(Path("feeds.txt")), kFile);
}

// The expected text is compared twice, once after the edit and once after a reload, so it must
// also be a form that loads and saves unchanged.
struct EditCase {
    const char* what;
    std::function<void(FeedList&)> edit;
    std::string expected;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.what; }

class FeedListEdit : public TempDirTest, public testing::WithParamInterface<EditCase> {};

// Every way the program changes the feed list, each followed by a save and
// by a second save after a reload.
TEST_P(FeedListEdit, KeepsEveryUnshownLineInFrontOfTheFeedItStoodBefore) {
    Write(Path("feeds.txt"), kFile);
    FeedList feeds;
    ASSERT_EQ(feeds.Load(Path("feeds.txt")).status, LoadStatus::Loaded);
    GetParam().edit(feeds);
    ASSERT_TRUE(feeds.Save(Path("feeds.txt")));
    EXPECT_EQ(Read(Path("feeds.txt")), GetParam().expected);

    // A fresh object knows only what is on disk. Getting the same bytes again shows that the
    // placing of kept lines and the cleaned names are settled by the first save and do not drift
    // with later ones.
    FeedList again;
    ASSERT_EQ(again.Load(Path("feeds.txt")).status, LoadStatus::Loaded);
    ASSERT_TRUE(again.Save(Path("feeds.txt")));
    EXPECT_EQ(Read(Path("feeds.txt")), GetParam().expected);
}

// The address change goes through MoveAddress, which leaves the entry in its place with its name,
// so the kept line before b stays there. A bar inside a name is written as a blank, since "x|y"
// would give the line a second bar and it would no longer load as a feed.
INSTANTIATE_TEST_SUITE_P(
    Edits, FeedListEdit,
    testing::Values(
        EditCase{"append", [](FeedList& f) { f.Append("http://e", "e"); },
                 "# comment\nhttp://a|a\nhttp://nameless\nhttp://b|b\n\nhttp://c|c|one bar too many\n"
                 "http://d|d\nhttp://e|e\n# the end\n"},
        EditCase{"remove_the_first", [](FeedList& f) { f.RemoveItem(0); },
                 "# comment\nhttp://nameless\nhttp://b|b\n\nhttp://c|c|one bar too many\n"
                 "http://d|d\n# the end\n"},
        EditCase{"remove_a_middle_one_moves_its_lines_to_the_next",
                 [](FeedList& f) { f.RemoveItem(1); },
                 "# comment\nhttp://a|a\nhttp://nameless\n\nhttp://c|c|one bar too many\n"
                 "http://d|d\n# the end\n"},
        EditCase{"remove_the_last_moves_its_lines_to_the_end",
                 [](FeedList& f) {
                     // Index 2 is d, the last feed. With none after it, the blank line and the
                     // line of c join the closing comment at the end, so the feed appended next is
                     // written before all three. Had e been appended first, it would have been the
                     // next feed and taken those lines over.
                     f.RemoveItem(2);
                     f.Append("http://e", "e");
                 },
                 "# comment\nhttp://a|a\nhttp://nameless\nhttp://b|b\nhttp://e|e\n\n"
                 "http://c|c|one bar too many\n# the end\n"},
        EditCase{"remove_all_keeps_every_line", [](FeedList& f) { f.Clear(); },
                 "# comment\nhttp://nameless\n\nhttp://c|c|one bar too many\n# the end\n"},
        EditCase{"a_feed_that_moved_keeps_its_lines",
                 [](FeedList& f) { f.MoveAddress("http://b", "https://b/new"); },
                 "# comment\nhttp://a|a\nhttp://nameless\nhttps://b/new|b\n\n"
                 "http://c|c|one bar too many\nhttp://d|d\n# the end\n"},
        EditCase{"a_moved_feed_listed_twice_moves_both",
                 [](FeedList& f) {
                     // An address may be listed twice. MoveAddress then changes both entries, and
                     // each keeps its own name and position.
                     f.Append("http://b", "b again");
                     f.MoveAddress("http://b", "https://b/new");
                 },
                 "# comment\nhttp://a|a\nhttp://nameless\nhttps://b/new|b\n\n"
                 "http://c|c|one bar too many\nhttp://d|d\nhttps://b/new|b again\n# the end\n"},
        EditCase{"a_name_with_a_bar_is_sanitised",
                 [](FeedList& f) { f.Append("http://e", "x|y"); },
                 "# comment\nhttp://a|a\nhttp://nameless\nhttp://b|b\n\nhttp://c|c|one bar too many\n"
                 "http://d|d\nhttp://e|x y\n# the end\n"},
        EditCase{"a_removal_out_of_range_changes_nothing",
                 [](FeedList& f) {
                     // The list has three feeds, so 3 is just past the end and -1 lies before the
                     // start. Both calls must leave the list alone, which is why the expected text
                     // is the original file.
                     f.RemoveItem(3);
                     f.RemoveItem(-1);
                 },
                 kFile}),
    [](const testing::TestParamInfo<EditCase>& info) { return std::string(info.param.what); });

TEST_F(FeedListFile, SuccessiveSavesKeepTheLinesInPlace) {
    Write(Path("feeds.txt"), kFile);
    FeedList feeds;
    ASSERT_EQ(feeds.Load(Path("feeds.txt")).status, LoadStatus::Loaded);
    feeds.RemoveItem(1);  // b
    ASSERT_TRUE(feeds.Save(Path("feeds.txt")));
    // The new feed goes after d but before the closing comment, although an earlier save has
    // already rewritten the file.
    feeds.Append("http://e", "e");
    ASSERT_TRUE(feeds.Save(Path("feeds.txt")));
    // With b gone the list is a, d, e, so index 1 now means d. Its kept lines, the one from b
    // among them, move on to e.
    feeds.RemoveItem(1);  // d
    ASSERT_TRUE(feeds.Save(Path("feeds.txt")));
    EXPECT_EQ(Read(Path("feeds.txt")),
              "# comment\nhttp://a|a\nhttp://nameless\n\nhttp://c|c|one bar too many\n"
              "http://e|e\n# the end\n");
}

TEST_F(FeedListFile, DamagedUnreadableAndMissingFilesReportAsTheListFileDoes) {
    using namespace std::string_literals;
    Write(Path("damaged.txt"), "http://a|a\n\0\0\0\n# kept\n"s);
    FeedList feeds;
    const LoadResult damaged = feeds.Load(Path("damaged.txt"));
    EXPECT_EQ(damaged.status, LoadStatus::Damaged);
    EXPECT_EQ(damaged.damagedLines, 1);
    EXPECT_EQ(feeds.KeptLineNumbers(), (std::vector<int>{3}));

    // This feed exists only in memory, so it would be lost if either failed load below cleared the
    // list.
    feeds.Append("http://keep", "keep");
    EXPECT_EQ(feeds.Load(Path("absent.txt")).status, LoadStatus::Missing);
    std::filesystem::create_directory(Path("dir.txt"));
    EXPECT_EQ(feeds.Load(Path("dir.txt")).status, LoadStatus::Unreadable);
    EXPECT_EQ(Names(feeds), (std::vector<std::string>{"a", "keep"}));
    // The lines of the file last read stay with the list.
    ASSERT_TRUE(feeds.Save(Path("out.txt")));
    // The damaged line is gone for good, while "# kept" still follows the last feed, with the feed
    // added later written in front of it.
    EXPECT_EQ(Read(Path("out.txt")), "http://a|a\nhttp://keep|keep\n# kept\n");
}

}  // namespace
