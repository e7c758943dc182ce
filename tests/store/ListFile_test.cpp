// The list file: every line shape the reader meets, line ends, damaged and
// unreadable files, and the writer's forms and sanitising.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Article.h"
#include "CoreTestSupport.h"
#include "TempDir.h"
#include "TextLines.h"

namespace {

using namespace std::string_literals;
// The tests put exact bytes on disk, run ArticleList::Load, ArticleList::Save or ReadLines over
// them, and compare what comes out with literal records, lines or bytes. RecordsOf turns a list
// into plain five-field records in the order link, title, description, creator, state, so
// expectations compare by value. Table-driven suites take a case struct whose name field becomes
// the test's name. Tests of failed loads first append one record, which tells a list left alone
// from one that was emptied. The round-trip tests feed Save's output to Load or the reverse, so a
// change of format on one side alone shows up.
struct LoadCase {
    const char* name;
    std::string bytes;
    std::vector<Record> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LoadCase. Without it a failing case would be described by a dump of the struct's raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only GetParam. TestWithParam would bring in a second testing::Test base
// beside the one TempDirTest already has.
class ListFileLoad : public TempDirTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(ListFileLoad, ReadsTheRecordsOfEveryWellFormedLine) {
    const LoadCase& c = GetParam();
    Write(Path("list.txt"), c.bytes);
    ArticleList list;
    // This record appears in no expectation, so a Load that added to the list instead of replacing
    // its contents would fail every case, the empty file included.
    list.Append("old", "record", "that", "must", "go");
    const LoadResult r = list.Load(Path("list.txt"));
    // Lines of the wrong shape are passed over without changing the status: a file holding just
    // "a|b|c" still counts as Loaded, with no records.
    EXPECT_EQ(r.status, LoadStatus::Loaded);
    EXPECT_EQ(RecordsOf(list), c.expected);
}

// The last three fields are single blanks, not empty strings. That is what a two-field line loads
// as, and Save turns such a record back into two fields.
const Record kFeed{"http://x/feed", "name", " ", " ", " "};
const Record kArticle{"http://x/1", "t", "d", "c", "enabled"};

// Trimming takes blanks and tabs from the end of a field only, and not from every field: "l \t|t
// | d | c |enabled" gives the link "l" but keeps "t  " and " d ", while " u  | name \t" gives " u"
// and " name". In the byte strings, the s suffix keeps embedded NULs, where a plain literal would
// end at the first one. Literals are split after some hex escapes because a following letter such
// as "a" or "b" would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Lines, ListFileLoad,
    testing::Values(
        LoadCase{"five_fields", "http://x/1|t|d|c|enabled\n", {kArticle}},
        LoadCase{"two_fields_make_a_feed", "http://x/feed|name\n", {kFeed}},
        LoadCase{"feed_with_trailing_bar", "http://x/feed|name|\n", {kFeed}},
        LoadCase{"url_without_bar_skipped", "http://x/feed\n", {}},
        LoadCase{"empty_line_skipped", "\n", {}},
        LoadCase{"blank_line_skipped", "   \n", {}},
        LoadCase{"three_fields_skipped", "a|b|c\n", {}},
        LoadCase{"four_fields_skipped", "a|b|c|d\n", {}},
        LoadCase{"six_fields_skipped", "a|b|c|d|e|f\n", {}},
        LoadCase{"empty_state_skipped", "http://x/1|t|d|c|\n", {}},
        LoadCase{"empty_middle_fields", "l|||c|disabled\n", {{"l", "", "", "c", "disabled"}}},
        LoadCase{"empty_link", "|t|d|c|enabled\n", {{"", "t", "d", "c", "enabled"}}},
        LoadCase{"state_trailing_blanks_trimmed", "http://x/1|t|d|c|enabled \t \n", {kArticle}},
        LoadCase{"link_trimmed_others_kept", "l \t|t  | d | c |enabled\n",
                 {{"l", "t  ", " d ", " c ", "enabled"}}},
        LoadCase{"feed_fields_both_trimmed", " u  | name \t\n", {{" u", " name", " ", " ", " "}}},
        LoadCase{"last_line_without_line_end", "http://x/feed|name", {kFeed}},
        LoadCase{"crlf_line_ends", "http://x/1|t|d|c|enabled\r\nhttp://x/feed|name\r\n",
                 {kArticle, kFeed}},
        LoadCase{"lone_cr_line_ends", "http://x/1|t|d|c|enabled\rhttp://x/feed|name\r",
                 {kArticle, kFeed}},
        LoadCase{"lf_cr_is_two_line_ends", "http://x/feed|name\n\rhttp://x/1|t|d|c|enabled",
                 {kFeed, kArticle}},
        LoadCase{"good_lines_around_bad_ones", "a|b|c\nhttp://x/feed|name\nx\n\nl|||c|disabled\n",
                 {kFeed, {"l", "", "", "c", "disabled"}}},
        LoadCase{"utf8_bom_skipped", "\xEF\xBB\xBFhttp://x/feed|name\n", {kFeed}},
        LoadCase{"utf16le_bom_converted",
                 "\xFF\xFE" "a\0|\0\xFC\0\n\0"s, {{"a", "\xC3\xBC", " ", " ", " "}}},
        // As the toolkit reads a file that is not UTF-8: the whole line as Latin-1.
        LoadCase{"line_not_in_utf8_read_as_latin1",
                 "l|caf\xC3\xA9 \xFF\xFE end|d\xC0|c|enabled\nu|\xE2\x82\xAC\n",
                 {{"l", "caf\xC3\x83\xC2\xA9 \xC3\xBF\xC3\xBE end", "d\xC3\x80", "c", "enabled"},
                  {"u", "\xE2\x82\xAC", " ", " ", " "}}},
        LoadCase{"latin1_feed_name", "http://x/feed|\xDC" "ber\n",
                 {{"http://x/feed", "\xC3\x9C" "ber", " ", " ", " "}}},
        LoadCase{"surrogate_and_overlong_forms_are_not_utf8",
                 "a|\xED\xA0\x80\nb|\xC0\xAF\n",
                 {{"a", "\xC3\xAD\xC2\xA0\xC2\x80", " ", " ", " "},
                  {"b", "\xC3\x80\xC2\xAF", " ", " ", " "}}},
        LoadCase{"empty_file_empties_the_list", "", {}}),
    [](const testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

using ListFileStatus = TempDirTest;

TEST_F(ListFileStatus, MissingFileLeavesTheListAsItWas) {
    ArticleList list;
    list.Append("keep", "t", "d", "c", "enabled");
    // Missing is a status apart from an empty file, which is Loaded and does empty the list.
    EXPECT_EQ(list.Load(Path("nothing.txt")).status, LoadStatus::Missing);
    EXPECT_EQ(list.GetCount(), 1);
}

TEST_F(ListFileStatus, UnreadableFileLeavesTheListAndSaysWhy) {
    // A directory opens but fails on the first read, like a disk error.
    std::filesystem::create_directory(Path("master.txt"));
    ArticleList list;
    list.Append("keep", "t", "d", "c", "enabled");
    const LoadResult r = list.Load(Path("master.txt"));
    EXPECT_EQ(r.status, LoadStatus::Unreadable);
    // Only the presence of a message is checked here, not its wording.
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(list.GetCount(), 1);
}

// Opening a dangling link fails with the same "no such file" error as opening an absent name, so
// the two can be told apart only by looking at the link itself.
TEST_F(ListFileStatus, LinkToAMissingFileIsUnreadableNotMissing) {
    std::filesystem::create_symlink(Path("unmounted/master.txt"), Path("master.txt"));
    ArticleList list;
    list.Append("keep", "t", "d", "c", "enabled");
    const LoadResult r = list.Load(Path("master.txt"));
    EXPECT_EQ(r.status, LoadStatus::Unreadable);
    EXPECT_EQ(r.error, "it is a symbolic link to '" + Path("unmounted/master.txt") +
                           "', which does not exist");
    EXPECT_EQ(list.GetCount(), 1);
}

TEST_F(ListFileStatus, UnconvertibleUtf16FileIsUnreadable) {
    // A byte-order mark, then a lone high surrogate.
    Write(Path("master.txt"), "\xFF\xFE" "a\0|\0\x00\xD8" "b\0"s);
    ArticleList list;
    list.Append("keep", "t", "d", "c", "enabled");
    EXPECT_EQ(list.Load(Path("master.txt")).status, LoadStatus::Unreadable);
    EXPECT_EQ(list.GetCount(), 1);
}

TEST_F(ListFileStatus, LinesWithNulBytesAreDroppedAndReported) {
    // What a crash can leave: a block of zeros over part of the file.
    Write(Path("master.txt"), "a|t|d|c|enabled\nb|t|d\0\0\0\0\0\0\n\0\0\0\0\nc|t|d|c|enabled\n"s);
    ArticleList list;
    const LoadResult r = list.Load(Path("master.txt"));
    EXPECT_EQ(r.status, LoadStatus::Damaged);
    EXPECT_EQ(r.damagedLines, 2);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list[0].link, "a");
    EXPECT_EQ(list[1].link, "c");
}

TEST_F(ListFileStatus, HugeLineSpanningManyReadChunksLoadsWhole) {
    // 9 MiB is more than two 4 MiB reads, so this line has to be pieced together from three. The
    // short record after it shows that reading resumes at the right byte.
    const std::string description(9 << 20, 'x');
    Write(Path("master.txt"), "a|t|" + description + "|c|enabled\r\nb|t|d|c|disabled\r\n");
    ArticleList list;
    EXPECT_EQ(list.Load(Path("master.txt")).status, LoadStatus::Loaded);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list[0].description, description);
    EXPECT_EQ(list[1].state, "disabled");
}

// ReadLines shows empty lines, which the list reader skips: the place to see
// that a "\r\n" cut by a read chunk is still one line end.
struct ChunkCase {
    const char* name;
    size_t before;  // bytes before the line end
    std::string end;
};

void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.name; }

