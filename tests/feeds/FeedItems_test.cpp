// Item extraction: which items of a feed document become archived articles,
// with which fields, and the level-1 trace of the walk.
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <algorithm>
#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <wx/xml/xml.h>

#include "CoreTestSupport.h"
#include "Article.h"
#include "FeedParse.h"
#include "FeedServer.h"
#include "FeedItems.h"
#include "ItemWalk.h"

namespace {

// Parses body and merges it as the feed named feedName; the limit is off
// when negative.
int Merge(const std::string& body, const std::string& feedName, ArticleList& archive,
          int limit = -1, std::vector<std::string>* traces = nullptr) {
    // Shared by the archive tests: reads the body, then merges what was found, so one call covers
    // both halves of a fetch without any network.
    ItemWalkOptions options;
    options.trace = traces != nullptr;
    // An item without a link is archived under a key made from this address and the item's own
    // identity. The address is the same in every call, so merging one body twice gives its
    // linkless items the same keys whatever feedName says.
    options.feedAddress = "http://127.0.0.1/feed";
    FeedDocument read = ReadFeedItems(body, "", feedName, options);
    // EXPECT rather than ASSERT, because googletest's fatal assertions can only stand in a
    // function returning void. After a failure the merge still runs, on whatever items the reading
    // gave.
    EXPECT_TRUE(read.parsed) << read.error;
    if (traces) *traces = read.found.trace;
    // The limit travels as a function, and the result counts additions, not growth: with limit
    // 100, an archive of 1 that takes 150 new items gives 150 and ends at 100 records.
    return MergeFeedItems(read.found.items, archive, [limit] { return limit; });
}

// One line per article, its fields joined by " | ". Keys are shortened to "(key)" since these
// cases only ask that an item without a link got one; ItemLinks checks the exact keys. The texts
// are copied out because a record only views its list's bytes.
std::vector<std::string> Rows(const ArticleList& list) {
    std::vector<std::string> rows;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test that never scans the rest of the link.
    for (const Article& a : list.Items())
        rows.push_back((std::string_view(a.link).rfind("urn:quillane:item:", 0) == 0
                            ? std::string("(key)")
                            : std::string(a.link)) + " | " + std::string(a.title) + " | " +
                       std::string(a.description) + " | " + std::string(a.creator) + " | " +
                       std::string(a.state));
    return rows;
}

// The channel title "Feed" appears in no expected row: articles are tagged with the name the
// caller passes, as in "(f) T", not with the title in the document.
std::string Items(const std::string& items) {
    return "<rss><channel><title>Feed</title>" + items + "</channel></rss>";
}

struct ItemCase {
    const char* what;
    std::vector<std::string> archived;  // links already archived, from feed "old", disabled
    std::string body;                   // merged as feed "f"
    std::vector<std::string> rows;      // the new articles, in order
};

// Holds no state of its own: each test builds a fresh archive, so the cases can run in any order
// and a new one needs only a new entry in the table below.
class ItemExtraction : public testing::TestWithParam<ItemCase> {};

TEST_P(ItemExtraction, AddsTheExpectedArticles) {
    const ItemCase& c = GetParam();
    ArticleList archive;
    // The earlier articles differ from the merged items in title, description, creator and state.
    // A skipped item can therefore only have been recognised by its link.
    for (const std::string& link : c.archived) archive.Append(link, "(old) x", "d", "c", "disabled");
    const int added = Merge(c.body, "f", archive);
    std::vector<std::string> rows = Rows(archive);
    // Drops the articles archived beforehand. This relies on new ones going to the end of the list
    // and on Merge running without a limit: trimming would take records from the front, and this
    // would then cut off new rows.
    rows.erase(rows.begin(), rows.begin() + static_cast<long>(c.archived.size()));
    EXPECT_EQ(rows, c.rows);
    // The returned count must agree with the rows: an item skipped as a duplicate is not counted.
    EXPECT_EQ(added, static_cast<int>(c.rows.size()));
}

// One list serves both sample documents, so RSS 2.0 and RSS 1.0 have to yield identical articles
// although their items sit in different places. The bytes C3 A9 are the UTF-8 form of an e with an
// acute accent.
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
        ItemCase{"missing children give placeholders and two items without links both arrive",
                 {},
                 Items("<item><title>T</title></item><item><title>U</title></item>"),
                 {"(key) | (f) T | (no description) | (no dc:creator) | enabled",
                  "(key) | (f) U | (no description) | (no dc:creator) | enabled"}},
        ItemCase{"empty children give empty texts",
                 {},
                 Items("<item><link>http://x/e</link><title></title><description/>"
                       "<dc:creator>  </dc:creator></item>"),
                 {"http://x/e | (f)  |  |  | enabled"}},
        ItemCase{"the creator is found as dc:creator, not under another prefix",
                 {},
                 Items("<item><link>http://x/c</link><creator>B</creator>"
                       "<x:creator>C</x:creator></item>"),
                 {"http://x/c | (f) (no title) | (no description) | (no dc:creator) | enabled"}},
        ItemCase{"dc:creator wins over author",
                 {},
                 Items("<item><link>http://x/c</link><author>a@x.org (A)</author>"
                       "<dc:creator>D</dc:creator></item>"),
                 {"http://x/c | (f) (no title) | (no description) | D | enabled"}},
        ItemCase{"an RSS author gives the name in its brackets, else the address",
                 {},
                 Items("<item><link>http://x/1</link><author>ed@x.org (Ed Example)</author></item>"
                       "<item><link>http://x/2</link><author>ed@x.org</author></item>"),
                 {"http://x/1 | (f) (no title) | (no description) | Ed Example | enabled",
                  "http://x/2 | (f) (no title) | (no description) | ed@x.org | enabled"}},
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
    // Fatal, since the zero expected next would mean nothing if the load had brought back a
    // different number of records.
    ASSERT_EQ(reloaded.GetCount(), 1);
    EXPECT_EQ(Merge(body, "f", reloaded), 0);
    // The list that never went through the file must recognise the item as well, so the stored
    // form is settled when the article is added and not only on saving.
    EXPECT_EQ(Merge(body, "f", archive), 0);
    RemoveTree(dir);
}

