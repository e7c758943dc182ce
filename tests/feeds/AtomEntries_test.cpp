// Atom entries: a document shaped like the feeds blogs and preprint servers
// publish, the rules for links, texts and authors case by case, and the
// resolution of relative addresses.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/xml/xml.h>

#include "AtomEntries.h"
#include "CoreTestSupport.h"
#include "FeedParse.h"
#include "FeedItems.h"

namespace {

// Keys of items without an address are checked on their own; here they only
// show as keys.
std::string LinkOrKey(std::string_view link) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Expected rows can then say "(key)" without repeating a generated key.
    return link.rfind("urn:quillane:item:", 0) == 0 ? "(key)" : std::string(link);
}

// The articles a document gives when merged into an empty archive as feed "f".
std::vector<std::string> Rows(const std::string& body, const std::string& address,
                              std::vector<std::string>* trace = nullptr) {
    // The trace is switched on only when the caller passes a place for it. Both addresses are the
    // same here, as for a feed that was read from the address it is listed under.
    ItemWalkOptions options;
    options.trace = trace != nullptr;
    options.documentAddress = address;
    options.feedAddress = address;
    FeedDocument read = ReadFeedItems(body, "", "f", options);
    // EXPECT is used because gtest's ASSERT works only in functions that return void. A document
    // that does not parse is reported, and the rows are still built from whatever was found.
    EXPECT_TRUE(read.parsed) << read.error;
    FeedItems& found = read.found;
    if (trace)
        for (const std::string& line : found.trace) trace->push_back(line);
    // The archive is new on each call, so articles of one case cannot merge with those of another.
    ArticleList archive;
    MergeFeedItems(found.items, archive, nullptr);
    std::vector<std::string> rows;
    // One article becomes "link | title | description | creator". Missing fields show as the texts
    // that stand in for them, such as "(no description)", so a field that is lost shows up in the
    // comparison.
    for (const Article& a : archive.Items())
        rows.push_back(LinkOrKey(a.link) + " | " + std::string(a.title) + " | " +
                       std::string(a.description) + " | " + std::string(a.creator));
    return rows;
}

// Wraps entries in a feed with the Atom namespace as default, a title, and neither an author nor
// an xml:base. Cases about those two, or about prefixes, write out their own root element.
std::string Feed(const std::string& inside) {
    return "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>F</title>" + inside + "</feed>";
}

TEST(AtomDocument, EveryEntryOfARealWorldFeedArrivesAsAnArticle) {
    // Adjacent literals join, so only the commas between them separate the four rows. The second
    // row shows two authors joined into one creator, and the third keeps the blanks at the start
    // of its text.
    const std::vector<std::string> expected = {
        "https://blog.example.org/physics/2024/05/spin-liquids.html | (f) Quantum <em>spin</em> "
        "liquids | Frustrated magnets & their ground states. | Ada Feedwriter",
        "https://mirror.example.net/archive/magnons?page=2#top | (f) Magnon <b>transport</b> "
        "&amp; heat | <p>Measured at <i>low</i> T<br/>and high field.</p> | Bo Guest, Cy Second",
        "(key) | (f) Seminar announcement |    Next week in room 2. | Ada Feedwriter",
        "https://blog.example.org/files/talk.pdf | (f) Slides of the talk | (no description) | "
        "Ada Feedwriter"};
    EXPECT_EQ(Rows(ReadAll(QUILLANE_TEST_DATA "/feeds/atom.xml"),
                   "https://feeds.example.org/blog.atom"),
              expected);
}

struct EntryCase {
    const char* what;
    std::string body;
    std::string row;  // the one article expected
};

class AtomEntry : public testing::TestWithParam<EntryCase> {};

TEST_P(AtomEntry, GivesTheExpectedArticle) {
    EXPECT_EQ(Rows(GetParam().body, "https://example.org/feeds/main.atom"),
              std::vector<std::string>{GetParam().row});
}

