// SplitString (wxString) and SplitFields (bytes) cut text the same way:
// empty pieces kept, trailing ones dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standalones.h"

namespace {

struct SplitCase {
    const char* name;
    std::string text;
    // A set of characters, each of which separates by itself, not one separator of several
    // characters.
    std::string separators;
    std::vector<std::string> parts;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitStringCases : public testing::TestWithParam<SplitCase> {};

// Runs both functions on the same text where the case allows it, so that a change to the rules of
// one without the other fails here.
TEST_P(SplitStringCases, GivesThePiecesInOrder) {
    const SplitCase& c = GetParam();
    const wxArrayString got =
        SplitString(wxString::FromUTF8(c.text), wxString::FromUTF8(c.separators));
    std::vector<std::string> parts;
    for (const wxString& p : got) parts.push_back(std::string(p.utf8_str()));
    EXPECT_EQ(parts, c.parts);
    // The list reader's byte version takes one separator and must agree.
    if (c.separators.size() == 1) {
        std::vector<std::string_view> views;
        // The views point into the text of the case, which outlives them; they are copied into
        // strings for the comparison.
        SplitFields(c.text, c.separators[0], views);
        EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), c.parts);
    }
}

// Dropping trailing pieces has one exception. "a|b||" is cut into "a", "b" and two empty pieces,
// and both empty ones go. "||" is cut into empty pieces alone, yet one is kept, while an empty
// text gives none. A record with an empty last field thus comes back with four pieces instead of
// five, so a reader cannot rely on the count.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitStringCases,
    testing::Values(
        SplitCase{"two_pieces", "a|b", "|", {"a", "b"}},
        SplitCase{"empty_middle_kept", "a||b", "|", {"a", "", "b"}},
        SplitCase{"leading_separator_gives_empty_first", "|a", "|", {"", "a"}},
        SplitCase{"leading_and_trailing", "|a|", "|", {"", "a"}},
        SplitCase{"one_trailing_dropped", "a|b|", "|", {"a", "b"}},
        SplitCase{"many_trailing_dropped", "a|b||", "|", {"a", "b"}},
        SplitCase{"no_separator", "a", "|", {"a"}},
        SplitCase{"empty_text_gives_nothing", "", "|", {}},
        SplitCase{"single_separator_gives_one_empty", "|", "|", {""}},
        SplitCase{"separators_only_give_one_empty", "||", "|", {""}},
        SplitCase{"blanks_are_kept", " a | b ", "|", {" a ", " b "}},
        SplitCase{"five_fields", "l|t|d|c|enabled", "|", {"l", "t", "d", "c", "enabled"}},
        SplitCase{"empty_state_loses_its_field", "l|t|d|c|", "|", {"l", "t", "d", "c"}},
        SplitCase{"plus_separator", "magnet+spin", "+", {"magnet", "spin"}},
        SplitCase{"each_character_separates", "a+b|c", "|+", {"a", "b", "c"}},
        SplitCase{"non_ascii_kept", "\xC3\xBC" "ber|\xE2\x82\xAC", "|", {"\xC3\xBC" "ber", "\xE2\x82\xAC"}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

}  // namespace