// The archive starts with 1 article and takes 150, which makes 151 in all. Keeping 100 drops the
// 51 at the front, the old one and items 1 to 50, so the list runs from item 51 to item 150.
TEST(ItemMerge, TheLimitIsAppliedAfterEachAddition) {
    std::string items;
    for (int i = 1; i <= 150; ++i)
        items += "<item><link>http://x/" + std::to_string(i) + "</link></item>";
    ArticleList archive;
    archive.Append("http://x/old", "(old) o", "d", "c", "enabled");
    EXPECT_EQ(Merge(Items(items), "f", archive, 100), 150);
    // Fatal, because the indexes 0 and 99 below are valid only when the list holds exactly 100
    // records.
    ASSERT_EQ(archive.GetCount(), 100);
    EXPECT_EQ(archive[0].link, "http://x/51");
    EXPECT_EQ(archive[99].link, "http://x/150");
    // An item whose article was trimmed away is new again at the next fetch.
    EXPECT_EQ(Merge(Items("<item><link>http://x/1</link></item>"), "f", archive, 100), 1);
    // Item 1 returns at the end as the newest article, and the room for it comes from item 51,
    // until then the oldest.
    EXPECT_EQ(archive[99].link, "http://x/1");
    EXPECT_EQ(archive[0].link, "http://x/52");
}

// The same 150 items as above with a negative limit: none is dropped, however long the list grows.
TEST(ItemMerge, WithoutTheLimitNothingIsTrimmed) {
    std::string items;
    for (int i = 1; i <= 150; ++i)
        items += "<item><link>http://x/" + std::to_string(i) + "</link></item>";
    ArticleList archive;
    EXPECT_EQ(Merge(Items(items), "f", archive, -1), 150);
    EXPECT_EQ(archive.GetCount(), 150);
}

