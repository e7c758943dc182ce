// The feed list file: lines that are no feed are kept where they stood
// through every change of the list, and a load reports as the list file does.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FeedListFile.h"
#include "TempDir.h"

namespace {

using FeedList = TempDirTest;

// Loads a feed list file into an ArticleList, changes the list, saves it and compares the
// resulting bytes. The state is split in two: the ArticleList holds the feeds, while the
// FeedListFile remembers the lines that are no feed and where they stood. A Save therefore needs
// the same FeedListFile that did the Load, together with the current list, and puts the remembered
// lines back among the feeds that are left.
std::vector<std::string> Names(const ArticleList& feeds) {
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

TEST_F(FeedList, UnchangedListIsWrittenBackByteForByte) {
    Write(Path("feeds.txt"), kFile);
    FeedListFile file;
    ArticleList feeds;
    ASSERT_EQ(file.Load(Path("feeds.txt"), feeds).status, LoadStatus::Loaded);
    EXPECT_EQ(Names(feeds), (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_EQ(file.KeptLineNumbers(), (std::vector<int>{1, 3, 5, 6, 8}));
    ASSERT_TRUE(file.Save(Path("feeds.txt"), feeds));
    EXPECT_EQ(Read(Path("feeds.txt")), kFile);
}

// The edit gets only the list, and `expected` is the complete file after the save.
struct EditCase {
    const char* what;
    std::function<void(ArticleList&)> edit;
    std::string expected;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.what; }

class FeedListEdit : public TempDirTest, public testing::WithParamInterface<EditCase> {};

TEST_P(FeedListEdit, KeepsEveryUnshownLineInFrontOfTheFeedItStoodBefore) {
    Write(Path("feeds.txt"), kFile);
    FeedListFile file;
    ArticleList feeds;
    ASSERT_EQ(file.Load(Path("feeds.txt"), feeds).status, LoadStatus::Loaded);
    // The FeedListFile is not told about the edit. Save has to work out from the list it is given
    // which feeds went, came or moved.
    GetParam().edit(feeds);
    ASSERT_TRUE(file.Save(Path("feeds.txt"), feeds));
    EXPECT_EQ(Read(Path("feeds.txt")), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, FeedListEdit,
    testing::Values(
        EditCase{"append", [](ArticleList& f) { f.Append("http://e", "e", " ", " ", " "); },
                 "# comment\nhttp://a|a\nhttp://nameless\nhttp://b|b\n\nhttp://c|c|one bar too many\n"
                 "http://d|d\nhttp://e|e\n# the end\n"},
        EditCase{"remove_the_first", [](ArticleList& f) { f.RemoveItem(0); },
                 "# comment\nhttp://nameless\nhttp://b|b\n\nhttp://c|c|one bar too many\n"
                 "http://d|d\n# the end\n"},
        EditCase{"remove_a_middle_one_moves_its_lines_to_the_next",
                 [](ArticleList& f) { f.RemoveItem(1); },
                 "# comment\nhttp://a|a\nhttp://nameless\n\nhttp://c|c|one bar too many\n"
                 "http://d|d\n# the end\n"},
        EditCase{"remove_all_keeps_every_line", [](ArticleList& f) { f.Clear(); },
                 "# comment\nhttp://nameless\n\nhttp://c|c|one bar too many\n# the end\n"},
        EditCase{"a_feed_that_moved_keeps_its_lines",
                 [](ArticleList& f) {
                     ArticleList moved;
                     for (const Article& a : f.Items())
                         moved.Append(a.link == "http://b" ? "https://b/new" : a.link, a.title,
                                      a.description, a.creator, a.state);
                     f = moved;
                 },
                 "# comment\nhttp://a|a\nhttp://nameless\nhttps://b/new|b\n\n"
                 "http://c|c|one bar too many\nhttp://d|d\n# the end\n"},
        EditCase{"a_name_with_a_bar_is_sanitised",
                 [](ArticleList& f) { f.Append("http://e", "x|y", " ", " ", " "); },
                 "# comment\nhttp://a|a\nhttp://nameless\nhttp://b|b\n\nhttp://c|c|one bar too many\n"
                 "http://d|d\nhttp://e|x y\n# the end\n"}),
    [](const testing::TestParamInfo<EditCase>& info) { return std::string(info.param.what); });

// There is no reload between the saves, so each one builds on what the previous save left in the
// same FeedListFile.
TEST_F(FeedList, SuccessiveSavesKeepTheLinesInPlace) {
    Write(Path("feeds.txt"), kFile);
    FeedListFile file;
    ArticleList feeds;
    ASSERT_EQ(file.Load(Path("feeds.txt"), feeds).status, LoadStatus::Loaded);
    feeds.RemoveItem(1);  // b
    ASSERT_TRUE(file.Save(Path("feeds.txt"), feeds));
    feeds.Append("http://e", "e", " ", " ", " ");
    ASSERT_TRUE(file.Save(Path("feeds.txt"), feeds));
    // The list is now a, d, e, so index 1 is d. The lines it had, including those inherited from
    // b, pass on to e.
    feeds.RemoveItem(1);  // d
    ASSERT_TRUE(file.Save(Path("feeds.txt"), feeds));
    EXPECT_EQ(Read(Path("feeds.txt")),
              "# comment\nhttp://a|a\nhttp://nameless\n\nhttp://c|c|one bar too many\n"
              "http://e|e\n# the end\n");
}

TEST_F(FeedList, DamagedUnreadableAndMissingFilesReportAsTheListFileDoes) {
    using namespace std::string_literals;
    // The s suffix makes a std::string of the literal's full length; as a plain C string the text
    // would end at the first zero byte.
    Write(Path("damaged.txt"), "http://a|a\n\0\0\0\n# kept\n"s);
    FeedListFile file;
    ArticleList feeds;
    const LoadResult damaged = file.Load(Path("damaged.txt"), feeds);
    EXPECT_EQ(damaged.status, LoadStatus::Damaged);
    EXPECT_EQ(damaged.damagedLines, 1);
    EXPECT_EQ(file.KeptLineNumbers(), (std::vector<int>{3}));

    // The extra feed shows whether a failed load touches the list: after a missing file and a
    // folder, both a and keep must still be there.
    feeds.Append("http://keep", "keep", " ", " ", " ");
    EXPECT_EQ(file.Load(Path("absent.txt"), feeds).status, LoadStatus::Missing);
    std::filesystem::create_directory(Path("dir.txt"));
    EXPECT_EQ(file.Load(Path("dir.txt"), feeds).status, LoadStatus::Unreadable);
    EXPECT_EQ(Names(feeds), (std::vector<std::string>{"a", "keep"}));
}

}  // namespace
