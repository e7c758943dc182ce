// The list's own blocks under its records: a file read straight into them
// gives the records (and the same save decisions) the copying reader gives,
// across read slices and whatever line makes it fall back to that reader; the
// loaded records keep their bytes when another program rewrites the file in
// place; and a copy of a list owns its bytes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "Article.h"
#include "CoreTestSupport.h"
#include "TempDir.h"
#include "ListText.h"
#include "TextLines.h"

namespace {

using namespace std::string_literals;
// The records as the line reader sees them, each copied: what Load gave
// before it read files into its own blocks.
std::vector<Record> CopiedRecordsOf(const std::string& path, bool dropTorn) {
    ArticleList list;
    std::vector<std::string_view> parts;
    ReadOptions options;
    if (dropTorn) options.isCompleteLastLine = list_text::IsCompleteLastLine;
    ReadLines(
        path,
        [&](std::string_view line) {
            if (line.find('\0') == std::string_view::npos) AppendListLine(list, line, parts);
        },
        options);
    return RecordsOf(list);
}

// About 20 MiB of records, so that lines cross the edges of read slices.
std::string ManyLines() {
    std::string bytes;
    const std::string description(1500, 'd');
    for (int i = 0; bytes.size() < (20u << 20); ++i) {
        bytes += "http://x/" + std::to_string(i) + "|t\xC3\xA9 " + std::to_string(i) + "|" +
                 description.substr(0, static_cast<size_t>(i % 1500)) + "|c|" +
                 (i % 3 ? "enabled" : "disabled") + "\n";
        if (i % 1000 == 7) bytes += "http://x/feed" + std::to_string(i) + "|name\n";
    }
    return bytes;
}

struct LargeCase {
    const char* name;
    std::string tail;  // after ManyLines()
    LastLine lastLine;
    LoadStatus status;
    size_t tornBytes;
    bool appends;  // whether a save after one more record appends to the file
};

void PrintTo(const LargeCase& c, std::ostream* os) { *os << c.name; }

class LargeFileLoad : public TempDirTest, public testing::WithParamInterface<LargeCase> {};

TEST_P(LargeFileLoad, GivesWhatTheCopyingReaderGives) {
    const LargeCase& c = GetParam();
    const std::string path = Path("master.txt");
    Write(path, ManyLines() + c.tail);
    ArticleList list;
    list.Append("old", "record", "that", "must", "go");
    const LoadResult r = list.Load(path, c.lastLine);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.tornBytes, c.tornBytes);
    EXPECT_EQ(RecordsOf(list), CopiedRecordsOf(path, c.lastLine == LastLine::DropTorn));
    // A whole save replaces the file: another inode.
    const uint64_t before = InodeOf(path);
    list.Append("http://new", "t", "d", "c", "enabled");
    ASSERT_TRUE(list.Save(path));
    EXPECT_EQ(InodeOf(path) == before, c.appends);
    ArticleList back;
    back.Load(path);
    EXPECT_EQ(RecordsOf(back), RecordsOf(list));
}

INSTANTIATE_TEST_SUITE_P(
    Tails, LargeFileLoad,
    testing::Values(
        LargeCase{"plain_utf8", "", LastLine::Keep, LoadStatus::Loaded, 0, true},
        LargeCase{"latin1_line_at_the_end", "u|\xDC" "ber\n", LastLine::Keep, LoadStatus::Loaded, 0,
                  false},
        LargeCase{"nul_line_at_the_end", "u|t|d\0\0|c|enabled\nv|name\n"s, LastLine::Keep,
                  LoadStatus::Damaged, 0, false},
        LargeCase{"crlf_at_the_end", "u|name\r\n", LastLine::Keep, LoadStatus::Loaded, 0, false},
        LargeCase{"lone_cr_at_the_end", "u|name\rv|name\n", LastLine::Keep, LoadStatus::Loaded, 0,
                  false},
        LargeCase{"torn_last_line_dropped", "u|t|d|c|ena", LastLine::DropTorn, LoadStatus::Loaded,
                  11, false},
        LargeCase{"torn_latin1_last_line_dropped", "u|t|d|\xDC", LastLine::DropTorn,
                  LoadStatus::Loaded, 7, false},
        LargeCase{"torn_inside_a_character_dropped", "u|t|Schr\xC3", LastLine::DropTorn,
                  LoadStatus::Loaded, 9, false},
        LargeCase{"torn_line_with_nul_dropped", "u|t|\0\0"s, LastLine::DropTorn,
                  LoadStatus::Loaded, 6, false},
        LargeCase{"torn_line_after_a_lone_cr", "u|name\rv|t|d", LastLine::DropTorn,
                  LoadStatus::Loaded, 5, false},
        LargeCase{"complete_last_record_kept", "u|t|d|c|disabled", LastLine::DropTorn,
                  LoadStatus::Loaded, 0, false},
        LargeCase{"complete_feed_line_kept", "u|name", LastLine::DropTorn, LoadStatus::Loaded, 0,
                  false},
        LargeCase{"unterminated_last_line_kept", "u|name", LastLine::Keep, LoadStatus::Loaded, 0,
                  false}),
    [](const testing::TestParamInfo<LargeCase>& info) { return info.param.name; });