// The looping line is written once for each list of siblings the walk enters, so a node without
// children, such as a text or a comment, gets only its own line. The walk does not descend into an
// item: neither its title nor its <x> child is listed. The item's own entry shows the trimmed
// title "T" without the feed's tag, and placeholders for the children it lacks.
TEST(ItemMerge, TracesEveryNodeVisitedAndEveryItem) {
    std::vector<std::string> traces;
    ArticleList archive;
    Merge("<rss><channel><title>C</title><!--c--><item><title>T </title><link>L</link>"
          "<x>inside</x></item></channel></rss>",
          "My feed", archive, -1, &traces);
    const std::string loop = "Recursively looping over all the nodes, looking for <item>'s...";
    // The order is part of the check: a node's children come before its next sibling, so the
    // channel title's text is listed ahead of the comment that follows the title.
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

// The links a document's items are archived under, read as the fetcher reads
// a feed listed as kFeedAddress that arrived from kDocumentAddress.
const char kFeedAddress[] = "http://news.example.org/feed";
const char kDocumentAddress[] = "https://news.example.org/feeds/main.xml";

// Returns the links as read, before any archive can skip or rewrite one. Changing feedAddress
// leaves the document's address alone, so relative links resolve as before and only the keys of
// items without an address change.
std::vector<std::string> LinksOf(const std::string& body, const char* feedAddress = kFeedAddress) {
    ItemWalkOptions options;
    options.documentAddress = kDocumentAddress;
    options.feedAddress = feedAddress;
    const FeedDocument read = ReadFeedItems(body, "", "f", options);
    EXPECT_TRUE(read.parsed) << read.error;
    std::vector<std::string> links;
    for (const FeedItem& item : read.found.items) links.push_back(item.link);
    return links;
}

// The identity starts with a word for its source: "guid" and the guid, or "text" with the title
// and description, each on a line of its own. The title goes in without the feed's tag. The result
// fits only documents read with the default feedAddress.
std::string Key(const std::string& identity) { return ItemKey(kFeedAddress, identity); }

struct LinkCase {
    const char* what;
    std::string body;
    std::vector<std::string> links;
};

class ItemLinks : public testing::TestWithParam<LinkCase> {};

// Comparing whole vectors also checks that there is one link per item, in document order.
TEST_P(ItemLinks, AreTheItemsAddresses) { EXPECT_EQ(LinksOf(GetParam().body), GetParam().links); }

INSTANTIATE_TEST_SUITE_P(
    Documents, ItemLinks,
    testing::Values(
        LinkCase{"a permalink guid stands in for a missing link",
                 Items("<item><guid>https://j.example/1</guid></item>"
                       "<item><guid isPermaLink=\"true\">https://j.example/2</guid></item>"),
                 {"https://j.example/1", "https://j.example/2"}},
        LinkCase{"a guid that is no permalink counts when it is a web address",
                 Items("<item><guid isPermaLink=\"false\">http://j.example/3</guid></item>"),
                 {"http://j.example/3"}},
        LinkCase{"a link wins over guid and enclosure",
                 Items("<item><link>http://l.example/</link><guid>http://g.example/</guid>"
                       "<enclosure url=\"http://e.example/a.mp3\"/></item>"),
                 {"http://l.example/"}},
        LinkCase{"an enclosure stands in when there is no link or address guid",
                 Items("<item><guid isPermaLink=\"false\">ep-7</guid>"
                       "<enclosure url=\"http://e.example/7.mp3\" type=\"audio/mpeg\"/></item>"),
                 {"http://e.example/7.mp3"}},
        LinkCase{"relative links resolve against the document's address",
                 Items("<item><link>/news/1.html</link></item><item><link>2.html</link></item>"
                       "<item><guid>../p/3</guid></item>"),
                 {"https://news.example.org/news/1.html", "https://news.example.org/feeds/2.html",
                  "https://news.example.org/p/3"}},
        LinkCase{"xml:base on the channel and the item count, innermost last",
                 "<rss><channel xml:base=\"http://base.example/dir/\"><item><link>a.html</link>"
                 "</item><item xml:base=\"sub/\"><link>b.html</link></item></channel></rss>",
                 {"http://base.example/dir/a.html", "http://base.example/dir/sub/b.html"}},
        LinkCase{"an Atom entry without a link is known by an id that is a web address",
                 "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><id>https://a.example/e1"
                 "</id></entry><entry><id>tag:a.example,2024:2</id></entry></feed>",
                 {"https://a.example/e1", Key("guid\ntag:a.example,2024:2")}},
        LinkCase{"items without any address get keys from guid, else title and description",
                 Items("<item><guid isPermaLink=\"false\">ep-1</guid></item>"
                       "<item><title>T</title><description>D</description></item>"),
                 {Key("guid\nep-1"), Key("text\nT\nD")}}),
    CaseName<LinkCase>);

// The archive knows an article by its link alone, so keys must meet two demands. Two items sharing
// a key would lose one of them, and a key that changed between readings would add the same item
// again at every fetch.
TEST(ItemKeys, SameItemSameKeyOtherItemOrFeedOtherKey) {
    // Two items are told apart by guid and two by title only, so both sources of a key are
    // covered.
    const std::string two = Items("<item><guid isPermaLink=\"false\">a</guid></item>"
                                  "<item><guid isPermaLink=\"false\">b</guid></item>"
                                  "<item><title>x</title></item><item><title>y</title></item>");
    const std::vector<std::string> first = LinksOf(two);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), 4u);
    // Reading the same document again must give the same keys in the same order, so nothing that
    // varies from one reading to the next may enter them.
    EXPECT_EQ(LinksOf(two), first);
    // The very same items under another feed address must share no key with the first feed: a guid
    // such as "a" is unique only within its own feed.
    for (const std::string& link : LinksOf(two, "http://other.example/feed"))
        EXPECT_EQ(std::find(first.begin(), first.end(), link), first.end()) << link;
    // What the archive file stores: no separator, no blank.
    for (const std::string& link : first) EXPECT_EQ(link.find_first_of("| \n"), std::string::npos);
}

