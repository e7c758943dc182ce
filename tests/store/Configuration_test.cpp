// The settings file: exact bytes written, round trip, and how each line is
// read back when it is missing or malformed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Configuration.h"
#include "TempDir.h"

namespace {

// Runs settings records through FormatConfiguration, SaveConfigurationFile and
// LoadConfigurationFile and compares the bytes and fields that come out. The file has no keys: a
// line's position alone gives its meaning, first three texts, then four switches, then the number
// of the archive limit. Most load tests write raw bytes into the test's own folder, load them and
// check the record, with the parameterized groups varying either one line or the shape of the
// whole file. Reading is lenient with texts and strict with the limit: a line that draws a note in
// `ignored` also keeps the limit off, even where its switch says 1.
Configuration Defaults() {
    Configuration c;
    c.filter = wxT("quantum|magnet+spin");
    c.reject = wxT("updated");
    c.email = wxT("you@example.org");
    c.title = c.description = c.creator = true;
    c.limit = false;
    c.limitValue = 10000;
    return c;
}

using ConfigurationFile = TempDirTest;

TEST_F(ConfigurationFile, IsEightLinesWithoutAFinalLineEnd) {
    EXPECT_EQ(FormatConfiguration(Defaults()),
              "quantum|magnet+spin\nupdated\nyou@example.org\n1\n1\n1\n0\n10000");
    Configuration c = Defaults();
    c.title = false;
    c.limit = true;
    c.limitValue = 500;
    // The letter is one character in the wxString but must come out as the two UTF-8 bytes C3 BC.
    c.email = wxString::FromUTF8("j\xC3\xBCrgen@example.org");
    EXPECT_EQ(FormatConfiguration(c),
              "quantum|magnet+spin\nupdated\nj\xC3\xBCrgen@example.org\n0\n1\n1\n1\n500");
}

TEST_F(ConfigurationFile, RoundTripKeepsEverySetting) {
    Configuration c;
    // The percent signs must survive as plain text; they would be altered if the filter were ever
    // used as a printf-style format. The literal is split after \x9C because a hex escape runs on
    // over hex digits and would swallow the "be" of "ber".
    c.filter = wxString::FromUTF8("50% off|\xC3\x9C" "ber+spin %s %i");
    c.reject = wxT("");
    c.email = wxT("a@b");
    // The switches alternate as 0, 1, 0, 1, so mixing up two neighbours on either side changes a
    // compared value.
    c.title = false;
    c.description = true;
    c.creator = false;
    c.limit = true;
    c.limitValue = 123456;
    ASSERT_TRUE(SaveConfigurationFile(Path("config.txt"), c));
    const std::optional<Configuration> back = LoadConfigurationFile(Path("config.txt"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->filter, c.filter);
    EXPECT_EQ(back->reject, c.reject);
    EXPECT_EQ(back->email, c.email);
    EXPECT_EQ(back->title, c.title);
    EXPECT_EQ(back->description, c.description);
    EXPECT_EQ(back->creator, c.creator);
    EXPECT_EQ(back->limit, c.limit);
    EXPECT_EQ(back->limitValue, c.limitValue);
}

TEST_F(ConfigurationFile, MissingOrUnreadableFileGivesNothing) {
    EXPECT_FALSE(LoadConfigurationFile(Path("config.txt")));
    // Now the path exists but is a folder. Both failures give an empty optional, which callers can
    // tell apart from an empty file, since that loads as a record with empty texts.
    std::filesystem::create_directory(Path("config.txt"));
    EXPECT_FALSE(LoadConfigurationFile(Path("config.txt")));
}

struct SwitchCase {
    const char* name;
    std::string line;
    bool checked;
};

// GoogleTest finds this overload through the argument's namespace and uses it to show the
// parameter; without it the struct would be printed as raw bytes.
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

// TempDirTest already brings in testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second testing::Test base.
class ConfigurationSwitchLine : public TempDirTest, public testing::WithParamInterface<SwitchCase> {};

TEST_P(ConfigurationSwitchLine, ChecksOnlyForOneWithTrailingBlanks) {
    const SwitchCase& c = GetParam();
    // The same text on each of the four switch lines.
    Write(Path("config.txt"), "f\nr\ne\n" + c.line + "\n" + c.line + "\n" + c.line + "\n" +
                                  c.line + "\n500");
    const std::optional<Configuration> v = LoadConfigurationFile(Path("config.txt"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->title, c.checked);
    EXPECT_EQ(v->description, c.checked);
    EXPECT_EQ(v->creator, c.checked);
    EXPECT_EQ(v->limit, c.checked);
}

// Trailing blanks are dropped before the comparison but leading ones are not: "1" followed by
// blanks is checked, " 1" is not. The rest must equal "1" as text, so neither a match on the first
// character ("11") nor on the numeric value ("1.0") is enough.
INSTANTIATE_TEST_SUITE_P(Lines, ConfigurationSwitchLine,
                         testing::Values(SwitchCase{"one", "1", true},
                                         SwitchCase{"one_and_blanks", "1  \t", true},
                                         SwitchCase{"zero", "0", false},
                                         SwitchCase{"word", "yes", false},
                                         SwitchCase{"empty", "", false},
                                         SwitchCase{"blank_then_one", " 1", false},
                                         SwitchCase{"eleven", "11", false},
                                         SwitchCase{"one_point_zero", "1.0", false}),
                         [](const testing::TestParamInfo<SwitchCase>& info) { return info.param.name; });

// An empty value means that the line gave no number at all, which differs from a number that was
// clamped to one end of the range.
struct LimitCase {
    const char* name;
    std::string line;
    std::optional<long> value;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class ConfigurationLimitLine : public TempDirTest, public testing::WithParamInterface<LimitCase> {};

TEST_P(ConfigurationLimitLine, SetsTheLimitOnlyForAWholeDecimalNumber) {
    const LimitCase& c = GetParam();
    Write(Path("config.txt"), "f\nr\ne\n1\n1\n1\n0\n" + c.line);
    const std::optional<Configuration> v = LoadConfigurationFile(Path("config.txt"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->limitValue, c.value);
}

// Numbers are clamped to 100 to 1000000, while text that is not a whole number gives no value. The
// clamp has to come before any narrowing: 4294967396 is 2^32 + 100, so cut to 32 bits it would
// pass as a valid 100 instead of giving 1000000. The twenty-digit values do not fit in 64 bits
// either, yet they count as numbers, and their sign decides which end they take.
INSTANTIATE_TEST_SUITE_P(Lines, ConfigurationLimitLine,
                         testing::Values(LimitCase{"number", "500", 500},
                                         LimitCase{"trailing_blanks", "500 \t", 500},
                                         LimitCase{"trailing_line_end", "500\n", 500},
                                         LimitCase{"letters", "abc", std::nullopt},
                                         LimitCase{"empty", "", std::nullopt},
                                         LimitCase{"number_then_letters", "12abc", std::nullopt},
                                         LimitCase{"hexadecimal", "0x10", std::nullopt},
                                         LimitCase{"fraction", "5.5", std::nullopt},
                                         LimitCase{"leading_zero_is_decimal", "0100", 100},
                                         // Out of range: clamped as the spin control clamps a typed number.
                                         LimitCase{"past_the_largest_int", "2147483648", 1000000},
                                         LimitCase{"wraps_to_100_as_an_int", "4294967396", 1000000},
                                         LimitCase{"minus_one", "-1", 100},
                                         LimitCase{"zero", "0", 100},
                                         LimitCase{"just_above", "1000001", 1000000},
                                         LimitCase{"beyond_any_integer", "99999999999999999999", 1000000},
                                         LimitCase{"below_any_integer", "-99999999999999999999", 100}),
                         [](const testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

TEST_F(ConfigurationFile, LineBreaksInTheTextsAreWrittenAsBlanks) {
    Configuration c = Defaults();
    // A CR LF pair becomes one blank, giving "a b", while a lone CR or LF becomes one blank each,
    // so "x\ry\n" ends up as "x y " with its last blank kept. A break written as it is would add a
    // line and shift every setting below it.
    c.filter = wxT("a\r\nb");
    c.reject = wxT("x\ry\n");
    c.email = wxT("me@example.org\n");
    EXPECT_EQ(FormatConfiguration(c), "a b\nx y \nme@example.org \n1\n1\n1\n0\n10000");
}

// The expected notes are compared as a whole list, so their wording, number and order all matter;
// the note about the limit comes last.
struct ShapeCase {
    const char* what;
    std::string bytes;
    bool limit;
    std::optional<long> limitValue;
    std::vector<std::string> ignored;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.what; }

class ConfigurationShape : public TempDirTest, public testing::WithParamInterface<ShapeCase> {};

TEST_P(ConfigurationShape, OnlyTheWrittenFormSwitchesTheLimitOn) {
    const ShapeCase& c = GetParam();
    Write(Path("config.txt"), c.bytes);
    const std::optional<Configuration> v = LoadConfigurationFile(Path("config.txt"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->limit, c.limit);
    EXPECT_EQ(v->limitValue, c.limitValue);
    std::vector<std::string> ignored;
    for (const wxString& note : v->ignored) ignored.push_back(std::string(note.utf8_str()));
    EXPECT_EQ(ignored, c.ignored);
}

const char kLimitStaysOff[] =
    "line 7 (\"1\") ignored, so the archive limit stays off and nothing is trimmed";

INSTANTIATE_TEST_SUITE_P(
    Files, ConfigurationShape,
    testing::Values(
        ShapeCase{"as_written", "f\nr\ne\n1\n0\n1\n1\n500", true, 500, {}},
        ShapeCase{"shifted_by_a_pasted_line_break",
                  "f\nr\nme@example.org\n\n1\n1\n1\n0\n10000", false, 100,
                  {"line 4 (\"\") is neither 0 nor 1, ignored",
                   "line 8 (\"0\") is outside 100 to 1000000, taken as 100",
                   "line 9 (\"10000\") is one line too many, ignored", kLimitStaysOff}},
        ShapeCase{"seven_lines_with_the_limit_on", "f\nr\ne\n1\n1\n1\n1", false, std::nullopt,
                  {kLimitStaysOff}},
        ShapeCase{"a_word_on_a_switch_line", "f\nr\ne\nyes\n1\n1\n1\n500", false, 500,
                  {"line 4 (\"yes\") is neither 0 nor 1, ignored", kLimitStaysOff}},
        ShapeCase{"limit_off_and_a_bad_line", "f\nr\ne\n1\n1\n1\n0\nabc", false, std::nullopt,
                  {"line 8 (\"abc\") is not a whole number, ignored"}},
        ShapeCase{"out_of_range_with_the_limit_on", "f\nr\ne\n1\n1\n1\n1\n-1", false, 100,
                  {"line 8 (\"-1\") is outside 100 to 1000000, taken as 100", kLimitStaysOff}},
        ShapeCase{"long_lines_are_cut_in_the_note",
                  "f\nr\ne\n" + std::string(50, 'w') + "\n1\n1\n0\n500", false, 500,
                  {"line 4 (\"" + std::string(40, 'w') + "...\") is neither 0 nor 1, ignored"}}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.what); });

TEST_F(ConfigurationFile, ShortFileEmptiesTextsAndUnchecksSwitches) {
    Write(Path("config.txt"), "only include\nonly reject\nonly mail");
    const std::optional<Configuration> v = LoadConfigurationFile(Path("config.txt"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->email, wxT("only mail"));
    EXPECT_FALSE(v->title || v->description || v->creator || v->limit);
    EXPECT_FALSE(v->limitValue);

    Write(Path("config.txt"), "");
    const std::optional<Configuration> empty = LoadConfigurationFile(Path("config.txt"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->filter.empty() && empty->reject.empty() && empty->email.empty());
}

TEST_F(ConfigurationFile, TextLinesAreTakenUntrimmedAndLinesAfterTheEighthIgnored) {
    Write(Path("config.txt"), " a+b \t\n\nmail \r\n1\r\n0\r\n1\r\n0\r\n200\r\n\r\n  ");
    const std::optional<Configuration> v = LoadConfigurationFile(Path("config.txt"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->filter, wxT(" a+b \t"));
    EXPECT_EQ(v->reject, wxT(""));
    EXPECT_EQ(v->email, wxT("mail "));
    EXPECT_TRUE(v->title);
    EXPECT_FALSE(v->description);
    EXPECT_FALSE(v->limit);
    EXPECT_EQ(v->limitValue, 200);
    // Blank lines after the eighth are harmless.
    EXPECT_TRUE(v->ignored.empty());
}

TEST_F(ConfigurationFile, LinesAfterTheEighthKeepTheLimitOffAndAreNamed) {
    // The first eight lines alone would switch the limit on at 200. The two surplus lines turn it
    // off but leave the number as read.
    Write(Path("config.txt"), "f\nr\ne\n1\n1\n1\n1\n200\nextra\n999");
    const std::optional<Configuration> v = LoadConfigurationFile(Path("config.txt"));
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->limit);
    EXPECT_EQ(v->limitValue, 200);
    // This stops the test on a wrong count, so the indexing below cannot run past the end of the
    // vector.
    ASSERT_EQ(v->ignored.size(), 3u);
    EXPECT_EQ(v->ignored[0], wxT("line 9 (\"extra\") is one line too many, ignored"));
    EXPECT_EQ(v->ignored[1], wxT("line 10 (\"999\") is one line too many, ignored"));
    EXPECT_EQ(v->ignored[2],
              wxT("line 7 (\"1\") ignored, so the archive limit stays off and nothing is trimmed"));
}

TEST_F(ConfigurationFile, LineNotInUtf8IsReadAsLatin1AndTheOthersAsTheyAre) {
    // Valid non-ASCII text around a line in the old 8-bit encoding: every
    // letter comes back, and a save writes UTF-8 without U+FFFD.
    Write(Path("config.txt"), "\xC3\x9C" "ber|caf\xC3\xA9\nbad \xFF byte \xDC\n\xE2\x82\xAC@x\n1\n1\n1\n0\n300");
    const std::optional<Configuration> v = LoadConfigurationFile(Path("config.txt"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->filter, wxString::FromUTF8("\xC3\x9C" "ber|caf\xC3\xA9"));
    EXPECT_EQ(v->reject, wxString(L"bad \u00FF byte \u00DC"));
    EXPECT_EQ(v->email, wxString::FromUTF8("\xE2\x82\xAC@x"));
    ASSERT_TRUE(SaveConfigurationFile(Path("config.txt"), *v));
    EXPECT_EQ(Read(Path("config.txt")),
              "\xC3\x9C" "ber|caf\xC3\xA9\nbad \xC3\xBF byte \xC3\x9C\n\xE2\x82\xAC@x\n1\n1\n1\n0\n300");
}

}  // namespace
