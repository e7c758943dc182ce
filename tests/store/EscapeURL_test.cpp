// EscapeURL: the 22-character table of the mail links, its order ("%" first),
// and the byte version the page is built with.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "standalones.h"

namespace {

// The whole table, in the order it is applied.
const std::vector<std::pair<std::string, std::string>> kTable = {
    {"%", "%25"}, {" ", "%20"}, {"#", "%23"}, {"$", "%24"}, {"&", "%26"}, {"/", "%2F"},
    {":", "%3A"}, {";", "%3B"}, {"<", "%3C"}, {"=", "%3D"}, {">", "%3E"}, {"?", "%3F"},
    {"@", "%40"}, {"[", "%5B"}, {"\\", "%5C"}, {"]", "%5D"}, {"^", "%5E"}, {"`", "%60"},
    {"{", "%7B"}, {"|", "%7C"}, {"}", "%7D"}, {"~", "%7E"}};

std::string Bytes(const std::string& text) {
    std::string out;
    AppendEscapedURL(out, text);
    return out;
}

TEST(EscapeURL, EncodesEachCharacterOfTheTable) {
    ASSERT_EQ(kTable.size(), 22u);
    for (const auto& [plain, code] : kTable) {
        EXPECT_EQ(ToUtf8(EscapeURL(ToWx(plain))), code) << "character " << plain;
        EXPECT_EQ(Bytes(plain), code) << "character " << plain;
        // In context, and every occurrence.
        EXPECT_EQ(ToUtf8(EscapeURL(ToWx("a" + plain + "b" + plain))), "a" + code + "b" + code);
    }
}

TEST(EscapeURL, LeavesEveryOtherCharacterAlone) {
    std::string others;
    for (int c = 1; c < 128; ++c) {
        const std::string one(1, static_cast<char>(c));
        bool inTable = false;
        for (const auto& row : kTable) inTable = inTable || row.first == one;
        if (!inTable) others += one;
    }
    // Letters, digits, "+", ",", "!", "'", the double quote, line breaks,
    // control characters, and text outside ASCII.
    others += "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x99\x82";
    EXPECT_EQ(ToUtf8(EscapeURL(ToWx(others))), others);
    EXPECT_EQ(Bytes(others), others);
}

struct EscapeCase {
    const char* name;
    std::string text;
    std::string expected;
};

class EscapeURLCases : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeURLCases, EncodesTheWholeText) {
    const EscapeCase& c = GetParam();
    EXPECT_EQ(ToUtf8(EscapeURL(ToWx(c.text))), c.expected);
    EXPECT_EQ(Bytes(c.text), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EscapeURLCases,
    testing::Values(
        EscapeCase{"empty", "", ""},
        // "%" comes first: codes put in later are not encoded again, and a
        // code already in the text is encoded once.
        EscapeCase{"percent_first", "%20", "%2520"},
        EscapeCase{"percent_and_blank", "% ", "%25%20"},
        EscapeCase{"title_with_ampersand", "(prl) Spin & charge", "(prl)%20Spin%20%26%20charge"},
        EscapeCase{"link", "https://x.org/a?b=c&d=e#f", "https%3A%2F%2Fx.org%2Fa%3Fb%3Dc%26d%3De%23f"},
        EscapeCase{"markup", "<b>x</b>", "%3Cb%3Ex%3C%2Fb%3E"},
        EscapeCase{"all_in_order", "% #$&/:;<=>?@[\\]^`{|}~",
                   "%25%20%23%24%26%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D%7E"},
        EscapeCase{"non_ascii_passes", "\xC3\x9C" "ber 'q' \"d\"", "\xC3\x9C" "ber%20'q'%20\"d\""}),
    [](const testing::TestParamInfo<EscapeCase>& info) { return info.param.name; });

TEST(EscapeURL, ByteVersionAppendsAndKeepsInvalidBytes) {
    std::string out = "subject=";
    AppendEscapedURL(out, "a b\xFF");
    EXPECT_EQ(out, "subject=a%20b\xFF");
}

}  // namespace