// Both feeds carry the same ten guids and the same name "f", so only the address separates them.
// The expected 20 is 10 items for each of 2 feeds: keys without the address would leave 10, and
// keys that changed on the second pass would give 40.
TEST(ItemKeys, LinklessItemsOfTwoFeedsAllArriveOnceEach) {
    ArticleList archive;
    std::string items;
    for (int i = 0; i < 10; ++i)
        items += "<item><title>Episode " + std::to_string(i) + "</title><guid isPermaLink=\"false\">"
                 "id-" + std::to_string(i) + "</guid></item>";
    for (const char* feed : {"http://a.example/feed", "http://b.example/feed"})
        for (int pass = 0; pass < 2; ++pass) {
            ItemWalkOptions options;
            options.feedAddress = feed;
            FeedDocument read = ReadFeedItems(Items(items), "", "f", options);
            // With nullptr in place of the limit function nothing is trimmed, so the final count
            // reflects only which items were recognised.
            MergeFeedItems(read.found.items, archive, nullptr);
        }
    EXPECT_EQ(archive.GetCount(), 20);
}

// The item member holds only what follows the link inside one <item>; the test supplies the rest
// of the document.
struct TextCase {
    const char* what;
    std::string item;
    std::string title;        // without the feed's tag
    std::string description;
};

class ItemTexts : public testing::TestWithParam<TextCase> {};

TEST_P(ItemTexts, KeepEveryPieceOfText) {
    const FeedDocument read =
        ReadFeedItems(Items("<item><link>http://x/</link>" + GetParam().item + "</item>"), "", "f",
                      ItemWalkOptions());
    ASSERT_TRUE(read.parsed) << read.error;
    // Fatal, because the lines below read the first item and would go out of bounds on an empty
    // list.
    ASSERT_EQ(read.found.items.size(), 1u);
    EXPECT_EQ(read.found.items[0].title, "(f) " + GetParam().title);
    EXPECT_EQ(read.found.items[0].description, GetParam().description);
}

// The title's text "Part A " and the CDATA "& Part B" are two nodes that must be joined. Titles
// drop tags and keep the words; descriptions keep the tags. When a description holds real elements
// its text stays escaped, so "&amp;" remains, because the result is markup again. A description
// that is only escaped text, as in the "&lt;p&gt;" case of ItemExtraction, is decoded once
// instead.
INSTANTIATE_TEST_SUITE_P(
    Documents, ItemTexts,
    testing::Values(
        TextCase{"a title of text and CDATA keeps both",
                 "<title>Part A <![CDATA[& Part B]]></title>", "Part A & Part B",
                 "(no description)"},
        TextCase{"markup in a title keeps its text",
                 "<title>A <b>bold</b> move</title>", "A bold move", "(no description)"},
        TextCase{"markup in a description stays markup",
                 "<title>T</title><description><p>Hello <b>world</b> &amp; all</p></description>",
                 "T", "<p>Hello <b>world</b> &amp; all</p>"}),
    CaseName<TextCase>);

