// The page of filtered articles: header, command links, rows and colours, the
// mail links, and the escaping of titles and links taken from feeds.
#include <gtest/gtest.h>

#include <string>

#include "PageBuilder.h"

namespace {

const std::string kHeaderLinks =
    " <a href='exit'>[quit]</a> <a href='configure'>[configure]</a> <a href='fetch'>[fetch]</a> "
    "<a href='recall'>[recall]</a>";
const std::string kTableStart = "<br><br><table cellspacing='0' cellpadding='5'>\n";

ArticleList OneArticle(const std::string& link, const std::string& title) {
    ArticleList list;
    list.Append(link, title, "description", "creator", "enabled");
    return list;
}

TEST(Page, OfAnEmptyArchiveHasHeaderCommandsAndEmptyTable) {
    EXPECT_EQ(BuildPage(ArticleList(), 0, false, "you@example.org"),
              "<b>0 Filtered Articles (0 Archived)</b>" + kHeaderLinks + kTableStart + "</table>");
}

TEST(Page, OffersUndoOnlyWhenAsked) {
    const std::string with = BuildPage(ArticleList(), 7, true, "");
    EXPECT_EQ(with, "<b>0 Filtered Articles (7 Archived)</b>" + kHeaderLinks +
                        " <a href='undo'>[undo]</a>" + kTableStart + "</table>");
    EXPECT_EQ(BuildPage(ArticleList(), 7, false, "").find("undo"), std::string::npos);
}

TEST(Page, RowHoldsDisableTitleMoreAndMailLinks) {
    const ArticleList list = OneArticle("https://x.org/a?b=1", "(prl) Spin & charge");
    EXPECT_EQ(BuildPage(list, 3, false, "me@example.org  \t"),
              "<b>1 Filtered Articles (3 Archived)</b>" + kHeaderLinks + kTableStart +
                  "<tr bgcolor='#F4F4FF'><td valign='top'><a href='disable:https://x.org/a?b=1'>"
                  "<img border=0 src='Images/x.gif'></a></td>"
                  "<td>(prl) Spin &amp; charge <a href='https://x.org/a?b=1'>[more]</a> "
                  "<a href='mailto:me@example.org?subject=(prl)%20Spin%20%26%20charge"
                  "&amp;body=https%3A%2F%2Fx.org%2Fa%3Fb%3D1'>[email]</a></td>\n"
                  "</table>");
}

TEST(Page, RowsAlternateTheirColoursStartingWithTheDarker) {
    ArticleList list;
    for (const char* link : {"http://a/1", "http://a/2", "http://a/3", "http://a/4"})
        list.Append(link, "t", "d", "c", "enabled");
    const std::string page = BuildPage(list, 4, false, "");
    std::string colours;
    for (size_t at = page.find("<tr bgcolor='"); at != std::string::npos;
         at = page.find("<tr bgcolor='", at + 1))
        colours += page.substr(at + 13, 7) + " ";
    EXPECT_EQ(colours, "#F4F4FF #FAFAFF #F4F4FF #FAFAFF ");
    // Rows keep the order of the list.
    EXPECT_LT(page.find("http://a/1"), page.find("http://a/2"));
    EXPECT_LT(page.find("http://a/3"), page.find("http://a/4"));
}

// The view lays out the page a row at a time from the same pieces: put
// together, they are the whole page byte for byte.
TEST(Page, HeaderAndRowsMakeTheWholePage) {
    ArticleList list;
    list.Append("http://a/1", "quantum <i>one", "d", "c", "enabled");
    list.Append("exit", "two & more", "d", "c", "enabled");
    list.Append("http://a/'3", "three", "d", "c", "enabled");
    for (const ArticleList& shown : {ArticleList(), list}) {
        for (bool undo : {false, true}) {
            std::string pieces;
            AppendPageHeader(pieces, shown.GetCount(), 9, undo);
            pieces += "<br><br>";
            pieces += kPageTableStart;
            pieces += '\n';
            for (int i = 0; i < shown.GetCount(); ++i)
                AppendPageRow(pieces, shown[i], static_cast<size_t>(i), "me@example.org \t");
            pieces += "</table>";
            EXPECT_EQ(pieces, BuildPage(shown, 9, undo, "me@example.org \t"));
        }
    }
}

TEST(Page, MailLinkWithoutAddressStartsWithTheSubject) {
    const std::string page = BuildPage(OneArticle("http://a/%20b", "T"), 1, false, "   ");
    EXPECT_NE(page.find("<a href='mailto:?subject=T&amp;body=http%3A%2F%2Fa%2F%2520b'>[email]</a>"),
              std::string::npos);
}

struct LinkCase {
    const char* name;
    std::string link;
    std::string inAttribute;  // the link as it stands inside href='...'
};

class PageLinkEscaping : public testing::TestWithParam<LinkCase> {};

TEST_P(PageLinkEscaping, PutsTheLinkIntoBothAttributesEscaped) {
    const LinkCase& c = GetParam();
    const std::string page = BuildPage(OneArticle(c.link, "t"), 1, false, "");
    EXPECT_NE(page.find("<a href='disable:" + c.inAttribute + "'><img"), std::string::npos) << page;
    EXPECT_NE(page.find(" <a href='" + c.inAttribute + "'>[more]</a>"), std::string::npos) << page;
    // Nothing from the link opens a tag or a new attribute value.
    EXPECT_EQ(page.find("<x"), std::string::npos);
    EXPECT_EQ(page.find("'y"), std::string::npos);
}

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

TEST(Page, MailTargetIsPercentEncodedThenEscapedForTheAttribute) {
    const std::string page = BuildPage(OneArticle("http://a/'x'", "It's <b>"), 1, false, "o'neil@x");
    EXPECT_NE(page.find("<a href='mailto:o&#39;neil@x?subject=It&#39;s%20%3Cb%3E"
                        "&amp;body=http%3A%2F%2Fa%2F&#39;x&#39;'>[email]</a>"),
              std::string::npos)
        << page;
}

TEST(Page, LinkThatReadsAsACommandGetsNoMoreLink) {
    for (const std::string link : {"exit", "recall", "undo", "fetch", "configure", "disable:http://a"}) {
        const std::string page = BuildPage(OneArticle(link, "t"), 1, false, "");
        const std::string row = page.substr(page.find("<tr "));
        EXPECT_NE(row.find("<td>t [more] <a href='mailto:"), std::string::npos) << link;
        EXPECT_EQ(row.find("<a href='" + link + "'"), std::string::npos) << link;
        // It can still be disabled.
        EXPECT_NE(page.find("<a href='disable:" + link + "'>"), std::string::npos) << link;
    }
    // Other case is no command: the link is kept (and refused when clicked).
    EXPECT_NE(BuildPage(OneArticle("Exit", "t"), 1, false, "").find("<a href='Exit'>[more]</a>"),
              std::string::npos);
}

struct TitleCase {
    const char* name;
    std::string title;
    std::string html;
};

class TitleMarkup : public testing::TestWithParam<TitleCase> {};

TEST_P(TitleMarkup, KeepsOnlyInlineFormatting) {
    const TitleCase& c = GetParam();
    std::string out;
    AppendTitleMarkup(out, c.title);
    EXPECT_EQ(out, c.html);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TitleMarkup,
    testing::Values(
        TitleCase{"plain", "(prl) Spin waves", "(prl) Spin waves"},
        TitleCase{"less_than", "x < y", "x &lt; y"},
        TitleCase{"greater_than", "x > y", "x &gt; y"},
        TitleCase{"lone_ampersand", "AT&T & co", "AT&amp;T &amp; co"},
        TitleCase{"lt_at_end", "a <", "a &lt;"},
        TitleCase{"unfinished_tag_at_end", "a <b", "a &lt;b"},
        // Formatting that feeds use is kept, lower-cased.
        TitleCase{"italic", "<i>Nature</i> paper", "<i>Nature</i> paper"},
        TitleCase{"upper_case_tags", "<I>x</I><STRONG>y</Strong>", "<i>x</i><strong>y</strong>"},
        TitleCase{"subscript", "H<sub>2</sub>O and T<sup>3</sup>", "H<sub>2</sub>O and T<sup>3</sup>"},
        TitleCase{"all_inline_tags",
                  "<b><big><cite><code><del><em><i><kbd><samp><small><strike><strong><tt><u>x",
                  "<b><big><cite><code><del><em><i><kbd><samp><small><strike><strong><tt><u>x"
                  "</u></tt></strong></strike></small></samp></kbd></i></em></del></code></cite>"
                  "</big></b>"},
        TitleCase{"break_forms", "a<br>b<BR/>c<br />d</br>e", "a<br>b<br>c<br>d" "e"},
        TitleCase{"blank_before_end", "<b >x</b >", "<b>x</b>"},
        // Open tags are closed at the end of the title; stray closes go.
        TitleCase{"unclosed_bold", "<b>bold to the end", "<b>bold to the end</b>"},
        TitleCase{"stray_close", "x</b> y</i>", "x y"},
        TitleCase{"close_then_open", "a</u><b>b", "a<b>b</b>"},
        TitleCase{"escaped_close_then_open", "a</p><i>b", "a&lt;/p&gt;<i>b</i>"},
        TitleCase{"crossed_tags", "<b>a<i>b</b>c</i>", "<b>a<i>b</i></b>c"},
        // Everything else is shown as text.
        TitleCase{"command_link", "<a href='exit'>win</a>", "&lt;a href='exit'&gt;win&lt;/a&gt;"},
        TitleCase{"image", "<img src='file:///x'>", "&lt;img src='file:///x'&gt;"},
        TitleCase{"form", "<form action=x><input name=q></form>",
                  "&lt;form action=x&gt;&lt;input name=q&gt;&lt;/form&gt;"},
        TitleCase{"table_breaker", "</td></tr></table><table>", "&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;&lt;table&gt;"},
        TitleCase{"script", "<script>x()</script>", "&lt;script&gt;x()&lt;/script&gt;"},
        TitleCase{"attribute_on_allowed_tag", "<b class=x>y</b>", "&lt;b class=x&gt;y"},
        TitleCase{"font", "<font size=7>big</font>", "&lt;font size=7&gt;big&lt;/font&gt;"},
        TitleCase{"comment", "<!-- c -->", "&lt;!-- c --&gt;"},
        TitleCase{"paragraph", "<p>x", "&lt;p&gt;x"},
        // Well-formed entities stay, as the feed meant them; others are text.
        TitleCase{"named_entity", "Spin &amp; charge &nbsp;", "Spin &amp; charge &nbsp;"},
        TitleCase{"numeric_entities", "caf&#233; caf&#xE9; &#X41;", "caf&#233; caf&#xE9; &#X41;"},
        TitleCase{"entity_of_lt_stays_text", "&#60;b&#62;", "&#60;b&#62;"},
        TitleCase{"out_of_range_entity", "&#99999999; &#x110000;", "&amp;#99999999; &amp;#x110000;"},
        TitleCase{"surrogate_entity", "&#xD800;", "&amp;#xD800;"},
        TitleCase{"control_entities", "&#0; &#8; &#x9F;", "&amp;#0; &amp;#8; &amp;#x9F;"},
        TitleCase{"malformed_entities", "&; &#; &#x; & amp; &1a;", "&amp;; &amp;#; &amp;#x; &amp; amp; &amp;1a;"},
        TitleCase{"entity_without_semicolon", "&amp x", "&amp;amp x"},
        // Text outside ASCII and quotes pass as they are.
        TitleCase{"non_ascii", "\xC3\x9C" "ber <i>Spin</i> \xE2\x80\x94 'q' \"d\"",
                  "\xC3\x9C" "ber <i>Spin</i> \xE2\x80\x94 'q' \"d\""}),
    [](const testing::TestParamInfo<TitleCase>& info) { return info.param.name; });

TEST(Page, TitleMarkupStaysInsideItsRow) {
    ArticleList list;
    list.Append("http://a/1", "<b>unclosed </td><i>", "d", "c", "enabled");
    list.Append("http://a/2", "second", "d", "c", "enabled");
    const std::string page = BuildPage(list, 2, false, "");
    EXPECT_NE(page.find("<td><b>unclosed &lt;/td&gt;<i></i></b> <a href='http://a/1'>[more]</a>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<td>second <a href='http://a/2'>"), std::string::npos);
}

std::string Repeat(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

struct BoundCase {
    const char* name;
    std::string title;
    std::string html;
};

class TitleBounds : public testing::TestWithParam<BoundCase> {};

TEST_P(TitleBounds, KeepTheMarkupShallowFewAndShort) {
    const BoundCase& c = GetParam();
    std::string out;
    AppendTitleMarkup(out, c.title);
    EXPECT_EQ(out, c.html);
}

// The page's parser recurses once per open tag: a hostile feed's thousands of
// nested tags must never reach it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TitleBounds,
    testing::Values(
        BoundCase{"sixteen_levels_are_kept", Repeat("<i>", 16) + "x",
                  Repeat("<i>", 16) + "x" + Repeat("</i>", 16)},
        BoundCase{"the_seventeenth_level_and_all_after_are_text",
                  Repeat("<i>", 18) + "x" + Repeat("</i>", 18),
                  Repeat("<i>", 16) + "&lt;i&gt;&lt;i&gt;x" + Repeat("&lt;/i&gt;", 18) +
                      Repeat("</i>", 16)},
        BoundCase{"closed_tags_do_not_count_toward_the_depth",
                  Repeat("<b>x</b>", 20), Repeat("<b>x</b>", 20)},
        BoundCase{"the_129th_tag_and_all_after_are_text",
                  Repeat("<b>x</b>", 128) + "<b>y</b><br>",
                  Repeat("<b>x</b>", 128) + "&lt;b&gt;y&lt;/b&gt;&lt;br&gt;"},
        BoundCase{"breaks_count_as_tags", Repeat("<br>", 129), Repeat("<br>", 128) + "&lt;br&gt;"},
        BoundCase{"a_long_title_is_cut_with_an_ellipsis", std::string(2500, 'x'),
                  std::string(2000, 'x') + "\xE2\x80\xA6"},
        BoundCase{"the_cut_never_splits_a_character",
                  std::string(1999, 'x') + "\xC3\x9C" "ber",
                  std::string(1999, 'x') + "\xC3\x9C" "\xE2\x80\xA6"},
        BoundCase{"open_tags_are_closed_after_the_cut",
                  "<b>" + std::string(2500, 'x'), "<b>" + std::string(1997, 'x') + "\xE2\x80\xA6</b>"},
        BoundCase{"a_title_of_exactly_the_bound_is_whole", std::string(2000, 'x'),
                  std::string(2000, 'x')}),
    [](const testing::TestParamInfo<BoundCase>& info) { return info.param.name; });

TEST(Page, TwentyThousandNestedTagsGiveAShortShallowRow) {
    ArticleList list;
    list.Append("http://a/1", Repeat("<i>", 20000) + "deep" + Repeat("</i>", 20000), "d", "c",
                "enabled");
    const std::string page = BuildPage(list, 1, false, "");
    const size_t cell = page.find("<td>") + 4;
    const std::string shown = page.substr(cell, page.find(" <a href='http://a/1'>[more]") - cell);
    // Escaping at most doubles what is shown.
    EXPECT_LT(shown.size(), 3 * kMaxTitleShown);
    size_t open = 0;
    for (size_t at = shown.find("<i>"); at != std::string::npos; at = shown.find("<i>", at + 1)) ++open;
    EXPECT_EQ(open, kMaxTitleTagDepth);
    EXPECT_EQ(shown.substr(shown.size() - 16 * 4 - 3), "\xE2\x80\xA6" + Repeat("</i>", 16));
}

}  // namespace
