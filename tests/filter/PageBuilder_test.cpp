// The page of filtered articles, item by item as the article window lays it
// out: header, command links, rows and colours, the mail links, the
// escaping of titles and links taken from feeds, opened rows and the
// highlighting of what matched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FilterTestSupport.h"
#include "PageBuilder.h"

namespace {

// Starts with a space because it follows the count directly. The undo link and the notice are no
// part of it, as they come after it and only on some pages.
const std::string kHeaderLinks =
    " <a href='exit'>[quit]</a> <a href='configure'>[configure]</a> <a href='fetch'>[fetch]</a> "
    "<a href='recall'>[recall]</a>";
// Each row opens and closes a table of its own, so that an item is complete markup by itself.
const std::string kRowTable = "<table width='100%' cellspacing='0' cellpadding='5'>";
// The disclosure mark of a closed row, before its title.
const std::string kClosed = "\xE2\x96\xB8 ";

ArticleList OneArticle(const std::string& link, const std::string& title) {
    ArticleList list;
    list.Append(link, title, "description", "creator", "enabled");
    return list;
}

// The page gets a function that fetches a row by index, not the articles. The lambda holds the
// list by reference, so the list must outlive the page.
FilteredPage PageOf(const ArticleList& list, int archived, bool offerUndo, std::string_view email) {
    return FilteredPage(
        static_cast<size_t>(list.GetCount()),
        [&list](size_t r) -> const Article& { return list[static_cast<int>(r)]; }, archived,
        offerUndo, email);
}

// Every item of the page, as the window asks for them.
std::vector<std::string> Items(const FilteredPage& page) {
    std::vector<std::string> items;
    for (size_t i = 0; i < page.ItemCount(); ++i) {
        // AppendItem adds to what the string holds already. The string is filled and cleared
        // first, so items are also built in a buffer that has been used before.
        std::string item = "stale";
        item.clear();
        page.AppendItem(i, item);
        items.push_back(item);
    }
    return items;
}

std::vector<std::string> Items(const ArticleList& list, int archived, bool offerUndo,
                               std::string_view email) {
    return Items(PageOf(list, archived, offerUndo, email));
}

// The items one after another, for looking things up.
std::string Text(const ArticleList& list, std::string_view email = "") {
    std::string all;
    for (const std::string& item : Items(list, list.GetCount(), false, email)) all += item;
    return all;
}

// The first row's item.
std::string FirstRow(const std::string& link, const std::string& title,
                     std::string_view email = "") {
    // Item 0 is the header, so row r is item r + 1. The temporary list lives until the end of this
    // statement, by which time the items are strings of their own; at() throws if the row is
    // missing.
    return Items(OneArticle(link, title), 1, false, email).at(1);
}

// An archive without records still gives one item, and the mail address leaves no trace in it.
TEST(Page, OfAnEmptyArchiveIsTheHeaderAlone) {
    EXPECT_EQ(Items(ArticleList(), 0, false, "you@example.org"),
              (std::vector<std::string>{"<b>0 Filtered Articles (0 Archived)</b>" + kHeaderLinks +
                                        "<br>"}));
}

// The undo link depends on the flag alone: it appears here with no rows at all, between the other
// links and the line break.
TEST(Page, OffersUndoOnlyWhenAsked) {
    EXPECT_EQ(Items(ArticleList(), 7, true, ""),
              (std::vector<std::string>{"<b>0 Filtered Articles (7 Archived)</b>" + kHeaderLinks +
                                        " <a href='undo'>[undo]</a><br>"}));
    EXPECT_EQ(Items(ArticleList(), 7, false, "")[0].find("undo"), std::string::npos);
}

// A notice is escaped in full, so <b> in it shows as text, unlike in titles. It comes after the
// undo link if there is one, and an empty notice adds nothing, not even an empty pair of italics
// tags.
TEST(Page, ShowsANoticeAsPlainTextInItalicsAfterTheLinks) {
    const struct {
        bool offerUndo;
        const char* notice;
        std::string header;
    } cases[] = {
        {false, "Searching\xE2\x80\xA6",
         kHeaderLinks + " <i>Searching\xE2\x80\xA6</i><br>"},
        {false, "Loading the archive\xE2\x80\xA6",
         kHeaderLinks + " <i>Loading the archive\xE2\x80\xA6</i><br>"},
        {true, "Searching\xE2\x80\xA6",
         kHeaderLinks + " <a href='undo'>[undo]</a> <i>Searching\xE2\x80\xA6</i><br>"},
        {false, "<b>1 & 2</b> 'x' \"y\"",
         kHeaderLinks + " <i>&lt;b&gt;1 &amp; 2&lt;/b&gt; &#39;x&#39; &quot;y&quot;</i><br>"},
        {false, "", kHeaderLinks + "<br>"},
    };
    const ArticleList list = OneArticle("https://x.org/a", "(prl) Spin");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notice);
        const FilteredPage page(
            1, [&list](size_t r) -> const Article& { return list[static_cast<int>(r)]; }, 3,
            c.offerUndo, "", c.notice);
        const std::vector<std::string> items = Items(page);
        ASSERT_EQ(items.size(), 2u);
        // The two numbers are independent: the first is the number of rows on the page, the second
        // the archive count handed in.
        EXPECT_EQ(items[0], "<b>1 Filtered Articles (3 Archived)</b>" + c.header);
        // The rows are as without a notice.
        EXPECT_EQ(items[1], FirstRow("https://x.org/a", "(prl) Spin"));
    }
}