// Here body is a whole document, not the inside of an item, because one case has to put a DOCTYPE
// in front of the root element.
struct LenientCase {
    const char* what;
    std::string body;
    std::string title;        // without the feed's tag
    std::string description;
};

class LenientDocuments : public testing::TestWithParam<LenientCase> {};

// The reading must count as parsed even where the body is not well-formed XML, and must still find
// exactly one item.
TEST_P(LenientDocuments, AreReadAsBrowsersReadThem) {
    const FeedDocument read = ReadFeedItems(GetParam().body, "", "f", ItemWalkOptions());
    ASSERT_TRUE(read.parsed) << read.error;
    ASSERT_EQ(read.found.items.size(), 1u);
    EXPECT_EQ(read.found.items[0].title, "(f) " + GetParam().title);
    EXPECT_EQ(read.found.items[0].description, GetParam().description);
}

std::string Item(const std::string& inside) {
    return Items("<item><link>http://x/</link>" + inside + "</item>");
}

// Entities are decoded once: "x&amp;nbsp;" becomes the text "x&nbsp;", not a no-break space. A
// declaration in the document wins for its own name only, so nbsp gives "NB" while the undeclared
// eacute is still its character. Unknown names and the text of CDATA sections stay as written. The
// first expected title is split into two literals because "b" is a hexadecimal digit, and "\xA0b"
// would be read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Documents, LenientDocuments,
    testing::Values(
        LenientCase{"undeclared HTML entities are their characters",
                    Item("<title>a&nbsp;b&eacute;&mdash;&hellip;</title><description>"
                         "x&amp;nbsp;&rsquo;</description>"),
                    "a\xC2\xA0" "b\xC3\xA9\xE2\x80\x94\xE2\x80\xA6", "x&nbsp;\xE2\x80\x99"},
        LenientCase{"a stray ampersand is an ampersand",
                    Item("<title>R&D & more</title><description>a &unknownname; b</description>"),
                    "R&D & more", "a &unknownname; b"},
        LenientCase{"an entity inside CDATA stays as written",
                    Item("<title><![CDATA[&nbsp;]]>&nbsp;</title>"), "&nbsp;\xC2\xA0",
                    "(no description)"},
        LenientCase{"an entity the document declares keeps its own text",
                    "<!DOCTYPE rss [<!ENTITY nbsp \"NB\">]>" + Item("<title>&nbsp;&eacute;</title>"),
                    "NB\xC3\xA9", "(no description)"},
        LenientCase{"unclosed HTML in a description keeps its markup as text",
                    Item("<title>T&nbsp;</title><description>one<br>two &amp; <b>three</description>"),
                    "T\xC2\xA0", "one<br>two &amp; <b>three"},
        LenientCase{"unclosed HTML in a title keeps its text",
                    Item("<title>A <b>bold</br> move</title>"), "A bold move", "(no description)"}),
    CaseName<LenientCase>);

TEST(LenientDocuments, ARefusedDocumentGivesTheFirstReadingsReason) {
    const FeedDocument read =
        ReadFeedItems("<rss>\n<channel><item></channel></rss>", "", "f", ItemWalkOptions());
    EXPECT_FALSE(read.parsed);
    EXPECT_EQ(read.error, "mismatched tag at line 2");
}

// Tracing is on so that the empty trace says something: for a null node not even the opening
// looping line is written.
TEST(ItemMerge, ANullNodeDoesNothing) {
    ItemWalkOptions options;
    options.trace = true;
    const FeedItems found = ExtractItems(nullptr, "f", options);
    EXPECT_TRUE(found.items.empty());
    EXPECT_TRUE(found.trace.empty());
}

// The placeholder is built from the name asked for, prefix included, which is where texts such as
// "(no dc:creator)" in the rows above come from.
TEST(ItemMerge, ChildTextReportsAMissingChildByName) {
    wxXmlNode item(wxXML_ELEMENT_NODE, wxT("item"));
    EXPECT_EQ(ItemChildText(&item, wxT("dc:creator")), "(no dc:creator)");
}

}  // namespace