class LineEndsAtChunkEdges : public TempDirTest, public testing::WithParamInterface<ChunkCase> {};

TEST_P(LineEndsAtChunkEdges, GiveOneLineEndEach) {
    const ChunkCase& c = GetParam();
    // The doubled line end must yield exactly one empty line. With the "\r\n" pair cut in two by a
    // chunk edge, counting both halves would give an extra empty line before "next", and five
    // lines instead of four.
    Write(Path("f.txt"), std::string(c.before, 'a') + c.end + "next" + c.end + c.end + "last");
    std::vector<std::string> lines;
    const ReadResult r =
        ReadLines(Path("f.txt"), [&](std::string_view l) { lines.emplace_back(l); });
    EXPECT_EQ(r.status, ReadStatus::Read);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], std::string(c.before, 'a'));
    EXPECT_EQ(lines[1], "next");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "last");
}

// This has to match the reader's real chunk size. If the two drift apart the cases still pass, but
// their line ends no longer fall on an edge.
constexpr size_t kChunk = 1 << 22;  // ReadLines reads 4 MiB at a time

// With kChunk - 1 bytes before it, a "\r" is the last byte of the first chunk and the reader must
// see the next chunk to know whether a "\n" belongs to it. In the lone "\r" case that next byte is
// the "n" of "next", which must not be swallowed. With kChunk bytes before it, the whole pair
// opens the second chunk.
INSTANTIATE_TEST_SUITE_P(
    Edges, LineEndsAtChunkEdges,
    testing::Values(ChunkCase{"crlf_split_by_chunk", kChunk - 1, "\r\n"},
                    ChunkCase{"crlf_after_chunk", kChunk, "\r\n"},
                    ChunkCase{"lone_cr_at_chunk_end", kChunk - 1, "\r"},
                    ChunkCase{"lf_at_chunk_end", kChunk - 1, "\n"},
                    ChunkCase{"short_crlf", 3, "\r\n"}),
    [](const testing::TestParamInfo<ChunkCase>& info) { return info.param.name; });