// The ampersand of the title is written in two ways: &amp; in the cell, and %26 in the mail
// subject, where a bare one would end the subject. The ampersand between subject and body does
// separate them and is only escaped for the attribute. Blanks and tabs after the mail address are
// dropped.
TEST(Page, RowIsATableOfItsOwnWithDisableTitleMoreAndMailLinks) {
    const ArticleList list = OneArticle("https://x.org/a?b=1", "(prl) Spin & charge");
    EXPECT_EQ(Items(list, 3, false, "me@example.org  \t"),
              (std::vector<std::string>{
                  "<b>1 Filtered Articles (3 Archived)</b>" + kHeaderLinks + "<br>",
                  kRowTable +
                      "<tr bgcolor='#F4F4FF'><td width='1' valign='top'>"
                      "<a href='disable:https://x.org/a?b=1'>"
                      "<img border=0 src='Images/x.gif'></a></td>"
                      "<td>\xE2\x96\xB8 (prl) Spin &amp; charge <a href='https://x.org/a?b=1'>[more]</a> "
                      "<a href='mailto:me@example.org?subject=(prl)%20Spin%20%26%20charge"
                      "&amp;body=https%3A%2F%2Fx.org%2Fa%3Fb%3D1'>[email]</a></td>\n"
                      "</table>"}));
}

TEST(Page, RowsAlternateTheirColoursStartingWithTheDarkerInListOrder) {
    ArticleList list;
    for (const char* link : {"http://a/1", "http://a/2", "http://a/3", "http://a/4"})
        list.Append(link, "t", "d", "c", "enabled");
    const std::vector<std::string> items = Items(list, 4, false, "");
    ASSERT_EQ(items.size(), 5u);
    EXPECT_TRUE(items[0].find("<b>4 Filtered Articles (4 Archived)</b>") == 0) << items[0];
    const char* const colours[] = {"#F4F4FF", "#FAFAFF", "#F4F4FF", "#FAFAFF"};
    for (size_t r = 0; r < 4; ++r) {
        // Position 0 means that the item starts with this text, so nothing comes before the row's
        // table. Rows 0 and 2 get the darker colour, rows 1 and 3 the lighter one.
        EXPECT_EQ(items[r + 1].find(kRowTable + "<tr bgcolor='" + colours[r] + "'>"), 0u) << r;
        // The closing quote belongs to the text searched for, so that a longer link starting the
        // same way would not pass.
        EXPECT_NE(items[r + 1].find("disable:http://a/" + std::to_string(r + 1) + "'"),
                  std::string::npos)
            << r;
    }
}

