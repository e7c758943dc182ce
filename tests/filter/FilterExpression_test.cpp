// Filter expressions: alternatives, terms, trailing white space, empty parts,
// the count returned, case folding beyond A to Z, the search of unfolded
// text against folding everything first, and the places of matched terms
// that highlighting shows, against the filter's own answers.
#include <gtest/gtest.h>

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "FilterExpression.h"
#include "FilterTestSupport.h"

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
    EXPECT_EQ(parsed.Count(c.text), c.expected);
    EXPECT_EQ(parsed.Count(c.text), c.expected);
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

// What the matcher must answer, found the slow way: both texts folded in full
// with the C library's C.UTF-8 rules, one code point at a time, bytes that
// are not UTF-8 kept, then every term looked up in the folded text.
std::string ReferenceFold(std::string_view s) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
        const unsigned char c = byte(i);
        const size_t n = c < 0x80 ? 1 : c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        bool valid = n > 0 && i + n <= s.size();
        for (size_t k = 1; valid && k < n; ++k) {
            valid = (byte(i + k) & 0xC0) == 0x80;
            cp = (cp << 6) | (byte(i + k) & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!valid || cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        const wint_t lower = towlower_l(static_cast<wint_t>(cp), utf8);
        const char32_t f = lower > 0x10FFFF ? cp : static_cast<char32_t>(lower);
        if (f < 0x80) {
            out.push_back(static_cast<char>(f));
        } else if (f < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (f >> 6)));
            out.push_back(static_cast<char>(0x80 | (f & 0x3F)));
        } else if (f < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (f >> 12)));
            out.push_back(static_cast<char>(0x80 | ((f >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (f & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (f >> 18)));
            out.push_back(static_cast<char>(0x80 | ((f >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((f >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (f & 0x3F)));
        }
        i += n;
    }
    return out;
}

std::vector<std::string> ReferenceSplit(std::string_view s, char separator) {
    size_t end = s.size();
    while (end > 0 && s[end - 1] == separator) --end;
    if (end == 0) return s.empty() ? std::vector<std::string>{} : std::vector<std::string>{""};
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < end; ++i) {
        if (s[i] == separator) pieces.emplace_back();
        else pieces.back().push_back(s[i]);
    }
    return pieces;
}

std::string ReferenceTrim(std::string s) {
    while (!s.empty() && std::string_view(" \t\n\v\f\r").find(s.back()) != std::string_view::npos)
        s.pop_back();
    return s;
}

int ReferenceCount(std::string_view text, std::string_view expression) {
    if (expression.empty()) return 1;
    const std::string folded = ReferenceFold(text);
    int satisfied = 0;
    for (const std::string& alternative : ReferenceSplit(ReferenceTrim(ReferenceFold(expression)), '|')) {
        bool all = true;
        for (const std::string& term : ReferenceSplit(ReferenceTrim(alternative), '+'))
            all = all && folded.find(term) != std::string::npos;
        satisfied += all;
    }
    return satisfied;
}

// Pieces of text that fold in every way that matters: ASCII; Latin-1 with
// capitals and ß; Greek with final sigma; letters whose small form is ASCII
// (Kelvin sign, capital I with dot) and the dotless i and long s; signs that
// fold into other scripts' letters (Angstrom, Ohm); a fold that grows
// (U+023A to U+2C65); four-byte letters; bytes that are not UTF-8; the
// separators.
const char* const kPieces[] = {"\xC5\xBF",
    "a", "K", "k", "i", "I", "s", "S", "e", "n", "x", " ", "  ", "|", "+", "\t",
    "\xC3\xA9", "\xC3\x89", "\xC3\xB6", "\xC3\x96", "\xC3\x9F", "\xC3\xBF", "\xC5\xB8", "\xC3\xA5",
    "\xC3\x85", "\xCE\xA3", "\xCF\x83", "\xCF\x82", "\xCE\xA9", "\xCF\x89", "\xCE\x9A", "\xCE\xBA",
    "\xE2\x84\xAA", "\xC4\xB0", "\xC4\xB1", "\xE2\x84\xAB", "\xE2\x84\xA6", "\xC8\xBA",
    "\xE2\xB1\xA5", "\xE1\xBA\x9E", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", "\xD0\x9A", "\xD0\xBA",
    "\xC3", "\xB6", "\xFF", "\xE2\x84", "\xC0\xAB", "\xED\xA0\x80",
};

class RandomText {
public:
    explicit RandomText(unsigned seed) : random(seed) {}
    size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); }
    std::string Text(size_t maxPieces) {
        std::string out;
        const size_t n = Below(maxPieces + 1);
        for (size_t i = 0; i < n; ++i) out += kPieces[Below(std::size(kPieces))];
        return out;
    }
    // Terms mostly cut from the text, so that many are found, some in
    // another case; with "+" and "|" between them.
    std::string Expression(const std::string& text) {
        std::string out;
        const size_t terms = 1 + Below(4);
        for (size_t t = 0; t < terms; ++t) {
            if (t > 0) out += Below(3) == 0 ? "|" : "+";
            if (!text.empty() && Below(4) != 0) {
                const size_t from = Below(text.size());
                std::string piece = text.substr(from, 1 + Below(8));
                if (Below(2) == 0) piece = ReferenceFold(piece);
                out += piece;
            } else {
                out += Text(3);
            }
        }
        return out;
    }
    std::mt19937 random;
};

TEST(SearchWithoutFolding, AnswersAsFoldingEverythingFirstDoesForRandomUnicodeText) {
    RandomText random(20261217);
    for (int round = 0; round < 100000; ++round) {
        std::vector<std::string> fields(random.Below(4));
        std::string text;
        for (std::string& f : fields) {
            // Long fields too, to pass through the sixteen-byte steps.
            f = random.Text(random.Below(4) == 0 ? 60 : 8);
            for (char& c : f)
                if (c == '|') c = ' ';
            text += "|" + f;
        }
        const std::string expression = random.Expression(text);
        const int expected = ReferenceCount(text, expression);
        const FilterExpression parsed(expression);
        ASSERT_EQ(parsed.Count(text), expected)
            << "expression \"" << expression << "\" against \"" << text << "\"";
        std::vector<std::string_view> views(fields.begin(), fields.end());
        ASSERT_EQ(parsed.Matches(views.data(), views.size()), expected > 0)
            << "expression \"" << expression << "\" against the fields of \"" << text << "\"";
    }
}

TEST(SearchWithoutFolding, AnswersAsFoldingEverythingFirstDoesForLongMostlyAsciiText) {
    // Texts of up to a few thousand bytes, words of ASCII with other
    // characters between, searched for ASCII words and for pieces cut from
    // the text: the characters that fold into a term fall anywhere among
    // many blocks of sixteen bytes, at the ends of the text too.
    const char* const kWords[] = {"kelvin", "istanbul", "sun", "ski", "is", "k", "s", "x ", "  "};
    RandomText random(1217);
    for (int round = 0; round < 4000; ++round) {
        std::string text = "|";
        const size_t length = random.Below(3000);
        while (text.size() < length) {
            if (random.Below(6) == 0) text += kPieces[random.Below(std::size(kPieces))];
            else text += kWords[random.Below(std::size(kWords))];
        }
        for (size_t i = 1; i < text.size(); ++i)
            if (text[i] == '|') text[i] = ' ';
        std::string expression;
        if (random.Below(2) == 0) {
            expression = kWords[random.Below(std::size(kWords) - 2)];
        } else {
            const size_t from = random.Below(text.size());
            expression = text.substr(from, 1 + random.Below(12));
            if (random.Below(2) == 0) expression = ReferenceFold(expression);
        }
        const int expected = ReferenceCount(text, expression);
        ASSERT_EQ(FilterExpression(expression).Count(text), expected)
            << "expression \"" << expression << "\" against \"" << text << "\"";
    }
}

TEST(SearchWithoutFolding, FindsACharacterThatFoldsIntoTheTermAtEveryPlaceOfALongText) {
    // Each term is put, in letters that fold into it, at every place of a
    // text of over a thousand bytes with other non-ASCII letters about: a
    // letter below U+10000 and one above; the last term has more lead bytes
    // among such letters than are compared sixteen at a time.
    struct Placed {
        const char* term;
        const char* written;
    };
    const Placed placed[] = {
        {"kelvin", "\xE2\x84\xAA" "elvin"},
        {"istanbul", "\xC4\xB0stanbul"},
        {"sch\xC3\xB6n", "SCH\xC3\x96N"},
        {"q\xF0\x90\x90\xA8z", "Q\xF0\x90\x90\x80Z"},
        {"\xC3\xA4\xCE\xB2\xD0\xB6\xC5\x91\xD5\xAF", "\xC3\x84\xCE\x92\xD0\x96\xC5\x90\xD4\xBF"},
        // A letter that is shorter than its fold, at the term's start and
        // at its end: at the text's ends the match is shorter than the term.
        {"\xE2\xB1\xA5" "qz", "\xC8\xBA" "QZ"},
        {"qz\xE2\xB1\xA5", "QZ\xC8\xBA"},
    };
    std::string filler;
    while (filler.size() < 1200) filler += "ab \xC3\xBC\xCE\xB1 \xC3\x9C c\xE2\x82\x83 ";
    for (const Placed& p : placed) {
        const FilterExpression parsed(p.term);
        const std::string written(p.written);
        for (size_t at = 0; at <= filler.size(); ++at) {
            // Cut where a character starts: the filler is whole characters.
            if (at < filler.size() && (static_cast<unsigned char>(filler[at]) & 0xC0) == 0x80) continue;
            const std::string text = filler.substr(0, at) + written + filler.substr(at);
            ASSERT_EQ(parsed.Count(text), 1) << p.term << " written at " << at;
            // One letter short, it is found nowhere.
            const std::string cut = filler.substr(0, at) + written.substr(1) + filler.substr(at);
            ASSERT_EQ(parsed.Count(cut), 0) << p.term << " cut at " << at;
        }
    }
}

TEST(SearchWithoutFolding, FindsNoTermThatRunsPastTheTextsEnd) {
    // Letters longer than their folds at the end of a long text: the term's
    // first bytes are there, its last ones would come after the end.
    const std::string text = std::string(40, 'w') + " XYZ\xC4\xB0";
    EXPECT_EQ(EvaluateFilter(text, "xyzi"), 1);
    EXPECT_EQ(EvaluateFilter(text, "xyzii"), 0);
    EXPECT_EQ(EvaluateFilter(text + " QR\xE2\x84\xAA", "qrk"), 1);
    EXPECT_EQ(EvaluateFilter(text + " QR\xE2\x84\xAA", "qrkk"), 0);
    EXPECT_EQ(EvaluateFilter(text + " QR\xE2\x84\xAA", "qrkx"), 0);
}

TEST(SearchWithoutFolding, FindsTermsThroughLettersWhoseSmallFormIsAscii) {
    // The Kelvin sign folds to "k" and the capital I with dot to "i"; an
    // Angstrom sign to the "å" of the term; in a long text and a short one.
    const std::string pad(40, 'x');
    for (const std::string& around : {std::string(), pad}) {
        EXPECT_EQ(EvaluateFilter(around + "\xE2\x84\xAA" "elvin" + around, "kelvin"), 1);
        EXPECT_EQ(EvaluateFilter(around + "\xC4\xB0stanbul" + around, "istanbul"), 1);
        EXPECT_EQ(EvaluateFilter(around + "\xE2\x84\xAB" "ngstr\xC3\x96m" + around, "\xC3\xA5ngstr\xC3\xB6m"), 1);
        EXPECT_EQ(EvaluateFilter(around + "\xE2\x84\xAA" "elvin" + around, "kelvinx"), around.empty() ? 0 : 1);
        EXPECT_EQ(EvaluateFilter(around + "\xC4\xB1stanbul" + around, "istanbul"), 0);
    }
}

struct AlternativesCase {
    const char* name;
    std::string expression;
    std::vector<std::string> fields;
    std::vector<size_t> satisfied;
    std::vector<std::string> terms;  // folded, of the satisfied alternatives
    std::vector<std::string> typed;
};

class SatisfiedAlternatives : public testing::TestWithParam<AlternativesCase> {};

TEST_P(SatisfiedAlternatives, AreThoseCountedWithTheirTermsOnceEach) {
    const AlternativesCase& c = GetParam();
    const FilterExpression parsed(c.expression);
    const std::vector<std::string_view> fields(c.fields.begin(), c.fields.end());
    const std::vector<size_t> satisfied = parsed.SatisfiedAlternatives(fields.data(), fields.size());
    EXPECT_EQ(satisfied, c.satisfied);
    std::vector<std::string> folded, typed;
    for (const FilterExpression::Term* term : parsed.TermsOf(satisfied)) {
        folded.push_back(term->folded);
        typed.push_back(term->typed);
    }
    EXPECT_EQ(folded, c.terms);
    EXPECT_EQ(typed, c.typed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SatisfiedAlternatives,
    testing::Values(
        AlternativesCase{"first", "quantum|magnet+spin", {"(prl) Quantum dots"}, {0}, {"quantum"}, {"quantum"}},
        AlternativesCase{"second_over_two_fields", "quantum|Magnet+Spin", {"spin waves", "in magnets"}, {1},
                         {"magnet", "spin"}, {"Magnet", "Spin"}},
        AlternativesCase{"both_with_a_shared_term_once", "Spin+quantum|SPIN", {"quantum spin"}, {0, 1},
                         {"spin", "quantum"}, {"Spin", "quantum"}},
        AlternativesCase{"none", "quantum|magnet+spin", {"magnetic order"}, {}, {}, {}},
        AlternativesCase{"empty_terms_left_out", "spin+|+", {"spin"}, {0, 1}, {"spin"}, {"spin"}},
        AlternativesCase{"blanks_as_written", "quantum | spin", {"a spin"}, {1}, {" spin"}, {" spin"}},
        AlternativesCase{"folded_beyond_ascii", "\xC3\x9C" "ber", {"\xC3\xBC" "ber"}, {0}, {"\xC3\xBC" "ber"},
                         {"\xC3\x9C" "ber"}},
        // The empty expression matches everything by having no alternative:
        // nothing to highlight.
        AlternativesCase{"empty_expression", "", {"anything"}, {}, {}, {}},
        AlternativesCase{"blank_expression", "   ", {"anything"}, {}, {}, {}}),
    [](const testing::TestParamInfo<AlternativesCase>& info) { return info.param.name; });

std::vector<TextSpan> Find(std::string_view text, std::string_view term) {
    FoldedText folded;
    folded.Assign(text);
    std::vector<TextSpan> spans;
    folded.Find(Folded(term), spans);
    return spans;
}


TEST(FoldedText, FindsEveryOccurrenceInTheTextsOwnBytes) {
    EXPECT_EQ(Pairs(Find("Spin, spin, SPIN", "spin")), (SpanPairs{{0, 4}, {6, 10}, {12, 16}}));
    EXPECT_EQ(Pairs(Find("aaaa", "aa")), (SpanPairs{{0, 2}, {1, 3}, {2, 4}}));
    EXPECT_TRUE(Find("spin", "").empty());
    EXPECT_TRUE(Find("", "spin").empty());
    // Folds that are shorter and longer than what they fold: the Kelvin sign
    // (three bytes) and capital I with dot (two) fold to one byte, U+023A
    // (two) to three.
    EXPECT_EQ(Pairs(Find("x \xE2\x84\xAA" "elvin", "kelvin")), (SpanPairs{{2, 10}}));
    EXPECT_EQ(Pairs(Find("\xC4\xB0stanbul \xC4\xB0", "istanbul")), (SpanPairs{{0, 9}}));
    EXPECT_EQ(Pairs(Find("a\xC8\xBA" "b", "\xE2\xB1\xA5" "b")), (SpanPairs{{1, 4}}));
    EXPECT_EQ(Pairs(Find("SCH\xC3\x96N sch\xC3\xB6n", "sch\xC3\xB6n")), (SpanPairs{{0, 6}, {7, 13}}));
    // A term of bytes that are not UTF-8 is found as they are, and shown by
    // whole characters of the text.
    EXPECT_EQ(Pairs(Find("caf\xC3\xA9 caf\xE9", "\xA9")), (SpanPairs{{3, 5}}));
    EXPECT_EQ(Pairs(Find("caf\xC3\xA9 caf\xE9", "\xE9")), (SpanPairs{{9, 10}}));
}

TEST(FoldedText, CanBeUsedAgainForAnotherText) {
    FoldedText folded;
    folded.Assign("\xE2\x84\xAA\xE2\x84\xAA\xE2\x84\xAA");
    folded.Assign("xk");
    std::vector<TextSpan> spans;
    folded.Find("k", spans);
    EXPECT_EQ(Pairs(spans), (SpanPairs{{1, 2}}));
}

// What highlighting finds and what the filter finds must agree: a term the
// filter finds in a text is shown somewhere in it, and one it does not find
// is shown nowhere. Each place shown holds the term once folded, and every
// place where a character starts that the term's fold starts at is shown.
TEST(FoldedText, AgreesWithTheFilterOnRandomUnicodeText) {
    RandomText random(20260223);
    FoldedText folded;
    std::vector<TextSpan> spans;
    for (int round = 0; round < 20000; ++round) {
        const std::string text = random.Text(random.Below(4) == 0 ? 40 : 8);
        const std::string_view field = text;
        const std::string expression = random.Expression(text);
        EXPECT_EQ(static_cast<int>(FilterExpression(expression).SatisfiedAlternatives(&field, 1).size()),
                  expression.empty() ? 0 : ReferenceCount(text, expression))
            << "expression \"" << expression << "\" against \"" << text << "\"";
        // One term, in an alternative of its own beside one that is always
        // satisfied, so that it is there whether it is found or not.
        std::string written = expression;
        for (char& c : written)
            if (c == '|' || c == '+') c = 'x';
        const FilterExpression parsed(written + "|+");
        folded.Assign(text);
        const std::string whole = ReferenceFold(text);
        for (const FilterExpression::Term* term : parsed.TermsOf({0, 1})) {
            const std::string where = "term \"" + term->folded + "\" in \"" + text + "\"";
            spans.clear();
            folded.Find(term->folded, spans);
            ASSERT_EQ(!spans.empty(), TermFound(text, *term)) << where;
            for (const TextSpan& s : spans)
                ASSERT_NE(ReferenceFold(text.substr(s.begin, s.end - s.begin)).find(term->folded),
                          std::string::npos)
                    << where << " at " << s.begin;
            for (size_t at = 0; at < text.size(); ++at) {
                const std::string rest = ReferenceFold(text.substr(at));
                if (ReferenceFold(text.substr(0, at)) + rest != whole) continue;  // inside a character
                if (rest.compare(0, term->folded.size(), term->folded) != 0) continue;
                ASSERT_TRUE(std::any_of(spans.begin(), spans.end(),
                                        [&](const TextSpan& s) { return s.begin <= at && at < s.end; }))
                    << where << " at " << at;
            }
        }
    }
}

}  // namespace
