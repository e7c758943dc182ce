// ToWx: UTF-8 bytes to the toolkit's string, with every byte that is not
// part of a valid sequence shown as U+FFFD and the rest decoded unchanged;
// ToUtf8 back again; RepairUtf8, the same marks kept in UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "standalones.h"

namespace {

struct ToWxCase {
    const char* name;
    std::string utf8;
    // Where wchar_t has 32 bits, as on Linux, a character beyond U+FFFF takes one element here.
    std::wstring expected;
};

class ToWxCases : public testing::TestWithParam<ToWxCase> {};

TEST_P(ToWxCases, DecodesValidSequencesAndMarksEachBadByte) {
    const ToWxCase& c = GetParam();
    EXPECT_EQ(ToWx(c.utf8).ToStdWstring(), c.expected);
}

// RepairUtf8 keeps the bytes in UTF-8 and marks the same bytes as ToWx.
TEST_P(ToWxCases, RepairUtf8MarksTheSameBytes) {
    const ToWxCase& c = GetParam();
    EXPECT_EQ(RepairUtf8(c.utf8), ToUtf8(wxString(c.expected)));
}

using namespace std::string_literals;

// One mark stands for each bad byte, not for each bad sequence: a three-byte character cut after
// two bytes gives two marks, and an encoded surrogate gives three. Overlong forms and values above
// U+10FFFF are refused in the same way, although their bytes look well formed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToWxCases,
    testing::Values(
        ToWxCase{"empty", "", L""},
        ToWxCase{"ascii", "plain <b>text</b>", L"plain <b>text</b>"},
        ToWxCase{"two_three_four_bytes", "\xC3\x9C \xE2\x82\xAC \xF0\x9F\x98\x80",
                 L"\u00DC \u20AC \U0001F600"},
        ToWxCase{"embedded_nul_kept", "a\0b"s, L"a\0b"s},
        ToWxCase{"lone_bytes", "a\xFF" "b\x80", L"a\uFFFDb\uFFFD"},
        ToWxCase{"truncated_at_end", "ok\xE2\x82", L"ok\uFFFD\uFFFD"},
        ToWxCase{"overlong_slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
        ToWxCase{"encoded_surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
        ToWxCase{"above_unicode", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        ToWxCase{"bad_byte_between_valid", "\xC3\xA9\xFE\xC3\xA9", L"\u00E9\uFFFD\u00E9"}),
    [](const testing::TestParamInfo<ToWxCase>& info) { return info.param.name; });

TEST(ToWx, LongTextMatchesTheToolkitsDecoderWhenValid) {
    std::string text;
    // The non-ASCII text comes first and then at every seventh step, so the decoder has to switch
    // often between plain runs and longer sequences.
    for (int i = 0; i < 20000; ++i) text += i % 7 ? "word " : "Übergang α-RuCl₃ ";
    EXPECT_EQ(ToWx(text), wxString::FromUTF8(text.data(), text.size()));
}

class ToUtf8RoundTrip : public testing::TestWithParam<std::string> {};

// Compares with the original bytes and with the toolkit's own encoder, so an error that ToWx and
// ToUtf8 share cannot cancel itself out.
TEST_P(ToUtf8RoundTrip, GivesBackTheBytesAndAgreesWithTheToolkit) {
    const wxString text = ToWx(GetParam());
    EXPECT_EQ(ToUtf8(text), GetParam());
    const wxScopedCharBuffer toolkit = text.utf8_str();
    // The length is passed explicitly so that a NUL inside the text does not cut the comparison
    // short.
    EXPECT_EQ(ToUtf8(text), std::string(toolkit.data(), toolkit.length()));
}

// Includes values at the edges of the sequence lengths: U+07FF and U+0800, where two bytes become
// three, U+FFFF as the last with three, and U+10FFFF as the highest of all.
INSTANTIATE_TEST_SUITE_P(Texts, ToUtf8RoundTrip,
                         testing::Values("", "plain", "a\0b"s, "\xC3\x9C" "ber caf\xC3\xA9",
                                         "\xE2\x82\xAC \xEF\xBF\xBF \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",
                                         "\xDF\xBF\xE0\xA0\x80"));

// The encoder copies ASCII in blocks and wider characters one by one, in
// pieces of a few hundred characters: a wider character is put at every
// place around those edges, in text appended to text already there.
TEST(ToUtf8, EncodesWiderCharactersWhereverTheyFallAndAppends) {
    const struct {
        wchar_t character;
        std::string bytes;
    } wider[] = {{L'\u00E9', "\xC3\xA9"}, {L'\u20AC', "\xE2\x82\xAC"},
                 {L'\U0001F600', "\xF0\x9F\x98\x80"}, {L'\u007F', "\x7F"}};
    for (const auto& w : wider)
        for (size_t before : {0, 1, 15, 16, 17, 31, 32, 33, 511, 512, 513, 1030})
            for (size_t after : {0, 1, 14, 15, 16, 17, 600}) {
                const wxString text =
                    std::wstring(before, L'a') + w.character + std::wstring(after, L'b');
                const std::string expected =
                    std::string(before, 'a') + w.bytes + std::string(after, 'b');
                EXPECT_EQ(ToUtf8(text), expected) << before << " " << after;
                std::string out = "kept \xC3\xA9";
                AppendAsUtf8(out, text);
                EXPECT_EQ(out, "kept \xC3\xA9" + expected) << before << " " << after;
            }
}

// A lone surrogate is no character: the toolkit's converter decides, for the
// whole text, as it always did.
TEST(ToUtf8, LeavesATextWithALoneSurrogateToTheToolkit) {
    for (size_t before : {0, 5, 16, 40}) {
        const wxString text = std::wstring(before, L'a') + wchar_t(0xD800) + std::wstring(20, L'c');
        const wxScopedCharBuffer toolkit = text.utf8_str();
        EXPECT_EQ(ToUtf8(text), std::string(toolkit.data(), toolkit.length()));
        std::string out = "x";
        AppendAsUtf8(out, text);
        EXPECT_EQ(out, "x" + std::string(toolkit.data(), toolkit.length()));
    }
}

}  // namespace
