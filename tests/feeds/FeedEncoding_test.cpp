// Feed bodies in every common encoding: the declaration and the server's
// charset, conversion with iconv, and the East Asian encodings whose titles
// must arrive exactly.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/xml/xml.h>

#include "CoreTestSupport.h"
#include "FeedEncoding.h"
#include "FeedParse.h"
#include "FeedItems.h"

namespace {

// The title and description of the document's first item, or why it failed.
std::string FirstItem(const std::string& body, const std::string& charset = "") {
    // The charset stands for what the server said, while a declaration travels inside the body.
    // The feed's name "f" is where the "(f) " before the expected titles comes from.
    const FeedDocument read = ReadFeedItems(body, charset, "f", ItemWalkOptions());
    if (!read.parsed) return "refused: " + read.error;
    const FeedItems& found = read.found;
    if (found.items.empty()) return "no item";
    return found.items[0].title + " | " + found.items[0].description;
}

struct FileCase {
    const char* file;
    const char* expected;
};

// No charset is passed, so the encoding has to be found in the document itself. The expected texts
// are spelled as UTF-8 bytes, which keeps them independent of how a compiler reads this source.
TEST(Encodings, EastAsianDocumentsArriveExactly) {
    const FileCase cases[] = {
        {"shift_jis.xml",
         "(f) \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x88"
         "\xE3\x83\xAB\xEF\xBC\x9A\xE9\x87\x8F\xE5\xAD\x90\xE3\x82\xB9\xE3\x83\x94\xE3\x83\xB3"
         "\xE6\xB6\xB2\xE4\xBD\x93 | \xE8\xAA\xAC\xE6\x98\x8E\xE6\x96\x87\xE3\x81\xA7\xE3\x81\x99"},
        {"euc-kr.xml",
         "(f) \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEC\xA0\x9C\xEB\xAA\xA9: \xEC\x96\x91\xEC\x9E"
         "\x90 \xEC\x9E\x90\xEC\x84\xB1\xEC\xB2\xB4 | \xEC\x84\xA4\xEB\xAA\x85\xEC\x9E\x85\xEB\x8B"
         "\x88\xEB\x8B\xA4"},
        {"big5.xml",
         "(f) \xE7\xB9\x81\xE9\xAB\x94\xE4\xB8\xAD\xE6\x96\x87\xE6\xA8\x99\xE9\xA1\x8C\xEF\xBC\x9A"
         "\xE9\x87\x8F\xE5\xAD\x90\xE8\x87\xAA\xE6\x97\x8B\xE6\xB6\xB2\xE9\xAB\x94 | \xE9\x80\x99"
         "\xE6\x98\xAF\xE6\x8F\x8F\xE8\xBF\xB0"},
    };
    for (const FileCase& c : cases)
        EXPECT_EQ(FirstItem(ReadAll(std::string(QUILLANE_TEST_DATA "/feeds/") + c.file)),
                  c.expected)
            << c.file;
}

// The title's bytes go in as they are, already in the named encoding. The frame around them is
// plain ASCII, which the encodings used here share, so one frame serves them all.
std::string Declared(const std::string& encoding, const std::string& title) {
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?><rss><item><title>" + title +
           "</title><description>d</description></item></rss>";
}
const std::string kUndeclared = "<rss><item><title>";
// With no declaration, the reader has only the bytes themselves and the server's charset to go by.
std::string Undeclared(const std::string& title) {
    return kUndeclared + title + "</title><description>d</description></item></rss>";
}

// Latin-1 text as UTF-16LE after a byte-order mark.
std::string Utf16WithMark(const std::string& latin1) {
    // The mark FF FE announces the low byte first. A Latin-1 byte equals its code point, so a zero
    // high byte completes it: "<" becomes 3C 00 and \xE9 becomes E9 00.
    std::string out = "\xFF\xFE";
    for (char c : latin1) {
        out += c;
        out += '\0';
    }
    return out;
}

struct BodyCase {
    const char* what;
    // A hex escape takes in every hex digit that follows, so a letter from a to f after one must
    // start a new literal: "\xFF" "b" is two bytes, while "\xFFb" is a single escape.
    std::string body;
    std::string charset;
    std::string expected;
};

class BodyEncodings : public testing::TestWithParam<BodyCase> {};

// Undecodable bytes cost only themselves. In "a\x81\xFF" "b" both middle bytes become U+FFFD and
// the b survives; in "caf\xC3 ok" the lone C3 is replaced and the blank after it stays.
TEST_P(BodyEncodings, AreReadAsTheRulesSay) {
    EXPECT_EQ(FirstItem(GetParam().body, GetParam().charset), GetParam().expected);
}

// Together the cases fix an order: a byte-order mark beats the declaration and the server's
// charset, the declaration beats the charset, and the charset is used only for an undeclared body
// that is not valid UTF-8. Labels are widened to the Windows encodings that contain them,
// whichever side they come from: bytes 93 and 94 under ISO-8859-1 or latin1 become the curly
// quotes U+201C and U+201D, where strict Latin-1 has control characters.
INSTANTIATE_TEST_SUITE_P(
    Bodies, BodyEncodings,
    testing::Values(
        BodyCase{"GB18030 is converted", Declared("GB18030", "\xC1\xBF\xD7\xD3"), "",
                 "(f) \xE9\x87\x8F\xE5\xAD\x90 | d"},
        BodyCase{"EUC-JP is converted", Declared("EUC-JP", "\xCE\xCC\xBB\xD2"), "",
                 "(f) \xE9\x87\x8F\xE5\xAD\x90 | d"},
        BodyCase{"a name in small letters is found", Declared("shift_jis", "\x97\xCA\x8E\x71"), "",
                 "(f) \xE9\x87\x8F\xE5\xAD\x90 | d"},
        BodyCase{"the declaration wins over the server's charset",
                 Declared("UTF-8", "\xC3\xA9"), "Shift_JIS", "(f) \xC3\xA9 | d"},
        BodyCase{"without a declaration the server's charset reads a body that is no UTF-8",
                 Undeclared("\xC7\xD1\xB1\xB9"), "EUC-KR", "(f) \xED\x95\x9C\xEA\xB5\xAD | d"},
        BodyCase{"a UTF-8 body without a declaration ignores a wrong charset",
                 Undeclared("caf\xC3\xA9"), "ISO-8859-1", "(f) caf\xC3\xA9 | d"},
        BodyCase{"a latin-1 body without a declaration or charset keeps its other characters",
                 Undeclared("caf\xE9"), "", "(f) caf\xEF\xBF\xBD | d"},
        BodyCase{"an encoding neither the parser nor iconv knows is refused",
                 Declared("x-unknown-42", "t"), "", "refused: the encoding 'x-unknown-42' is unknown"},
        BodyCase{"bytes that are no text of the declared encoding become U+FFFD there",
                 Declared("Shift_JIS", "a\x81\xFF" "b"), "", "(f) a\xEF\xBF\xBD\xEF\xBF\xBD" "b | d"},
        BodyCase{"declared ISO-8859-1 is read as windows-1252, curly quotes included",
                 Declared("ISO-8859-1", "\x93" "Caf\xE9\x94"), "",
                 "(f) \xE2\x80\x9C" "Caf\xC3\xA9\xE2\x80\x9D | d"},
        BodyCase{"declared US-ASCII is read as windows-1252",
                 Declared("us-ascii", "caf\xE9"), "", "(f) caf\xC3\xA9 | d"},
        BodyCase{"declared Shift_JIS reads the Windows code page's characters",
                 Declared("Shift_JIS", "\x87\x40\x81\x60"), "", "(f) \xE2\x91\xA0\xEF\xBD\x9E | d"},
        BodyCase{"declared gb2312 reads GBK characters",
                 Declared("gb2312", "\x81\x40"), "", "(f) \xE4\xB8\x82 | d"},
        BodyCase{"declared EUC-KR reads the Windows code page's characters",
                 Declared("euc-kr", "\x81\x41"), "", "(f) \xEA\xB0\x82 | d"},
        BodyCase{"the server's label is read by the same table",
                 Undeclared("\x93q\x94"), "latin1", "(f) \xE2\x80\x9Cq\xE2\x80\x9D | d"},
        BodyCase{"declared UTF-8 with a broken byte keeps the rest of the field",
                 Declared("UTF-8", "caf\xC3 ok"), "", "(f) caf\xEF\xBF\xBD ok | d"},
        BodyCase{"a UTF-8 byte-order mark wins over a declared single-byte encoding",
                 "\xEF\xBB\xBF" + Declared("ISO-8859-1", "caf\xC3\xA9"), "",
                 "(f) caf\xC3\xA9 | d"},
        BodyCase{"UTF-16 with a byte-order mark wins over the server's charset",
                 Utf16WithMark("<r><item><title>\xE9</title></item></r>"), "Shift_JIS",
                 "(f) \xC3\xA9 | (no description)"}),
    CaseName<BodyCase>);

TEST(Encodings, TheDeclarationIsReadLikeTheParserReadsIt) {
    // The declaration counts only at the very first byte and only up to its end, so neither a
    // leading blank nor an encoding attribute on the root element yields a name.
    // "<?xml-stylesheet" shares the first five characters, so matching those is not enough, and a
    // value without its closing quote is no value.
    const std::pair<std::string, std::string> cases[] = {
        {"<?xml version=\"1.0\" encoding=\"Big5\"?><r/>", "Big5"},
        {"<?xml version='1.0' encoding='EUC-KR' standalone='yes'?><r/>", "EUC-KR"},
        {"<?xml\n\tversion = \"1.0\"\r\n encoding =\t'gb2312' ?><r/>", "gb2312"},
        {"<?xml version=\"1.0\"?><r encoding=\"no\"/>", ""},
        {"<r/>", ""},
        {"<?xml-stylesheet href=\"a\"?><r/>", ""},
        {"<?xml version=\"1.0\" encoding=\"cut", ""},
        {" <?xml version=\"1.0\" encoding=\"late\"?>", ""},
    };
    for (const auto& [body, expected] : cases) EXPECT_EQ(DeclaredEncoding(body), expected) << body;
}

TEST(Encodings, TheCharsetComesFromTheContentType) {
    // The parameter's name matches in any case and other parameters are passed over. Quotes and
    // outer blanks are taken off the value, but its own letters keep their case.
    const std::pair<std::string, std::string> cases[] = {
        {"application/rss+xml; charset=Shift_JIS", "Shift_JIS"},
        {"text/xml;charset=\"euc-kr\"", "euc-kr"},
        {"text/xml; format=flowed; CharSet = big5 ", "big5"},
        {"application/atom+xml", ""},
        {"text/xml; charset=", ""},
    };
    for (const auto& [type, expected] : cases) EXPECT_EQ(CharsetOfContentType(type), expected) << type;
}

}  // namespace
