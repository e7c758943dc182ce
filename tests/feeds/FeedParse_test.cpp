// Parsing feed bodies into wxXmlDocument trees: the shape the item walk
// sees, malformed documents, and hostile ones.
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "CoreTestSupport.h"
#include "FeedParse.h"
#include "FeedServer.h"

namespace {

// One line per tree: element(children), text"..", cdata"..", comment"..", ?pi"..".
std::string Shape(const wxXmlNode* node) {
    // Walks a sibling list and recurses into the children of elements, so an empty list gives an
    // empty string. Names are read from the nodes themselves: "text", "cdata" and "comment" in an
    // expected shape are node names the parser has to set. Attributes are not part of the string,
    // so equal shapes say nothing about them.
    std::string out;
    for (; node; node = node->GetNext()) {
        // Every node type adds at least one character, so an empty string means this is the first
        // sibling and needs no comma.
        if (!out.empty()) out += ",";
        const std::string content = node->GetContent().utf8_string();
        switch (node->GetType()) {
            case wxXML_ELEMENT_NODE:
                out += node->GetName().utf8_string() + "(" + Shape(node->GetChildren()) + ")";
                break;
            case wxXML_TEXT_NODE:
                out += node->GetName().utf8_string() + "\"" + content + "\"";
                break;
            case wxXML_CDATA_SECTION_NODE:
                out += node->GetName().utf8_string() + "\"" + content + "\"";
                break;
            case wxXML_COMMENT_NODE:
                out += node->GetName().utf8_string() + "\"" + content + "\"";
                break;
            case wxXML_PI_NODE:
                out += "?" + node->GetName().utf8_string() + "\"" + content + "\"";
                break;
            default:
                out += "?";
        }
    }
    return out;
}

struct ShapeCase {
    const char* what;
    std::string body;
    std::string shape;
};

class ParsedShape : public testing::TestWithParam<ShapeCase> {};

// The walk starts at the root and only goes forward. A comment before the root is therefore never
// seen, while one kept as a sibling after it would show up as an extra entry.
TEST_P(ParsedShape, MatchesWhatTheItemWalkExpects) {
    wxXmlDocument doc;
    wxString error;
    // Stops here on a refusal, so that the parser's own message is reported and not a shape
    // mismatch on top of it.
    ASSERT_TRUE(ParseFeedDocument(GetParam().body, doc, &error)) << error;
    EXPECT_EQ(Shape(doc.GetRoot()), GetParam().shape);
}

// Text that expat delivers in pieces, around entities and line breaks, has to end up in one node:
// &#233; becomes the UTF-8 bytes C3 A9 and stays inside its neighbours' text. Only runs made up of
// blanks are dropped; other text keeps its blanks. In windows-1252 the bytes 93, 94 and 80 are the
// curly quotes and the euro sign, which need three UTF-8 bytes each. With an external DTD named,
// an undeclared entity is no well-formedness error, and its reference vanishes without splitting
// the text.
INSTANTIATE_TEST_SUITE_P(
    Documents, ParsedShape,
    testing::Values(
        ShapeCase{"blank text between elements is dropped",
                  "<rss>\n  <channel>\n    <title>T</title>\n  </channel>\n</rss>",
                  "rss(channel(title(text\"T\")))"},
        ShapeCase{"a text keeps its leading line break and its blanks",
                  "<d>\n  Hello  </d>", "d(text\"\n  Hello  \")"},
        ShapeCase{"entities and character references become text",
                  "<d>a &amp; b &lt;i&gt; caf&#233; &#x263A;</d>",
                  "d(text\"a & b <i> caf\xC3\xA9 \xE2\x98\xBA\")"},
        ShapeCase{"CDATA is a node of its own, blanks inside it stay",
                  "<d> <![CDATA[<b>x</b>]]> tail</d><!-- -->",
                  "d(cdata\"<b>x</b>\",text\" tail\")"},
        ShapeCase{"an empty CDATA section still is a node", "<d><![CDATA[]]></d>",
                  "d(cdata\"\")"},
        ShapeCase{"comments and processing instructions inside the root are kept",
                  "<!-- before --><r><!-- c --><?pi data?></r>",
                  "r(comment\" c \",?pi\"data\")"},
        ShapeCase{"prefixed names are kept literally", "<item><dc:creator>A</dc:creator></item>",
                  "item(dc:creator(text\"A\"))"},
        ShapeCase{"an element without content has no children", "<r><e/><f></f></r>",
                  "r(e(),f())"},
        ShapeCase{"entities declared in the document are expanded",
                  "<!DOCTYPE r [<!ENTITY e \"EE\">]><r>a&e;b</r>", "r(text\"aEEb\")"},
        ShapeCase{"an encoding expat lacks is converted",
                  "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\x93q\x94 \x80</r>",
                  "r(text\"\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x82\xAC\")"},
        ShapeCase{"latin-1 is converted",
                  "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xE9</r>",
                  "r(text\"caf\xC3\xA9\")"},
        ShapeCase{"an undefined entity is skipped when the document names an external DTD",
                  "<!DOCTYPE rss SYSTEM \"rss-0.91.dtd\"><rss>a&eacute;b</rss>",
                  "rss(text\"ab\")"}),
    CaseName<ShapeCase>);

struct BadCase {
    const char* what;
    std::string body;
};

class RefusedDocument : public testing::TestWithParam<BadCase> {};

// A refusal has to give a message and leave no partial tree behind. The document starts out empty,
// so a null root means nothing was put into it.
TEST_P(RefusedDocument, IsInvalidAndLeavesTheDocumentAlone) {
    wxXmlDocument doc;
    wxString error;
    EXPECT_FALSE(ParseFeedDocument(GetParam().body, doc, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(doc.GetRoot(), nullptr);
}

// The root counts as one level: Nested(2) is "<a><a></a></a>", and Nested(1) is a lone root.
std::string Nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<a>";
    for (int i = 0; i < depth; ++i) s += "</a>";
    return s;
}

// Some of these are well-formed for a while. The cut-off document fails only once the parser is
// told that no more input follows, and "<a/><b/>" only after a complete first root, so a tree may
// not be handed over before the whole body is accepted. In the HTML page the open br makes the
// closing p a mismatch.
INSTANTIATE_TEST_SUITE_P(
    Documents, RefusedDocument,
    testing::Values(BadCase{"an empty body", ""}, BadCase{"blanks only", "  \n"},
                    BadCase{"an HTML page", "<html><body><p>one<br>two</body></html>"},
                    BadCase{"a cut-off document", "<rss><channel><item><title>x</ti"},
                    BadCase{"two root elements", "<a/><b/>"},
                    BadCase{"an unclosed element outside a title or description",
                            "<rss><channel><item><link>x<br></link></item></channel></rss>"},
                    BadCase{"an unknown encoding",
                            "<?xml version=\"1.0\" encoding=\"x-no-such\"?><r>\xE9</r>"},
                    BadCase{"nesting deeper than any feed", Nested(kMaxFeedDepth + 1)}),
    CaseName<BadCase>);

// Partner of the refused case one level deeper: together they pin the limit to exactly
// kMaxFeedDepth, root included.
TEST(FeedParse, NestingUpToTheLimitIsAccepted) {
    wxXmlDocument doc;
    EXPECT_TRUE(ParseFeedDocument(Nested(kMaxFeedDepth), doc));
}

TEST(FeedParse, BillionLaughsIsStoppedByTheAmplificationLimit) {
    const std::string body = ReadAll(QUILLANE_TEST_DATA "/feeds/laughs.xml");
    // An empty body is refused as well, so a sample that could not be read must not get as far as
    // the checks below.
    ASSERT_FALSE(body.empty());
    wxXmlDocument doc;
    wxString error;
    EXPECT_FALSE(ParseFeedDocument(body, doc, &error));
    // The message shows which limit ended the parse; a refusal for another reason would not do.
    EXPECT_NE(error.Find(wxT("amplification")), wxNOT_FOUND) << error;
}

TEST(FeedParse, OneLargeEntityRepeatedIsStoppedToo) {
    // About 1 MiB of text used 200 times: a small factor per reference, and
    // below expat's own factor, but 200 MiB of text in all.
    std::string body = "<!DOCTYPE r [<!ENTITY big \"" + std::string(1 << 20, 'x') + "\">]><r>";
    // The references add only 1000 bytes, so the body stays close to 1 MiB while its expansion is
    // 200 times the entity.
    for (int i = 0; i < 200; ++i) body += "&big;";
    body += "</r>";
    wxXmlDocument doc;
    wxString error;
    EXPECT_FALSE(ParseFeedDocument(body, doc, &error));
    // This wording differs from the one in the test above: here the amount of text has to end the
    // parse, not the amplification limit.
    EXPECT_NE(error.Find(wxT("too much text")), wxNOT_FOUND) << error;
}

TEST(FeedParse, ExternalEntitiesAreNeverRead) {
    const std::string dir = MakeTempDir();
    const std::string secret = dir + "/secret.txt";
    WriteBytes(secret, "TOP-SECRET-CONTENT");
    const std::string general = "<!DOCTYPE rss [<!ENTITY xxe SYSTEM \"file://" + secret +
                                "\">]><rss><item><title>a&xxe;b</title></item></rss>";
    // A parameter entity is used inside the DTD, where the file's content would be no valid
    // declaration. Reading it would make the parse fail, although the title itself holds no
    // reference.
    const std::string parameter = "<!DOCTYPE rss [<!ENTITY % p SYSTEM \"file://" + secret +
                                  "\"> %p;]><rss><item><title>ab</title></item></rss>";
    for (const std::string& body : {general, parameter}) {
        wxXmlDocument doc;
        wxString error;
        ASSERT_TRUE(ParseFeedDocument(body, doc, &error)) << error;
        // The reference to the general entity leaves nothing behind, and the text on both sides of
        // it is still one node.
        EXPECT_EQ(Shape(doc.GetRoot()), "rss(item(title(text\"ab\")))");
    }
    RemoveTree(dir);
}

// Everything the library's own loader gets right, this parser must build the
// same way: compare both on the sample feeds.
TEST(FeedParse, BuildsTheSameTreeAsTheLibraryLoaderOnSampleFeeds) {
    for (const char* name : {"rss1.xml", "rss2.xml"}) {
        const std::string body = ReadAll(std::string(QUILLANE_TEST_DATA "/feeds/") + name);
        ASSERT_FALSE(body.empty()) << name;
        wxXmlDocument ours;
        ASSERT_TRUE(ParseFeedDocument(body, ours)) << name;
        // The stream reads straight from the string's memory, so body has to outlive it.
        wxMemoryInputStream stream(body.data(), body.size());
        wxXmlDocument theirs;
        ASSERT_TRUE(theirs.Load(stream, wxT("UTF-8")));
        EXPECT_EQ(Shape(ours.GetRoot()), Shape(theirs.GetRoot())) << name;
    }
}

TEST(FeedParse, ManySiblingsKeepTheirOrder) {
    std::string body = "<r>";
    for (int i = 0; i < 20000; ++i) body += "<i>" + std::to_string(i) + "</i>";
    body += "</r>";
    wxXmlDocument doc;
    ASSERT_TRUE(ParseFeedDocument(body, doc));
    // Serves as both the expected number and the count: the loop checks the order, and the
    // comparison after it catches a list that ends early.
    int expected = 0;
    for (wxXmlNode* n = doc.GetRoot()->GetChildren(); n; n = n->GetNext(), ++expected)
        ASSERT_EQ(n->GetNodeContent(), wxString::Format(wxT("%d"), expected));
    EXPECT_EQ(expected, 20000);
}

}  // namespace
