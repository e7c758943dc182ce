// Item extraction: which items of a feed document become archived articles,
// with which fields, and the level-1 trace of the walk.
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/xml/xml.h>

#include "CoreTestSupport.h"
#include "Article.h"
#include "FeedParse.h"
#include "FeedServer.h"
#include "RssItems.h"

namespace {

// Parses body and merges it as the feed named feedName; the limit is off
// when negative.
int Merge(const std::string& body, const std::string& feedName, ArticleList& archive,
          int limit = -1, std::vector<std::string>* traces = nullptr) {
    wxXmlDocument doc;
    wxString error;
    // A function that returns a value cannot use ASSERT_TRUE, so a failed parse is recorded as a
    // test failure and the merge still runs on whatever root the document has.
    EXPECT_TRUE(ParseFeedDocument(body, doc, &error)) << error;
    ItemMergeHooks hooks;
    // The trace hook stays unset unless the caller wants the texts, so most cases run the merge
    // without one. The vector is captured by pointer and has to outlive the merge.
    if (traces) hooks.trace = [traces](const wxString& t) { traces->push_back(t.utf8_string()); };
    hooks.archiveLimit = [limit] { return limit; };
    return MergeItems(doc.GetRoot(), wxString::FromUTF8(feedName), archive, hooks);
}

// Joins all five fields of each article, so one comparison covers them all. Blanks count: an empty
// title from feed "f" shows as "(f) " before the separator, which gives two blanks in a row.
std::vector<std::string> Rows(const ArticleList& list) {
    std::vector<std::string> rows;
    for (const Article& a : list.Items())
        rows.push_back(std::string(a.link) + " | " + std::string(a.title) + " | " +
                       std::string(a.description) + " | " + std::string(a.creator) + " | " +
                       std::string(a.state));
    return rows;
}

// The channel's own title is "Feed", while the expected titles start with "(f)": the prefix comes
// from the feed name passed to Merge, not from the document. Prefixes such as dc: are not declared
// here, so these cases also rely on the parser accepting them undeclared.
std::string Items(const std::string& items) {
    return "<rss><channel><title>Feed</title>" + items + "</channel></rss>";
}

// The body is a whole document, usually built with Items, and rows leaves out the articles that
// were archived beforehand.
struct ItemCase {
    const char* what;
    std::vector<std::string> archived;  // links already archived, from feed "old", disabled
    std::string body;                   // merged as feed "f"
    std::vector<std::string> rows;      // the new articles, in order
};

class ItemExtraction : public testing::TestWithParam<ItemCase> {};

TEST_P(ItemExtraction, AddsTheExpectedArticles) {
    const ItemCase& c = GetParam();
    ArticleList archive;
    // The old articles differ from anything the merge adds in feed name, texts and state.
    for (const std::string& link : c.archived) archive.Append(link, "(old) x", "d", "c", "disabled");
    const int added = Merge(c.body, "f", archive);
    std::vector<std::string> rows = Rows(archive);
    // New articles are appended behind the old ones and no limit is set here, so dropping as many
    // rows as were archived leaves just the additions. A merge that inserted elsewhere would fail
    // the comparison.
    rows.erase(rows.begin(), rows.begin() + static_cast<long>(c.archived.size()));
    EXPECT_EQ(rows, c.rows);
    // The returned number counts articles added, not items found, so duplicates must not be in it.
    EXPECT_EQ(added, static_cast<int>(c.rows.size()));
}

// The RSS 2.0 and RSS 1.0 samples must give the same articles although their items stand in
// different places in the tree. Character references are resolved, while HTML markup in a
// description is kept.
const std::vector<std::string> kSampleRows = {
    "https://example.org/abs/1 | (f) Quantum spin liquids in a magnet | "
    "<p>We study <b>spin</b> liquids.</p> | A. Author, B. Author | enabled",
    "https://example.org/abs/2 | (f) Superconductivity & pressure | "
    "Caf\xC3\xA9 <i>results</i> | C. Writer | enabled"};

INSTANTIATE_TEST_SUITE_P(
    Documents, ItemExtraction,
    testing::Values(
        ItemCase{"RSS 2.0 items inside the channel", {},
                 ReadAll(QUILLANE_TEST_DATA "/feeds/rss2.xml"), kSampleRows},
        ItemCase{"RSS 1.0 items beside the channel", {},
                 ReadAll(QUILLANE_TEST_DATA "/feeds/rss1.xml"), kSampleRows},
        ItemCase{"missing children give placeholders and a second linkless item is a duplicate",
                 {},
                 Items("<item><title>T</title></item><item><title>U</title></item>"),
                 {"(no link) | (f) T | (no description) | (no dc:creator) | enabled"}},
        ItemCase{"empty children give empty texts",
                 {},
                 Items("<item><link>http://x/e</link><title></title><description/>"
                       "<dc:creator>  </dc:creator></item>"),
                 {"http://x/e | (f)  |  |  | enabled"}},
        ItemCase{"the creator is found only as dc:creator",
                 {},
                 Items("<item><link>http://x/c</link><author>A</author><creator>B</creator>"
                       "<x:creator>C</x:creator></item>"),
                 {"http://x/c | (f) (no title) | (no description) | (no dc:creator) | enabled"}},
        ItemCase{"trailing white space goes and a leading line break stays",
                 {},
                 Items("<item><link>http://x/w \n</link><title> T \t</title>"
                       "<description>\n  Text \n </description></item>"),
                 {"http://x/w | (f)  T | \n  Text | (no dc:creator) | enabled"}},
        ItemCase{"CDATA and entities arrive as plain text",
                 {},
                 Items("<item><link>http://x/h?a=1&amp;b=2</link><title><![CDATA[A <b>bold</b> "
                       "move]]></title><description>&lt;p&gt;x&lt;/p&gt;</description></item>"),
                 {"http://x/h?a=1&b=2 | (f) A <b>bold</b> move | <p>x</p> | (no dc:creator) | "
                  "enabled"}},
        ItemCase{"the first child of a name wins",
                 {},
                 Items("<item><link>http://x/1</link><link>http://x/2</link><title>A</title>"
                       "<title>B</title></item>"),
                 {"http://x/1 | (f) A | (no description) | (no dc:creator) | enabled"}},
        ItemCase{"an item inside an item is not found, an item deep elsewhere is",
                 {},
                 Items("<item><link>http://x/outer</link><item><link>http://x/inner</link>"
                       "</item></item><group><sub><item><link>http://x/deep</link></item></sub>"
                       "</group>"),
                 {"http://x/outer | (f) (no title) | (no description) | (no dc:creator) | "
                  "enabled",
                  "http://x/deep | (f) (no title) | (no description) | (no dc:creator) | "
                  "enabled"}},
        ItemCase{"Atom entries become articles beside the items",
                 {},
                 Items("<item><link>http://x/i</link></item><atom:entry xmlns:atom="
                       "\"http://www.w3.org/2005/Atom\"><atom:title>A</atom:title>"
                       "<atom:link href=\"http://x/a\"/></atom:entry>"),
                 {"http://x/i | (f) (no title) | (no description) | (no dc:creator) | enabled",
                  "http://x/a | (f) A | (no description) | (no dc:creator) | enabled"}},
        ItemCase{"an entry outside the Atom namespace is no article",
                 {},
                 "<feed><entry><title>A</title><link href=\"http://x/a\"/></entry></feed>",
                 {}},
        ItemCase{"the second item with a link seen in the same document is skipped",
                 {},
                 Items("<item><link>http://x/d</link><title>first</title></item>"
                       "<item><link>http://x/d</link><title>second</title></item>"),
                 {"http://x/d | (f) first | (no description) | (no dc:creator) | enabled"}},
        ItemCase{"a link archived from another feed, even disabled, is not added again",
                 {"http://x/known"},
                 Items("<item><link>http://x/known</link><title>changed</title></item>"
                       "<item><link>http://x/new</link><title>N</title></item>"),
                 {"http://x/new | (f) N | (no description) | (no dc:creator) | enabled"}},
        ItemCase{"separators in a link are stored as the archive file writes them",
                 {"http://x/a b"},
                 Items("<item><link>http://x/a|b</link></item>"
                       "<item><link>http://x/c&#10;d&#13;e|</link></item>"),
                 {"http://x/c d e | (f) (no title) | (no description) | (no dc:creator) | "
                  "enabled"}},
        ItemCase{"a pretty-printed link loses its blanks at both ends",
                 {},
                 Items("<item>\n\t<link>\n\t\thttp://x/pretty\n\t</link>\n\t<title>P</title>\n"
                       "</item>"),
                 {"http://x/pretty | (f) P | (no description) | (no dc:creator) | enabled"}},
        ItemCase{"an item archived with its leading blanks is not added again",
                 {" \t\thttp://x/old"},
                 Items("<item><link>\n\t\thttp://x/old\n\t</link></item>"
                       "<item><link> http://x/new</link></item>"),
                 {"http://x/new | (f) (no title) | (no description) | (no dc:creator) | "
                  "enabled"}},
        ItemCase{"no items at all adds nothing",
                 {},
                 "<rss><channel><title>T</title><!-- nothing --></channel></rss>",
                 {}}),
    CaseName<ItemCase>);

TEST(ItemMerge, LinksWithSeparatorsAreRecognisedAfterTheArchiveIsSavedAndLoaded) {
    const std::string body = Items("<item><link>http://x/p|q&#10;r</link><title>T</title></item>");
    const std::string dir = MakeTempDir();
    const std::string file = dir + "/master.txt";
    ArticleList archive;
    EXPECT_EQ(Merge(body, "f", archive), 1);
    ASSERT_TRUE(archive.Save(file));
    ArticleList reloaded;
    reloaded.Load(file);
    // The result of Load is not looked at; the count shows that the one record came back whole and
    // was not split at the bar or the line break of its link.
    ASSERT_EQ(reloaded.GetCount(), 1);
    // The reloaded list tests the link as read from the file, and the next line tests the one
    // still in memory. Both must recognise the item.
    EXPECT_EQ(Merge(body, "f", reloaded), 0);
    EXPECT_EQ(Merge(body, "f", archive), 0);
    RemoveTree(dir);
}

TEST(ItemMerge, TheLimitIsAppliedAfterEachAddition) {
    std::string items;
    for (int i = 1; i <= 150; ++i)
        items += "<item><link>http://x/" + std::to_string(i) + "</link></item>";
    ArticleList archive;
    archive.Append("http://x/old", "(old) o", "d", "c", "enabled");
    // The result is 150 although only 100 articles remain, because trimming does not reduce the
    // number of additions.
    EXPECT_EQ(Merge(Items(items), "f", archive, 100), 150);
    ASSERT_EQ(archive.GetCount(), 100);
    // With the old article there are 151 in all, so the 51 at the front go: the old one and links
    // 1 to 50. Link 51 is then first and link 150 last.
    EXPECT_EQ(archive[0].link, "http://x/51");
    EXPECT_EQ(archive[99].link, "http://x/150");
    // An item whose article was trimmed away is new again at the next fetch.
    EXPECT_EQ(Merge(Items("<item><link>http://x/1</link></item>"), "f", archive, 100), 1);
    // The returning item goes to the end like any new one, which makes 101 articles, and link 51
    // is trimmed from the front to get back to 100.
    EXPECT_EQ(archive[99].link, "http://x/1");
    EXPECT_EQ(archive[0].link, "http://x/52");
}

TEST(ItemMerge, WithoutTheLimitNothingIsTrimmed) {
    std::string items;
    for (int i = 1; i <= 150; ++i)
        items += "<item><link>http://x/" + std::to_string(i) + "</link></item>";
    ArticleList archive;
    // A limit of -1 must mean no limit. Taken as a number, it would leave the archive empty or cut
    // short.
    EXPECT_EQ(Merge(Items(items), "f", archive, -1), 150);
    EXPECT_EQ(archive.GetCount(), 150);
}

TEST(ItemMerge, TracesEveryNodeVisitedAndEveryItem) {
    std::vector<std::string> traces;
    ArticleList archive;
    // The body has no white space between its elements, so the only text node outside the item is
    // the one in the channel's title. The blank after "T" checks that the trace shows the trimmed
    // title.
    Merge("<rss><channel><title>C</title><!--c--><item><title>T </title><link>L</link>"
          "<x>inside</x></item></channel></rss>",
          "My feed", archive, -1, &traces);
    const std::string loop = "Recursively looping over all the nodes, looking for <item>'s...";
    // The loop message comes once for each level the walk enters, and not again for the siblings
    // on it. Text and comment nodes have no children, so no loop message follows them. After the
    // title's text the walk is back among the channel's children, where it meets the comment. The
    // item is reported with its fields but not entered, so neither <x> nor the item's other
    // children appear as visited nodes. The title in the trace is without the feed's name.
    const std::vector<std::string> expected = {
        loop,
        "Looking into node 'rss'...",
        loop,
        "Looking into node 'channel'...",
        loop,
        "Looking into node 'title'...",
        loop,
        "Looking into node 'text'...",
        "Looking into node 'comment'...",
        "Found an <item> in 'My feed'.",
        "node 'item':\ntitle = T\ndescription = (no description)\nlink = L\n"
        "creator = (no dc:creator)\n"};
    EXPECT_EQ(traces, expected);
}

// A null root returns 0 before the first loop message, so the trace stays empty as well as the
// archive.
TEST(ItemMerge, ANullNodeDoesNothing) {
    std::vector<std::string> traces;
    ArticleList archive;
    ItemMergeHooks hooks;
    hooks.trace = [&](const wxString& t) { traces.push_back(t.utf8_string()); };
    EXPECT_EQ(MergeItems(nullptr, wxT("f"), archive, hooks), 0);
    EXPECT_TRUE(traces.empty());
}

TEST(ItemMerge, ChildTextReportsAMissingChildByName) {
    // The node stands alone, without parent or children, so the placeholder can come only from the
    // name asked for: "dc:creator" gives "(no dc:creator)", the text the merged articles show too.
    wxXmlNode item(wxXML_ELEMENT_NODE, wxT("item"));
    EXPECT_EQ(ItemChildText(&item, wxT("dc:creator")), wxT("(no dc:creator)"));
}

}  // namespace