using LoadInPlace = TempDirTest;

TEST_F(LoadInPlace, RecordsKeepTheirBytesWhenTheFileIsRewrittenInPlace) {
    const std::string path = Path("master.txt");
    Write(path, "http://a/1|one|d1|c1|enabled\nhttp://feed|name\nhttp://a/2|two|d2|c2|disabled\n");
    ArticleList list;
    ASSERT_EQ(list.Load(path).status, LoadStatus::Loaded);
    const std::vector<Record> loaded = RecordsOf(list);
    // Another program writes over the same inode, then cuts it short.
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string other(80, '#');
    ASSERT_EQ(pwrite(fd, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
    ASSERT_EQ(ftruncate(fd, 3), 0);
    close(fd);
    EXPECT_EQ(RecordsOf(list), loaded);
    EXPECT_EQ(list.Find("http://a/2"), 2);
    // The save sees the change and writes the list whole.
    ASSERT_TRUE(list.Save(path));
    ArticleList back;
    back.Load(path);
    EXPECT_EQ(RecordsOf(back), loaded);
}

TEST_F(LoadInPlace, ACopyOwnsItsBytes) {
    const std::string path = Path("master.txt");
    Write(path, "http://a/1|one|d1|c1|enabled\n");
    ArticleList list;
    list.Load(path);
    list.Append("http://a/|2", "t|wo", "d\n2", "c\r2", "disabled");
    ArticleList copy = list;
    // Saving sanitises the copy's fields in place, and SetState changes one.
    ASSERT_TRUE(copy.Save(Path("copy.txt")));
    copy.SetState(0, "read");
    EXPECT_EQ(RecordsOf(list), (std::vector<Record>{{"http://a/1", "one", "d1", "c1", "enabled"},
                                                   {"http://a/|2", "t|wo", "d\n2", "c\r2", "disabled"}}));
    EXPECT_EQ(RecordsOf(copy), (std::vector<Record>{{"http://a/1", "one", "d1", "c1", "read"},
                                                   {"http://a/ 2", "t wo", "d 2", "c 2", "disabled"}}));
    // The copy outlives the list it came from.
    list = ArticleList();
    EXPECT_EQ(copy.Find("http://a/ 2"), 1);
    EXPECT_EQ(copy[1].title, "t wo");
}

TEST_F(LoadInPlace, AMovedListKeepsItsRecordsAndIndex) {
    ArticleList list;
    for (int i = 0; i < 200; ++i) list.Append("http://x/" + std::to_string(i), "t", "d", "c", "enabled");
    ASSERT_EQ(list.Find("http://x/150"), 150);
    ArticleList moved = std::move(list);
    EXPECT_EQ(moved.Find("http://x/150"), 150);
    moved.Append("http://x/new", "t", "d", "c", "enabled");
    EXPECT_EQ(moved.Find("http://x/new"), 200);
    EXPECT_EQ(moved[150].link, "http://x/150");
}

struct PlainCase {
    const char* name;
    std::string bytes;
    bool plain;
};

void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.name; }

class PlainUtf8 : public testing::TestWithParam<PlainCase> {};

TEST_P(PlainUtf8, AcceptsOnlyUtf8WithoutNulOrCarriageReturn) {
    EXPECT_EQ(IsPlainUtf8(GetParam().bytes), GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, PlainUtf8,
    testing::Values(PlainCase{"empty", "", true},
                    PlainCase{"ascii_words_and_tail", "0123456789abcdefghij|\n", true},
                    PlainCase{"non_ascii", "ab\xC3\xA9\xE2\x82\xAC\xF0\x9F\x99\x82 xyz 12345678", true},
                    PlainCase{"nul_inside_a_word", "abc\0efghijkl"s, false},
                    PlainCase{"nul_in_the_tail", "abcdefgh\0"s, false},
                    PlainCase{"cr_inside_a_word", "abcdefg\rijkl", false},
                    PlainCase{"cr_in_the_tail", "abcdefghi\r", false},
                    PlainCase{"cr_after_non_ascii", "\xC3\xA9\r", false},
                    PlainCase{"latin1", "abcdefgh caf\xE9", false},
                    PlainCase{"cut_sequence_at_the_end", "abcdefgh\xE2\x82", false},
                    PlainCase{"overlong_slash", "\xC0\xAF", false}),
    [](const testing::TestParamInfo<PlainCase>& info) { return info.param.name; });

}  // namespace