struct MixedEndsCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

void PrintTo(const MixedEndsCase& c, std::ostream* os) { *os << c.name; }

class MixedLineEnds : public TempDirTest, public testing::WithParamInterface<MixedEndsCase> {};

TEST_P(MixedLineEnds, EachKindEndsOneLine) {
    const MixedEndsCase& c = GetParam();
    Write(Path("f.txt"), c.bytes);
    std::vector<std::string> lines;
    ReadLines(Path("f.txt"), [&](std::string_view l) { lines.emplace_back(l); });
    EXPECT_EQ(lines, c.lines);
}

// A "\r" joins only with a "\n" right after it. "a\n\r\n\rb" therefore splits into "\n", "\r\n"
// and "\r", three ends with two empty lines between "a" and "b". A line end at the very end of the
// file starts no further line: "\r\n\r\n" is two empty lines, not three.
INSTANTIATE_TEST_SUITE_P(
    Mixes, MixedLineEnds,
    testing::Values(
        MixedEndsCase{"all_kinds", "a\rb\nc\r\nd\n\re", {"a", "b", "c", "d", "", "e"}},
        MixedEndsCase{"lone_crs_before_one_lf", "a\rb\rc\rd\n", {"a", "b", "c", "d"}},
        MixedEndsCase{"lf_cr_pairs_are_two_ends", "a\n\r\n\rb", {"a", "", "", "b"}},
        MixedEndsCase{"no_end_at_all", "only", {"only"}},
        MixedEndsCase{"ends_only", "\r\n\r\n", {"", ""}}),
    [](const testing::TestParamInfo<MixedEndsCase>& info) { return info.param.name; });

