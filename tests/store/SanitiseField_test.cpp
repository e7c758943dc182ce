// SanitiseField: the form in which a field is written to a list file.
#include <gtest/gtest.h>

#include <string>

#include "standalones.h"

namespace {

struct SanitiseCase {
    const char* name;
    std::string field;
    std::string expected;
    // The expected return value: true when at least one byte was replaced.
    bool changed;
};

class SanitiseFieldCases : public testing::TestWithParam<SanitiseCase> {};

TEST_P(SanitiseFieldCases, ReplacesSeparatorsAndLineEndsByBlanksOnly) {
    const SanitiseCase& c = GetParam();
    // A copy, because SanitiseField edits its argument in place and the parameter is const.
    std::string field = c.field;
    EXPECT_EQ(SanitiseField(field), c.changed);
    // Each replaced byte becomes one blank, so the length stays the same: "a\r\nb" turns into "a
    // b" with two blanks, not one.
    EXPECT_EQ(field, c.expected);
}

using namespace std::string_literals;

// Some literals are split, as in "\x9C" "bergang", because a hex escape runs on over following hex
// digits and would swallow the "be". The s suffix keeps the bytes after a NUL, and the long cases
// put a single bar behind 5000 ordinary characters to catch a search that stops early.
INSTANTIATE_TEST_SUITE_P(
    Cases, SanitiseFieldCases,
    testing::Values(
        SanitiseCase{"empty", "", "", false},
        SanitiseCase{"clean", "Spin waves in magnets", "Spin waves in magnets", false},
        SanitiseCase{"bar_inside", "a|b", "a b", true},
        SanitiseCase{"only_separators", "|\n\r", "   ", true},
        SanitiseCase{"line_feed_at_end", "line\n", "line ", true},
        SanitiseCase{"carriage_return_at_start", "\rtext", " text", true},
        SanitiseCase{"crlf", "a\r\nb", "a  b", true},
        SanitiseCase{"tabs_and_blanks_stay", "a\t b\v", "a\t b\v", false},
        SanitiseCase{"utf8_and_invalid_bytes_stay", "\xC3\x9C" "bergang\xFF|\xCE\xB1",
                     "\xC3\x9C" "bergang\xFF \xCE\xB1", true},
        // A NUL byte must not end the search early.
        SanitiseCase{"bar_after_nul", "a\0|b"s, "a\0 b"s, true},
        SanitiseCase{"long_clean", std::string(5000, 'x'), std::string(5000, 'x'), false},
        SanitiseCase{"long_bar_at_end", std::string(5000, 'x') + "|",
                     std::string(5000, 'x') + " ", true}),
    [](const testing::TestParamInfo<SanitiseCase>& info) { return info.param.name; });

}  // namespace