INSTANTIATE_TEST_SUITE_P(
    Entries, AtomEntry,
    testing::Values(
        EntryCase{"the alternate link wins over links listed before it",
                  Feed("<entry><title>T</title><link rel=\"self\" href=\"http://x/self\"/>"
                       "<link rel=\"alternate\" href=\"http://x/alt\"/></entry>"),
                  "http://x/alt | (f) T | (no description) | (no dc:creator)"},
        EntryCase{"a link without rel is the alternate one",
                  Feed("<entry><link rel=\"edit\" href=\"http://x/edit\"/>"
                       "<link href=\"http://x/plain\"/></entry>"),
                  "http://x/plain | (f) (no title) | (no description) | (no dc:creator)"},
        EntryCase{"without an alternate link the first link counts",
                  Feed("<entry><link rel=\"enclosure\" href=\"http://x/a.mp3\"/>"
                       "<link rel=\"related\" href=\"http://x/r\"/></entry>"),
                  "http://x/a.mp3 | (f) (no title) | (no description) | (no dc:creator)"},
        EntryCase{"a relative link resolves against the document's address",
                  Feed("<entry><link href=\"../posts/1.html\"/></entry>"),
                  "https://example.org/posts/1.html | (f) (no title) | (no description) | "
                  "(no dc:creator)"},
        EntryCase{"xml:base on the feed, the entry and the link stack up",
                  "<feed xmlns=\"http://www.w3.org/2005/Atom\" xml:base=\"http://a.example/x/\">"
                  "<entry xml:base=\"y/\"><link xml:base=\"z/\" href=\"p?q=1\"/></entry></feed>",
                  "http://a.example/x/y/z/p?q=1 | (f) (no title) | (no description) | "
                  "(no dc:creator)"},
        EntryCase{"a fragment-only link keeps the base's path",
                  Feed("<entry><link href=\"#part2\"/></entry>"),
                  "https://example.org/feeds/main.atom#part2 | (f) (no title) | "
                  "(no description) | (no dc:creator)"},
        EntryCase{"the summary wins over the content",
                  Feed("<entry><content>C</content><summary>S</summary></entry>"),
                  "(key) | (f) (no title) | S | (no dc:creator)"},
        EntryCase{"the content stands in for a missing summary",
                  Feed("<entry><content type=\"html\">&lt;p&gt;C&lt;/p&gt;</content></entry>"),
                  "(key) | (f) (no title) | <p>C</p> | (no dc:creator)"},
        EntryCase{"an xhtml title without its div keeps all its markup",
                  Feed("<entry><title type=\"xhtml\">A <i xmlns=\"http://www.w3.org/1999/xhtml\" "
                       "class=\"q&quot;\">b</i></title></entry>"),
                  "(key) | (f) A <i class=\"q&quot;\">b</i> | (no description) | "
                  "(no dc:creator)"},
        EntryCase{"a text title with CDATA and a trailing blank",
                  Feed("<entry><title>a <![CDATA[<b>]]> c  </title></entry>"),
                  "(key) | (f) a <b> c | (no description) | (no dc:creator)"},
        EntryCase{"the entry's author wins over the feed's",
                  "<feed xmlns=\"http://www.w3.org/2005/Atom\"><author><name>Feed</name></author>"
                  "<entry><author><name>Own</name></author></entry></feed>",
                  "(key) | (f) (no title) | (no description) | Own"},
        EntryCase{"an author without a name does not count",
                  "<feed xmlns=\"http://www.w3.org/2005/Atom\"><author><name>Feed</name></author>"
                  "<entry><author><email>a@b</email></author></entry></feed>",
                  "(key) | (f) (no title) | (no description) | Feed"},
        EntryCase{"any prefix may stand for the Atom namespace",
                  "<a:feed xmlns:a=\"http://www.w3.org/2005/Atom\"><a:entry><a:title>P</a:title>"
                  "<a:link href=\"http://x/p\"/></a:entry></a:feed>",
                  "http://x/p | (f) P | (no description) | (no dc:creator)"},
        EntryCase{"children in another namespace are not the entry's fields",
                  Feed("<entry xmlns:o=\"urn:other\"><o:title>No</o:title><title>Yes</title>"
                       "<o:link href=\"http://x/no\"/></entry>"),
                  "(key) | (f) Yes | (no description) | (no dc:creator)"},
        EntryCase{"an entry nested in an entry is not looked at",
                  Feed("<entry><title>Out</title><entry><title>In</title></entry></entry>"),
                  "(key) | (f) Out | (no description) | (no dc:creator)"}),
    CaseName<EntryCase>);

TEST(AtomDocument, TheTraceShowsEntriesLikeItems) {
    std::vector<std::string> trace;
    // The link is absolute, so the empty document address plays no part. The rows returned are
    // dropped, as this call is made for the trace.
    Rows(Feed("<entry><title>T</title><link href=\"http://x/t\"/></entry>"), "", &trace);
    const std::string loop = "Recursively looping over all the nodes, looking for <item>'s...";
    // The order is part of the check. The loop line comes once before the children of each node
    // that is walked: the document's, then the feed's, then those of the title that Feed adds,
    // whose text is a node of its own. The text has no children and so no loop line follows it.
    // The entry is reported as a whole, without lines for its title and link.
    const std::vector<std::string> expected = {
        loop,
        "Looking into node 'feed'...",
        loop,
        "Looking into node 'title'...",
        loop,
        "Looking into node 'text'...",
        "Found an <entry> in 'f'.",
        "node 'entry':\ntitle = T\ndescription = (no description)\nlink = http://x/t\n"
        "creator = (no dc:creator)\n"};
    EXPECT_EQ(trace, expected);
}

// One base and reference with the address they must give; an empty base stands for a document
// whose address is not known.
struct ResolveCase {
    std::string base;
    std::string reference;
    std::string resolved;
};

TEST(ResolveAddress, FollowsTheBrowsersRules) {
    // A query alone keeps the path but replaces the old query and drops the fragment: ".../d?x#y"
    // with "?q" gives ".../d?q". An empty reference gives the base without its fragment. A full
    // address is passed through with its capitals. An empty base, or one such as "tag:" that has
    // no path to resolve against, returns the reference unchanged.
    const ResolveCase cases[] = {
        {"http://a.example/b/c/d", "e", "http://a.example/b/c/e"},
        {"http://a.example/b/c/d", "../e", "http://a.example/b/e"},
        {"http://a.example/b/c/d", "/e", "http://a.example/e"},
        {"http://a.example/b/c/d", "//other.example/e", "http://other.example/e"},
        {"http://a.example/b/c/d?x#y", "?q", "http://a.example/b/c/d?q"},
        {"http://a.example/b/c/d#y", "#z", "http://a.example/b/c/d#z"},
        {"http://a.example/b/c/d#y", "", "http://a.example/b/c/d"},
        {"http://a.example/b", "HTTPS://Other.example/X", "HTTPS://Other.example/X"},
        {"", "relative/only", "relative/only"},
        {"tag:example.org,2024:feed", "e", "e"},
    };
    for (const ResolveCase& c : cases)
        EXPECT_EQ(ResolveAddress(c.base, c.reference), c.resolved) << c.base << " + " << c.reference;
}

}  // namespace
