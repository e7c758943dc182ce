// Text handed to markup (the page's HTML, a notification's body) escaped so
// that it reads back as the text it is, and counts grouped for the tray.
#include <gtest/gtest.h>

#include <string>

#include "standalones.h"

namespace {

TEST(PlainText, LeavesNoTagNorEntityToTheMarkup) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain text", "plain text"},
        {"x & <a href='http://127.0.0.1/evil'> quantum",
         "x &amp; &lt;a href='http://127.0.0.1/evil'&gt; quantum"},
        {"&amp; stays text", "&amp;amp; stays text"},
        {"<b>bold?</b>", "&lt;b&gt;bold?&lt;/b&gt;"},
        // Quotes need no escape outside an attribute.
        {"<b>&amp;'\"", "&lt;b&gt;&amp;amp;'\""},
        {"\xC3\xBC" "ber \"quoted\"", "\xC3\xBC" "ber \"quoted\""},
        {"", ""},
    };
    for (const auto& [text, escaped] : cases) {
        std::string out = "kept ";
        AppendPlainText(out, text);
        EXPECT_EQ(out, std::string("kept ") + escaped) << text;
    }
}

TEST(GroupedNumber, PutsACommaBeforeEachGroupOfThreeDigits) {
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {123456, "123,456"},
        {1234567, "1,234,567"},
        {18446744073709551615u, "18,446,744,073,709,551,615"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(GroupedNumber(n), text) << n;
}

}  // namespace