struct SaveCase {
    const char* name;
    Record record;
    std::string line;  // as written
    Record after;      // the record in memory after the save
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class ListFileSave : public TempDirTest, public testing::WithParamInterface<SaveCase> {};

TEST_P(ListFileSave, WritesTheLineAndSanitisesTheRecordInMemory) {
    const SaveCase& c = GetParam();
    ArticleList list;
    const Record& r = c.record;
    list.Append(r[0], r[1], r[2], r[3], r[4]);
    ASSERT_TRUE(list.Save(Path("out.txt")));
    EXPECT_EQ(Read(Path("out.txt")), c.line);
    // Save changes the list as well as the file, so that memory holds the same text that was
    // written.
    EXPECT_EQ(RecordsOf(list), std::vector<Record>{c.after});
    // Whatever was written reads back as one record.
    ArticleList back;
    back.Load(Path("out.txt"));
    // Only the count is compared, because the text may differ: a line that is not valid UTF-8 is
    // written unchanged but read back as Latin-1.
    EXPECT_EQ(back.GetCount(), 1);
}

// Each separator byte is replaced by one blank, so field lengths stay the same: "one\r\ntwo"
// becomes "one  two" with two blanks. The state decides the form too: a record with blank
// description and creator but state "enabled" gets all five fields, since two would lose the
// state.
INSTANTIATE_TEST_SUITE_P(
    Forms, ListFileSave,
    testing::Values(
        SaveCase{"article_five_fields", kArticle, "http://x/1|t|d|c|enabled\n", kArticle},
        SaveCase{"feed_two_fields", kFeed, "http://x/feed|name\n", kFeed},
        SaveCase{"feed_turned_enabled_has_five", {"u", "n", " ", " ", "enabled"}, "u|n| | |enabled\n",
                 {"u", "n", " ", " ", "enabled"}},
        SaveCase{"bars_become_blanks", {"l|x", "a|b", "c|", "|d", "enabled"},
                 "l x|a b|c | d|enabled\n", {"l x", "a b", "c ", " d", "enabled"}},
        SaveCase{"line_feeds_become_blanks", {"l", "t", "one\ntwo\n", "c", "disabled"},
                 "l|t|one two |c|disabled\n", {"l", "t", "one two ", "c", "disabled"}},
        SaveCase{"carriage_returns_become_blanks", {"l", "a\rb", "one\r\ntwo", "c\r", "enabled"},
                 "l|a b|one  two|c |enabled\n", {"l", "a b", "one  two", "c ", "enabled"}},
        SaveCase{"feed_name_with_bar", {"u", "a|b", " ", " ", " "}, "u|a b\n", {"u", "a b", " ", " ", " "}},
        SaveCase{"invalid_utf8_written_unchanged", {"l", "\xFF\xC3", "\xE2\x82\xAC", "c", "enabled"},
                 "l|\xFF\xC3|\xE2\x82\xAC|c|enabled\n", {"l", "\xFF\xC3", "\xE2\x82\xAC", "c", "enabled"}}),
    [](const testing::TestParamInfo<SaveCase>& info) { return info.param.name; });

using ListFileRoundTrip = TempDirTest;

TEST_F(ListFileRoundTrip, LoadThenSaveKeepsEveryByteOfAWellFormedFile) {
    // Non-ASCII text and both forms: a load and a save must not turn any of
    // it into another encoding.
    const std::string bytes =
        "http://a/1|\xC3\x9C" "ber caf\xC3\xA9|d \xE2\x82\xAC  |c|enabled\n"
        "http://a/2|\xF0\x9F\x99\x82|\xC2\xA0|\xEF\xBF\xBD|disabled\n"
        "http://feed|\xE6\x97\xA5\xE6\x9C\xAC\n";
    Write(Path("master.txt"), bytes);
    ArticleList list;
    ASSERT_EQ(list.Load(Path("master.txt")).status, LoadStatus::Loaded);
    ASSERT_TRUE(list.Save(Path("master.txt")));
    EXPECT_EQ(Read(Path("master.txt")), bytes);
}

TEST_F(ListFileRoundTrip, LinesInLatin1AreWrittenBackAsUtf8WithEveryLetter) {
    // A hand-edited list in the old 8-bit encoding beside UTF-8 lines: no
    // letter may become U+FFFD, and the file written is UTF-8 throughout.
    Write(Path("feeds.txt"), "http://a/feed|\xDC" "ber caf\xE9\nhttp://b/feed|\xC3\x9C" "ber\n");
    ArticleList list;
    ASSERT_EQ(list.Load(Path("feeds.txt")).status, LoadStatus::Loaded);
    ASSERT_TRUE(list.Save(Path("feeds.txt")));
    const std::string written = Read(Path("feeds.txt"));
    EXPECT_EQ(written, "http://a/feed|\xC3\x9C" "ber caf\xC3\xA9\nhttp://b/feed|\xC3\x9C" "ber\n");
    EXPECT_TRUE(IsValidUtf8(written));
}

TEST_F(ListFileRoundTrip, SaveThenLoadGivesTheSameRecords) {
    ArticleList list;
    // The empty creator must come back empty, unlike the feed's fields below, whose single blanks
    // are not in the file and have to be restored by the two-field form.
    for (int i = 0; i < 1000; ++i)
        list.Append("http://x/" + std::to_string(i), "title " + std::to_string(i), "desc", "",
                    i % 3 ? "enabled" : "disabled");
    list.Append("http://feed", "name", " ", " ", " ");
    ASSERT_TRUE(list.Save(Path("master.txt")));
    ArticleList back;
    ASSERT_EQ(back.Load(Path("master.txt")).status, LoadStatus::Loaded);
    EXPECT_EQ(RecordsOf(back), RecordsOf(list));
}

TEST_F(ListFileRoundTrip, SaveAfterTrimsWritesOnlyTheKeptRecords) {
    // Trimmed records may still sit in the list's storage: none may reach the file.
    ArticleList list;
    for (int i = 0; i < 30; ++i) {
        list.Append("http://x/" + std::to_string(i), "t|" + std::to_string(i), "d", "c", "enabled");
        // Trimming drops records from the front, so after the last round, with i at 29, records 26
        // to 29 remain.
        list.TrimOldArticles(4);
    }
    ASSERT_TRUE(list.Save(Path("master.txt")));
    EXPECT_EQ(Read(Path("master.txt")),
              "http://x/26|t 26|d|c|enabled\nhttp://x/27|t 27|d|c|enabled\n"
              "http://x/28|t 28|d|c|enabled\nhttp://x/29|t 29|d|c|enabled\n");
    EXPECT_EQ(list[0].title, "t 26");  // sanitised in memory too
}

TEST_F(ListFileRoundTrip, CrlfFileLoadsLikeLfFile) {
    Write(Path("lf.txt"), "a|t|d|c|enabled\nu|n\n");
    Write(Path("crlf.txt"), "a|t|d|c|enabled\r\nu|n\r\n");
    ArticleList lf, crlf;
    lf.Load(Path("lf.txt"));
    crlf.Load(Path("crlf.txt"));
    EXPECT_EQ(RecordsOf(lf), RecordsOf(crlf));
}

TEST_F(ListFileRoundTrip, EmptyListSavesAnEmptyFile) {
    // The old content makes the test meaningful: saving an empty list must still clear the file,
    // not skip the write.
    Write(Path("master.txt"), "a|t|d|c|enabled\n");
    ArticleList list;
    ASSERT_TRUE(list.Save(Path("master.txt")));
    EXPECT_EQ(Read(Path("master.txt")), "");
}

TEST_F(ListFileRoundTrip, SanitisedLinksAreFoundAfterTheSave) {
    ArticleList list;
    for (int i = 0; i < 100; ++i) list.Append("l" + std::to_string(i), "", "", "", "enabled");
    list.Append("a|b", "", "", "", "enabled");
    EXPECT_EQ(list.Find("a|b"), 100);  // builds the link index
    ASSERT_TRUE(list.Save(Path("master.txt")));
    // The save turned the link "a|b" into "a b" after the index had been built. The record keeps
    // position 100 under its new link, and the old one must give -1, which an index left as it was
    // would not do.
    EXPECT_EQ(list.Find("a b"), 100);
    EXPECT_EQ(list.Find("a|b"), -1);
}

}  // namespace