TEST(Page, AsksOnlyForTheRowsOfTheItemsMadeAndNothingPastTheEnd) {
    ArticleList list;
    for (const char* link : {"http://a/0", "http://a/1", "http://a/2"})
        list.Append(link, "t", "d", "c", "enabled");
    // Records each row index the page asks for. Neither constructing the page nor ItemCount may
    // add to it.
    std::vector<size_t> asked;
    const FilteredPage page(
        3,
        [&](size_t r) -> const Article& {
            asked.push_back(r);
            return list[static_cast<int>(r)];
        },
        3, false, "");
    EXPECT_EQ(page.ItemCount(), 4u);
    std::string out;
    page.AppendItem(0, out);
    // Item 3 is row 2, the last one. The header needs no article, so 2 is the only index asked
    // for.
    page.AppendItem(3, out);
    EXPECT_EQ(asked, (std::vector<size_t>{2}));
    const std::string before = out;
    // With three rows the items end at 3. Item 4 appends nothing and asks for no row, so the row
    // function never gets an index out of range.
    page.AppendItem(4, out);
    EXPECT_EQ(out, before);
    EXPECT_EQ(asked.size(), 1u);
    // A page never given rows has no items.
    EXPECT_EQ(FilteredPage().ItemCount(), 0u);
    FilteredPage().AppendItem(0, out);
    EXPECT_EQ(out, before);
}

// An address of blanks alone counts as none. The percent sign already in the link is encoded
// again, %20 to %2520, so that decoding the mail body once gives back the link as it was.
TEST(Page, MailLinkWithoutAddressStartsWithTheSubject) {
    EXPECT_NE(FirstRow("http://a/%20b", "T", "   ")
                  .find("<a href='mailto:?subject=T&amp;body=http%3A%2F%2Fa%2F%2520b'>[email]</a>"),
              std::string::npos);
}

struct LinkCase {
    const char* name;
    std::string link;
    // Both places hold the same escaped text; in the disable link it follows the prefix.
    std::string inAttribute;  // the link as it stands inside href='...'
};

class PageLinkEscaping : public testing::TestWithParam<LinkCase> {};

TEST_P(PageLinkEscaping, PutsTheLinkIntoBothAttributesEscaped) {
    const LinkCase& c = GetParam();
    // The title is a plain letter, so any stray markup found in the row can only come from the
    // link.
    const std::string page = FirstRow(c.link, "t");
    EXPECT_NE(page.find("<a href='disable:" + c.inAttribute + "'><img"), std::string::npos) << page;
    EXPECT_NE(page.find(" <a href='" + c.inAttribute + "'>[more]</a>"), std::string::npos) << page;
    // Nothing from the link opens a tag or a new attribute value.
    EXPECT_EQ(page.find("<x"), std::string::npos);
    // Several of the links have a y right after a quote. An apostrophe let through as it is would
    // show up here as 'y.
    EXPECT_EQ(page.find("'y"), std::string::npos);
}

