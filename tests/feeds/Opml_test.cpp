// OPML export and import of the feed list: the round trip, what real files
// from other readers hold, and files that must be refused.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Article.h"
#include "CoreTestSupport.h"
#include "AddressText.h"
#include "Opml.h"

namespace {

// These tests send OPML text through ReadOpml, which yields either a list of feeds or an error,
// and pass the feeds on to AddOpmlFeeds, which puts them into an ArticleList and counts what
// became of them. Lists are compared as "address|name" strings in list order, so a wrong order
// fails as well as a wrong text. Files that must be refused go through ReadOpml alone, as one
// parameterised test that compares the whole error message.
std::vector<std::string> Lines(const ArticleList& feeds) {
    std::vector<std::string> lines;
    for (const Article& f : feeds.Items()) lines.push_back(std::string(f.link) + "|" + std::string(f.title));
    return lines;
}

TEST(Opml, ExportedFeedsImportIntoAnEmptyListUnchanged) {
    ArticleList feeds;
    feeds.Append("https://rss.example.org/cond-mat?a=1&b=2", "cond-mat & \"friends\" <3>", " ",
                 " ", " ");
    feeds.Append("http://feeds.example.net/prl.xml", "Physical Review \xE2\x80\x93 Letters", " ",
                 " ", " ");
    // An XML parser reads a literal tab inside an attribute value as a blank, so a name that
    // begins with a tab shows whether the writer takes care of it.
    feeds.Append("ftp://files.example.org/local.xml", "\tTabbed name", " ", " ", " ");
    const std::string opml = WriteOpml(feeds);
    // The written text is checked as well as the round trip, because a writer and a reader that
    // shared one mistake would still agree with each other. The ampersand in the address has to
    // appear as &amp;amp; for other programs to read the file.
    EXPECT_NE(opml.find("<opml version=\"2.0\">"), std::string::npos);
    EXPECT_NE(opml.find("xmlUrl=\"https://rss.example.org/cond-mat?a=1&amp;b=2\""),
              std::string::npos);

    const OpmlRead read = ReadOpml(opml);
    ASSERT_TRUE(read.ok) << read.error;
    ArticleList imported;
    const OpmlImport counts = AddOpmlFeeds(read.feeds, imported);
    EXPECT_EQ(counts.added, 3);
    EXPECT_EQ(counts.skipped, 0);
    EXPECT_EQ(Lines(imported), Lines(feeds));
    // Lines compares only address and name, so the other three fields are checked here: an
    // imported feed gets a single blank in each, not an empty text.
    for (const Article& f : imported.Items()) {
        EXPECT_EQ(f.description, " ");
        EXPECT_EQ(f.creator, " ");
        EXPECT_EQ(f.state, " ");
    }
}

TEST(Opml, AFileFromAnotherReaderAddsOnlyNewFeeds) {
    const std::string file =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<opml version=\"1.0\"><head><title>Subscriptions</title></head><body>\n"
        "<outline text=\"Physics\" title=\"Physics\">\n"
        "  <outline type=\"rss\" text=\"arXiv\" title=\"arXiv cond-mat\" xmlUrl=\"http://x/cm\"/>\n"
        "  <outline type=\"rss\" text=\"Caf\xE9 | news&#10;daily  \" xmlUrl=\" http://x/cafe \"/>\n"
        "  <outline type=\"rss\" text=\"Known\" xmlUrl=\"http://x/known\"/>\n"
        "</outline>\n"
        "<outline type=\"link\" text=\"A web page\" url=\"http://x/page\"/>\n"
        "<outline type=\"rss\" xmlurl=\"http://x/unnamed\"/>\n"
        "<outline type=\"rss\" text=\"Twice\" xmlUrl=\"http://x/cm\"/>\n"
        "<outline type=\"rss\" text=\"Empty\" xmlUrl=\"  \"/>\n"
        "</body></opml>\n";
    const OpmlRead read = ReadOpml(file);
    ASSERT_TRUE(read.ok) << read.error;
    ArticleList feeds;
    feeds.Append("http://x/known", "known", " ", " ", " ");
    const OpmlImport counts = AddOpmlFeeds(read.feeds, feeds);
    EXPECT_EQ(counts.added, 3);
    EXPECT_EQ(counts.skipped, 3);
    // The title attribute wins over text, and a feed with neither is named by its address. In the
    // cafe's name the bar and the line break each become a blank, which leaves three blanks where
    // " | " stood, and the blanks at the end go. Byte E9 arrives as the UTF-8 pair C3 A9. The
    // known feed keeps the name it had.
    EXPECT_EQ(Lines(feeds), (std::vector<std::string>{"http://x/known|known",
                                                       "http://x/cm|arXiv cond-mat",
                                                       "http://x/cafe|Caf\xC3\xA9   news daily",
                                                       "http://x/unnamed|http://x/unnamed"}));
}

// A UTF-8 byte-order mark says more than a declaration of a single-byte
// encoding: the file was saved as UTF-8 whatever its first line claims.
TEST(Opml, AByteOrderMarkWinsOverADeclaredSingleByteEncoding) {
    const std::string file =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<opml version=\"2.0\"><body><outline type=\"rss\" text=\"caf\xC3\xA9\" "
        "xmlUrl=\"http://x/cafe\"/></body></opml>\n";
    const OpmlRead read = ReadOpml(file);
    ASSERT_TRUE(read.ok) << read.error;
    ArticleList imported;
    AddOpmlFeeds(read.feeds, imported);
    // Read as ISO-8859-1, the bytes C3 A9 would be two characters and would be stored as the four
    // bytes C3 83 C2 A9. Getting the same two bytes back shows that they were taken as UTF-8.
    EXPECT_EQ(Lines(imported), std::vector<std::string>{"http://x/cafe|caf\xC3\xA9"});
}

// The error is compared for equality, including the line number where there is one, so rewording a
// message means changing its case here.
struct BadFile {
    const char* what;
    std::string bytes;
    std::string error;
};

class RefusedOpml : public testing::TestWithParam<BadFile> {};

TEST_P(RefusedOpml, SaysWhyAndListsNothing) {
    const OpmlRead read = ReadOpml(GetParam().bytes);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.error, GetParam().error);
    EXPECT_TRUE(read.feeds.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedOpml,
    testing::Values(
        BadFile{"an empty file", "", "no element found at line 1"},
        BadFile{"a cut-off file",
                "<opml version=\"2.0\"><body><outline xmlUrl=\"http://x/a\" text=\"a\"/>\n<outl",
                "unclosed token at line 2"},
        BadFile{"mismatched tags", "<opml><body></opml>", "mismatched tag at line 1"},
        BadFile{"a feed instead of a list",
                "<rss version=\"2.0\"><channel><title>x</title></channel></rss>",
                "it is no OPML file (its outermost element is <rss>)"},
        BadFile{"an unknown encoding", "<?xml version=\"1.0\" encoding=\"x-nothing\"?><opml/>",
                "its encoding 'x-nothing' is unknown"},
        BadFile{"an external entity",
                "<!DOCTYPE opml [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><opml><body>"
                "<outline text=\"&e;\" xmlUrl=\"http://x/a\"/></body></opml>",
                "reference to external entity in attribute at line 1"},
        BadFile{"outlines nested deeper than any feed",
                "<opml><body>" + [] {
                    // 1100 outlines go past the limit of 1024, and none is closed. The expected
                    // error is the depth and not an unclosed element, so the depth has to be
                    // noticed during the parse, before the end of the text is reached.
                    std::string deep;
                    for (int i = 0; i < 1100; ++i) deep += "<outline text=\"f\">";
                    return deep;
                }(),
                "its outlines are nested more than 1024 deep"},
        BadFile{"an entity referenced far more often than a list needs",
                [] {
                    // 8.6 MB of references to one 2 KB entity: 600 MB of
                    // attributes, within expat's own amplification limit.
                    std::string file = "<!DOCTYPE opml [<!ENTITY e \"" + std::string(2000, 'x') +
                                       "\">]><opml><body>";
                    // The three bytes of each reference stand for 2000 characters, which makes 600
                    // million over 300,000 outlines. The file is otherwise well formed, so only
                    // the check on expansion can refuse it.
                    for (int i = 0; i < 300000; ++i)
                        file += "<outline text=\"&e;\" xmlUrl=\"http://x/" + std::to_string(i) + "\"/>";
                    return file + "</body></opml>";
                }(),
                "its entities expand to far more text than the file holds"}),
    CaseName<BadFile>);

// Only addresses the program fetches from the network are imported; the
// others are listed for the user, and the list's lines stay whole.
TEST(Opml, OnlyHttpHttpsAndFtpAddressesAreImportedAndTheOthersListed) {
    const std::string longAddress = "http://x/" + std::string(kMaxAddressBytes, 'a');
    const std::string file =
        "<opml version=\"2.0\"><body>"
        "<outline text=\"script\" xmlUrl=\"javascript:alert(1)\"/>"
        "<outline text=\"secrets\" xmlUrl=\"file:///etc/passwd\"/>"
        "<outline text=\"zeros\" xmlUrl=\"FILE:///dev/zero\"/>"
        "<outline text=\"gopher\" xmlUrl=\"gopher://x/feed\"/>"
        "<outline text=\"long\" xmlUrl=\"" + longAddress + "\"/>"
        "<outline text=\"web\" xmlUrl=\"HTTPS://x/feed\"/>"
        "<outline text=\"ftp\" xmlUrl=\"ftp://x/feed.xml\"/>"
        "<outline text=\"piped\" xmlUrl=\"http://x/new evil|short-pipe\"/>"
        "</body></opml>";
    const OpmlRead read = ReadOpml(file);
    ASSERT_TRUE(read.ok) << read.error;
    ArticleList feeds;
    const OpmlImport counts = AddOpmlFeeds(read.feeds, feeds);
    EXPECT_EQ(counts.added, 3);
    // Refused addresses are reported apart from skipped ones: five of the eight outlines are
    // refused, three are added, and none is a duplicate or blank.
    EXPECT_EQ(counts.skipped, 0);
    // Refused addresses keep their order in the file and their spelling, capitals included. The
    // overlong one is cut to its first 200 bytes and an ellipsis.
    EXPECT_EQ(counts.refused,
              (std::vector<std::string>{"javascript:alert(1)", "file:///etc/passwd",
                                        "FILE:///dev/zero", "gopher://x/feed",
                                        longAddress.substr(0, 200) + "\u2026"}));
    // The scheme is matched without regard to case but stored as written. A blank and a bar in an
    // address are percent-encoded, unlike a bar in a name, which becomes a blank.
    EXPECT_EQ(Lines(feeds), (std::vector<std::string>{"HTTPS://x/feed|web", "ftp://x/feed.xml|ftp",
                                                       "http://x/new%20evil%7Cshort-pipe|piped"}));
}

}  // namespace
