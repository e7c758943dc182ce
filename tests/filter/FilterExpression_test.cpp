// Filter expressions: alternatives, terms, trailing white space, empty parts,
// the count returned, and case folding beyond A to Z.
#include <gtest/gtest.h>

#include <string>

#include "FilterExpression.h"

namespace {

struct FilterCase {
    const char* name;
    std::string expression;
    std::string text;
    int expected;
};

class FilterStringCases : public testing::TestWithParam<FilterCase> {};

TEST_P(FilterStringCases, CountsTheSatisfiedAlternatives) {
    const FilterCase& c = GetParam();
    EXPECT_EQ(EvaluateFilter(c.text, c.expression), c.expected)
        << "expression \"" << c.expression << "\" against \"" << c.text << "\"";
    // Parsed once and counted twice gives the same answer both times.
    const FilterExpression parsed(c.expression);
    const std::string folded = Folded(c.text);
    EXPECT_EQ(parsed.Count(folded), c.expected);
    EXPECT_EQ(parsed.Count(folded), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilterStringCases,
    testing::Values(
        // The default include expression.
        FilterCase{"first_alternative", "quantum|magnet+spin", "|(prl) quantum dots in wires", 1},
        FilterCase{"second_alternative_term_inside_word", "quantum|magnet+spin",
                   "|(prl) spin waves in magnets", 1},
        FilterCase{"one_term_missing", "quantum|magnet+spin", "|(prl) magnetic order", 0},
        FilterCase{"both_alternatives_count", "quantum|spin", "|quantum spin liquids", 2},
        FilterCase{"same_alternative_twice_counts_twice", "spin|spin", "|spin", 2},
        FilterCase{"case_of_expression_ignored", "Quantum", "|quantum dots", 1},
        FilterCase{"case_of_text_ignored", "quantum", "|QUANTUM Dots", 1},
        // Empty and blank expressions.
        FilterCase{"empty_expression_matches", "", "|anything", 1},
        FilterCase{"empty_expression_matches_empty_text", "", "", 1},
        FilterCase{"blank_expression_matches_nothing", "   ", "|anything", 0},
        FilterCase{"blank_expression_against_empty_text", "   ", "", 0},
        FilterCase{"tab_and_line_breaks_are_blank", " \t\n\r\v\f", "|x", 0},
        // Trailing white space goes; leading white space and blanks around "+" stay.
        FilterCase{"blank_after_bar_stays_no_match", "quantum | spin", "|spin glass", 0},
        FilterCase{"blank_after_bar_stays_match", "quantum | spin", "|(prl) spin glass", 1},
        FilterCase{"blank_before_bar_is_trimmed", "quantum |spin", "|quantum", 1},
        FilterCase{"blanks_around_plus_stay_match", "magnet + spin", "|magnet and spin", 1},
        FilterCase{"blanks_around_plus_stay_no_match", "magnet + spin", "|magnetic spin", 0},
        FilterCase{"trailing_blank_of_expression_trimmed", "spin   ", "|spin", 1},
        FilterCase{"trailing_tab_of_alternative_trimmed", "spin\t|quantum", "|spin", 1},
        FilterCase{"leading_blank_of_expression_stays", " spin", "|spin", 0},
        // Empty alternatives match every text; a trailing "|" adds nothing.
        FilterCase{"leading_bar_matches_any_text", "|quantum", "|nothing here", 1},
        FilterCase{"leading_bar_matches_empty_text", "|quantum", "", 1},
        FilterCase{"leading_bar_and_match", "|quantum", "|quantum", 2},
        FilterCase{"double_bar_matches_any_text", "quantum||spin", "|nothing", 1},
        FilterCase{"double_bar_matches_empty_text", "quantum||spin", "", 1},
        FilterCase{"blank_alternative_matches", "quantum| |spin", "|nothing", 1},
        FilterCase{"trailing_bar_adds_nothing", "quantum|", "|quantum", 1},
        FilterCase{"trailing_bars_add_nothing_no_match", "quantum||", "|spin", 0},
        FilterCase{"lone_bar", "|", "|x", 1},
        FilterCase{"two_bars", "||", "|x", 1},
        // Empty terms are found everywhere.
        FilterCase{"leading_plus", "+spin", "|spin", 1},
        FilterCase{"trailing_plus", "spin+", "|spin", 1},
        FilterCase{"double_trailing_plus", "spin++", "|spin", 1},
        FilterCase{"empty_term_does_not_rescue_missing", "spin++quark", "|spin", 0},
        FilterCase{"lone_plus_matches_any_text", "+", "|x", 1},
        FilterCase{"lone_plus_matches_empty_text", "+", "", 1},
        // No field searched: the text is empty.
        FilterCase{"term_against_empty_text", "quantum", "", 0},
        // Terms cannot hold "|", so they never span two fields.
        FilterCase{"no_match_across_fields", "magnet spin", "|magnet|spin", 0},
        // Every other character is literal.
        FilterCase{"no_wildcards", "qu*m", "|quantum", 0},
        FilterCase{"parentheses_are_literal", "(prl)", "|(prl) spin", 1},
        FilterCase{"not_a_word_match", "net", "|magnetic", 1},
        // Letters beyond A to Z fold too.
        FilterCase{"umlaut_in_expression", "\xC3\x9C" "ber", "|\xC3\xBC" "ber alles", 1},
        FilterCase{"umlaut_in_text", "\xC3\xBC" "ber", "|\xC3\x9C" "BER ALLES", 1},
        FilterCase{"greek_capitals", "\xCE\xA3\xCE\xA0\xCE\x99\xCE\x9D", "|\xCF\x83\xCF\x80\xCE\xB9\xCE\xBD", 1},
        FilterCase{"cyrillic_capitals", "\xD0\x9C\xD0\x90\xD0\x93", "|\xD0\xBC\xD0\xB0\xD0\xB3", 1},
        FilterCase{"different_letters_do_not_match", "\xC3\xBC" "ber", "|uber", 0},
        // Bytes that are not UTF-8 are compared as they are.
        FilterCase{"invalid_bytes_kept", "caf\xE9", "|CAF\xE9 au lait", 1},
        FilterCase{"invalid_bytes_not_folded_to_letters", "\xE9", "|\xC9", 0}),
    [](const testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

TEST(Folding, LowerCasesAsciiAndUnicodeAndKeepsInvalidBytes) {
    EXPECT_EQ(Folded("ABC xyz 09 |+"), "abc xyz 09 |+");
    EXPECT_EQ(Folded("\xC3\x9C" "BER \xC3\x80"), "\xC3\xBC" "ber \xC3\xA0");
    // A four-byte letter (Deseret) folds to its four-byte small form.
    EXPECT_EQ(Folded("\xF0\x90\x90\x80"), "\xF0\x90\x90\xA8");
    // A lone lead byte, a truncated sequence, an overlong form, a surrogate.
    for (const std::string bad : {"\xC3", "A\xE2\x82", "\xC0\xAF", "\xED\xA0\x80", "\xFF" "A"}) {
        std::string expected = bad;
        for (char& c : expected)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        EXPECT_EQ(Folded(bad), expected);
    }
}

TEST(Folding, AppendsToWhatIsThere) {
    std::string out = "|";
    AppendFolded(out, "Spin");
    AppendFolded(out, "");
    AppendFolded(out, "|\xC3\x9C");
    EXPECT_EQ(out, "|spin|\xC3\xBC");
}

}  // namespace
