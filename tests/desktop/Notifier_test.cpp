// The words of the notification of new matches: its summary, and the titles
// escaped for the body's markup so that each shows as the text it is.
#include <gtest/gtest.h>

#include "Notifier.h"

namespace {

TEST(NewMatchesSummary, CountsInTheRightNumber) {
    EXPECT_EQ(NewMatchesSummary(1), "1 new article matches");
    EXPECT_EQ(NewMatchesSummary(2), "2 new articles match");
    EXPECT_EQ(NewMatchesSummary(41), "41 new articles match");
}

TEST(EscapeNotificationMarkup, LeavesNoTagNorEntityToTheServer) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain text", "plain text"},
        {"x & <a href='http://127.0.0.1/evil'> quantum",
         "x &amp; &lt;a href='http://127.0.0.1/evil'&gt; quantum"},
        {"&amp; stays text", "&amp;amp; stays text"},
        {"<b>bold?</b>", "&lt;b&gt;bold?&lt;/b&gt;"},
        {"\xC3\xBC" "ber \"quoted\"", "\xC3\xBC" "ber \"quoted\""},
        {"", ""},
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(EscapeNotificationMarkup(text), escaped);
}

}  // namespace