// Links are escaped as plain text, never decoded first: an &amp; already in the link becomes
// &amp;amp;, so the browser reads back exactly the original link. Bytes beyond ASCII pass
// unchanged. The literal is split before "ber" because a hex escape takes in every hex digit that
// follows, and b and e are such digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageLinkEscaping,
    testing::Values(
        LinkCase{"plain", "https://x.org/p?id=1", "https://x.org/p?id=1"},
        LinkCase{"apostrophe", "http://a/it's'y", "http://a/it&#39;s&#39;y"},
        LinkCase{"double_quote", "http://a/\"y", "http://a/&quot;y"},
        LinkCase{"angle_brackets", "http://a/'><x href='y", "http://a/&#39;&gt;&lt;x href=&#39;y"},
        LinkCase{"ampersand", "http://a/?b=1&c=2&amp;", "http://a/?b=1&amp;c=2&amp;amp;"},
        LinkCase{"non_ascii", "http://a/\xC3\xBC" "ber", "http://a/\xC3\xBC" "ber"}),
    [](const testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

// Percent-encoding turns the angle brackets into %3C and %3E but leaves apostrophes alone, so the
// attribute escaping afterwards has to make them &#39;. In the other order the & and ; of that
// entity would be percent-encoded themselves. The apostrophe in the address is escaped too.
TEST(Page, MailTargetIsPercentEncodedThenEscapedForTheAttribute) {
    const std::string page = FirstRow("http://a/'x'", "It's <b>", "o'neil@x");
    EXPECT_NE(page.find("<a href='mailto:o&#39;neil@x?subject=It&#39;s%20%3Cb%3E"
                        "&amp;body=http%3A%2F%2Fa%2F&#39;x&#39;'>[email]</a>"),
              std::string::npos)
        << page;
}

// These texts are the targets of the page's own command links, so a link from a feed that reads
// the same must not become a clickable target. The [more] stays as plain text, which keeps the
// shape of the row.
TEST(Page, LinkThatReadsAsACommandGetsNoMoreLink) {
    for (const std::string link : {"exit", "recall", "undo", "fetch", "configure", "disable:http://a"}) {
        // Only the row's item is searched; the header has links to exit and the others itself and
        // would upset the check below.
        const std::string row = FirstRow(link, "t");
        EXPECT_NE(row.find("<td>" + kClosed + "t [more] <a href='mailto:"), std::string::npos) << link;
        EXPECT_EQ(row.find("<a href='" + link + "'"), std::string::npos) << link;
        // It can still be disabled.
        EXPECT_NE(row.find("<a href='disable:" + link + "'>"), std::string::npos) << link;
    }
    // Other case is no command: the link is kept (and refused when clicked).
    EXPECT_NE(FirstRow("Exit", "t").find("<a href='Exit'>[more]</a>"), std::string::npos);
}

// A closing </td> in a title is shown as text, and the tags left open are closed at the end of the
// title, innermost first: </i> and then </b>. Without that the bold would run on into the links of
// the row.
TEST(Page, TitleMarkupStaysInsideItsRow) {
    ArticleList list;
    list.Append("http://a/1", "<b>unclosed </td><i>", "d", "c", "enabled");
    list.Append("http://a/2", "second", "d", "c", "enabled");
    const std::string page = Text(list);
    EXPECT_NE(page.find("<td>" + kClosed + "<b>unclosed &lt;/td&gt;<i></i></b> <a href='http://a/1'>[more]</a>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<td>" + kClosed + "second <a href='http://a/2'>"), std::string::npos);
}

TEST(Page, TwentyThousandNestedTagsGiveAShortShallowRow) {
    ArticleList list;
    // The tags alone are 140000 bytes, far more than a title may show, so this exercises the limit
    // on length and the one on nesting together.
    list.Append("http://a/1", Repeat("<i>", 20000) + "deep" + Repeat("</i>", 20000), "d", "c",
                "enabled");
    const std::string page = Text(list);
    // The cell of the disable link has attributes, so the first bare <td> is the title's cell.
    // Adding 4 steps over the tag itself.
    const size_t cell = page.find("<td>") + 4;
    const std::string shown = page.substr(cell, page.find(" <a href='http://a/1'>[more]") - cell);
    // Escaping at most doubles what is shown.
    EXPECT_LT(shown.size(), 3 * kMaxTitleShown);
    size_t open = 0;
    for (size_t at = shown.find("<i>"); at != std::string::npos; at = shown.find("<i>", at + 1)) ++open;
    EXPECT_EQ(open, kMaxTitleTagDepth);
    // The ellipsis takes three bytes and each </i> four, so the last 67 bytes are checked. The
    // closing tags come after the ellipsis, which shows that a cut title is still closed properly.
    EXPECT_EQ(shown.substr(shown.size() - 16 * 4 - 3), "\xE2\x80\xA6" + Repeat("</i>", 16));
}

// --- Opened rows and highlights ------------------------------------------

const std::string kOpen = "\xE2\x96\xBE ";

// In an expression | separates alternatives, and + joins terms that must all be found. The three
// flags choose the fields that are searched, all of them by default.
FilterSettings Searching(const std::string& include, bool title = true, bool description = true,
                         bool creator = true, const std::string& reject = "") {
    FilterSettings settings;
    settings.title = title;
    settings.description = description;
    settings.creator = creator;
    settings.include = include;
    settings.reject = reject;
    return settings;
}

// Row 0 of a page of one article, open or not, highlighted for settings.
std::string Row(const std::string& title, const std::string& description, const std::string& creator,
                bool open, const FilterSettings* settings) {
    ArticleList list;
    list.Append("http://a/1", title, description, creator, "enabled");
    FilteredPage page = PageOf(list, 1, false, "");
    // Without settings the page is never told to highlight, so no marks appear at all; that
    // differs from an empty include expression, which is passed on and matches nothing to mark.
    if (settings) page.HighlightMatches(*settings);
    // The answer is the same for any article. The page asks it while building a row, so it is set
    // before AppendItem.
    page.ShowAbstracts([open](const Article&) { return open; });
    std::string out;
    page.AppendItem(1, out);
    return out;
}

// The title's cell from the mark to the mail link, and the abstract after it.
std::string Title(const std::string& row) {
    // Skips the cell of the disable link by searching from its end. The result still starts with
    // the mark of an open or closed row, which the tests compare as well.
    const size_t from = row.find("<td>", row.find("</td>")) + 4;
    return row.substr(from, row.find(" <a href='http://a/1'>[more]") - from);
}
std::string Abstract(const std::string& row) {
    // The text "[email]</a>" is 11 characters long. In a closed row the cell ends right after it,
    // so the result is empty.
    const size_t from = row.find("[email]</a>") + 11;
    return row.substr(from, row.find("</td>\n</table>") - from);
}

// The subject of the mail carries the title as it came, tags included and without the
// highlighting. No <br> stands between creator and description here, because the description opens
// with a paragraph of its own.
TEST(OpenedRow, ShowsCreatorAndDescriptionUnderTheTitleAndItsLinks) {
    const FilterSettings settings = Searching("spin|quantum");
    EXPECT_EQ(Row("Spin <i>waves</i>", "<p>Magnon &amp; spin</p>", "A. Smith", true, &settings),
              kRowTable +
                  "<tr bgcolor='#F4F4FF'><td width='1' valign='top'><a href='disable:http://a/1'>"
                  "<img border=0 src='Images/x.gif'></a></td><td>" + kOpen +
                  "<mark>Spin</mark> <i>waves</i> <a href='http://a/1'>[more]</a> "
                  "<a href='mailto:?subject=Spin%20%3Ci%3Ewaves%3C%2Fi%3E&amp;body=http%3A%2F%2Fa%2F1'>"
                  "[email]</a><abstract><font color='#404058'>A. Smith</font>"
                  "<p>Magnon &amp; <mark>spin</mark></p></abstract></td>\n</table>");
}

TEST(OpenedRow, ClosedRowsHaveTheMarkAndNoAbstract) {
    const std::string row = Row("Spin", "<p>d</p>", "c", false, nullptr);
    EXPECT_EQ(Title(row), kClosed + "Spin");
    EXPECT_EQ(Abstract(row), "");
}

// The line break is there only to part a creator from a text. If either is missing it is dropped,
// and an empty creator leaves no empty font tag behind.
TEST(OpenedRow, TextDescriptionsGoOnTheLineAfterTheCreator) {
    EXPECT_EQ(Abstract(Row("t", "plain text", "A. Smith", true, nullptr)),
              "<abstract><font color='#404058'>A. Smith</font><br>plain text</abstract>");
    EXPECT_EQ(Abstract(Row("t", "plain text", "", true, nullptr)), "<abstract>plain text</abstract>");
    EXPECT_EQ(Abstract(Row("t", "", "A. Smith", true, nullptr)),
              "<abstract><font color='#404058'>A. Smith</font></abstract>");
}

TEST(OpenedRow, OnlyTheRowsAskedForAreOpen) {
    ArticleList list;
    for (const char* link : {"http://a/1", "http://a/2", "http://a/3"}) list.Append(link, "t", "d", "c", "enabled");
    FilteredPage page = PageOf(list, 3, false, "");
    std::vector<std::string> asked;
    // The decision is made from the article, not from its row number, and each row asks once as
    // its item is built, in page order.
    page.ShowAbstracts([&](const Article& a) {
        asked.emplace_back(a.link);
        return a.link == "http://a/2";
    });
    const std::vector<std::string> items = Items(page);
    EXPECT_EQ(items[1].find("<abstract>"), std::string::npos);
    EXPECT_NE(items[2].find(kOpen + "t <a href='http://a/2'>"), std::string::npos);
    EXPECT_NE(items[2].find("<abstract><font color='#404058'>c</font><br>d</abstract>"), std::string::npos);
    EXPECT_EQ(items[3].find("<abstract>"), std::string::npos);
    EXPECT_EQ(asked, (std::vector<std::string>{"http://a/1", "http://a/2", "http://a/3"}));
}

struct HighlightRowCase {
    const char* name;
    // Goes to HighlightMatches as it stands. The terms of one alternative may be spread over the
    // searched fields: for x-ray+<b> the creator is marked although only the description holds
    // <b>.
    FilterSettings settings;
    std::string title, description, creator;
    std::string titleMarkup;     // closed and open alike, after the mark
    // For matches the row cannot show, this ends with a note that gives the field and the terms. A
    // term that is marked anywhere in the row is left out of the note, and terms are spelled as in
    // the expression, Eta rather than the ETA that was found.
    std::string abstractMarkup;  // of the open row
};

// Some cases hide a match behind a length limit. The creator of 40 names at ten characters each is
// cut after 30 names, 300 characters, and a title after 2000, which is why "t " is followed by
// 1998 of the 2000 x. Matches in attributes are hidden as well.
class RowHighlights : public testing::TestWithParam<HighlightRowCase> {};

TEST_P(RowHighlights, MarkTheTermsOfTheAlternativesThatMatched) {
    const HighlightRowCase& c = GetParam();
    const std::string closed = Row(c.title, c.description, c.creator, false, &c.settings);
    EXPECT_EQ(Title(closed), kClosed + c.titleMarkup);
    // The note on hidden matches is part of the abstract, so a closed row does not have it either.
    EXPECT_EQ(Abstract(closed), "");
    const std::string open = Row(c.title, c.description, c.creator, true, &c.settings);
    EXPECT_EQ(Title(open), kOpen + c.titleMarkup);
    EXPECT_EQ(Abstract(open), c.abstractMarkup);
}

// Start of an abstract with a creator; the cases add the name and the closing tag, as the name may
// be marked or cut.
const std::string kCreator = "<abstract><font color='#404058'>";

// With quantum|magnet+spin a title holding only Spin gets no mark, since magnet is found nowhere.
// Overlapping hits merge: Spin, "pin w" and "in wa" together give one mark around "Spin wa". Case
// folding goes beyond ASCII, so the Kelvin sign matches k. A mark takes in a whole entity such as
// &amp;, never part of it, and the i> inside a real tag is passed over while the same text in the
// title is marked. Terms of the reject expression are never marked.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowHighlights,
    testing::Values(
        HighlightRowCase{"the_satisfied_alternative_only", Searching("quantum|magnet+spin"),
                         "(prl) Spin waves in magnets", "no quantum here? Quantum!", "A. Author",
                         "(prl) <mark>Spin</mark> waves in <mark>magnet</mark>s",
                         kCreator + "A. Author</font><br>no <mark>quantum</mark> here? <mark>Quantum</mark>!</abstract>"},
        HighlightRowCase{"an_unsatisfied_alternative_marks_nothing", Searching("quantum|magnet+spin"),
                         "(prl) Spin glass", "quantum", "c", "(prl) Spin glass",
                         kCreator + "c</font><br><mark>quantum</mark></abstract>"},
        HighlightRowCase{"every_occurrence_in_every_case", Searching("Spin"), "spin SPIN sPiN spins", "d", "c",
                         "<mark>spin</mark> <mark>SPIN</mark> <mark>sPiN</mark> <mark>spin</mark>s",
                         kCreator + "c</font><br>d</abstract>"},
        HighlightRowCase{"terms_that_overlap_mark_once", Searching("spin+pin w|in wa"), "Spin waves", "d", "c",
                         "<mark>Spin wa</mark>ves", kCreator + "c</font><br>d</abstract>"},
        HighlightRowCase{"folding_beyond_ascii", Searching("\xC3\xBC" "ber|kelvin"),
                         "\xC3\x9C" "BER \xE2\x84\xAA" "ELVIN", "d", "c",
                         "<mark>\xC3\x9C" "BER</mark> <mark>\xE2\x84\xAA" "ELVIN</mark>",
                         kCreator + "c</font><br>d</abstract>"},
        HighlightRowCase{"an_escaped_character_whole", Searching("r&d"), "R&D news", "d", "c",
                         "<mark>R&amp;D</mark> news", kCreator + "c</font><br>d</abstract>"},
        HighlightRowCase{"not_in_tags_of_the_title", Searching("i>"), "<i>x</i> a i> b", "d", "c",
                         "<i>x</i> a <mark>i&gt;</mark> b", kCreator + "c</font><br>d</abstract>"},
        HighlightRowCase{"link_text_not_link_targets", Searching("example"), "t",
                         "<a href=\"http://example.org/\">example</a>", "c", "t",
                         kCreator + "c</font><br><a href='http://example.org/'><mark>example</mark></a></abstract>"},
        HighlightRowCase{"the_reject_expression_never", Searching("quantum", true, true, true, "dots"),
                         "quantum dots", "dots", "c", "<mark>quantum</mark> dots",
                         kCreator + "c</font><br>dots</abstract>"},
        HighlightRowCase{"the_empty_include_expression_nothing", Searching(""), "quantum dots", "quantum",
                         "Smith", "quantum dots", kCreator + "Smith</font><br>quantum</abstract>"},
        HighlightRowCase{"fields_not_searched_are_not_marked", Searching("smith", true, false, false),
                         "Smith's lemma", "by Smith", "J. Smith", "<mark>Smith</mark>'s lemma",
                         kCreator + "J. Smith</font><br>by Smith</abstract>"},
        // What matched where the row does not show it is named.
        HighlightRowCase{"in_a_long_creator", Searching("Smith|quantum"), "t", "d",
                         Repeat("A. Jones, ", 40) + "B. Smith", "t",
                         kCreator + Repeat("A. Jones, ", 30) + kEllipsis + "</font><br>d<br><font color='#606078'>"
                         "<i>matched in creator: Smith</i></font></abstract>"},
        HighlightRowCase{"in_an_attribute", Searching("example.org"), "t",
                         "<a href=\"http://example.org/\">the site</a>", "c", "t",
                         kCreator + "c</font><br><a href='http://example.org/'>the site</a><br><font color='#606078'>"
                         "<i>matched in description: example.org</i></font></abstract>"},
        HighlightRowCase{"in_hidden_parts_of_several_fields", Searching("x-ray+<b>"),
                         "t " + std::string(2000, 'x') + " X-Ray", "<b>bold</b>", "X-RAY",
                         "t " + std::string(1998, 'x') + kEllipsis,
                         kCreator + "<mark>X-RAY</mark></font><br><b>bold</b><br><font color='#606078'><i>matched in "
                         "description: &lt;b&gt;</i></font></abstract>"},
        HighlightRowCase{"terms_shown_elsewhere_are_not_named", Searching("smith"), "Smith",
                         "<a href=\"http://smith/\">x</a>", Repeat("A. Jones, ", 40) + "Smith", "<mark>Smith</mark>",
                         kCreator + Repeat("A. Jones, ", 30) + kEllipsis +
                             "</font><br><a href='http://smith/'>x</a></abstract>"},
        HighlightRowCase{"named_as_written_by_field", Searching("Zeta+Eta"), std::string(2001, 'a') + " zeta eta",
                         "<i title='ETA'>t</i>", "c", std::string(2000, 'a') + kEllipsis,
                         kCreator + "c</font><br><i>t</i><br><font color='#606078'><i>matched in title: Zeta, Eta; "
                         "matched in description: Eta</i></font></abstract>"}),
    [](const testing::TestParamInfo<HighlightRowCase>& info) { return info.param.name; });

}  // namespace
