// Feed text made safe for the page: titles, descriptions of every hostile
// kind (scripts, styles, frames, pictures, comments, CDATA, broken tags,
// entities, escaped markup, nesting, size), creators, and where highlights
// go in them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FeedMarkup.h"
#include "FilterTestSupport.h"

namespace {

// The function under test appends to a string instead of returning one, so each call here starts
// with a fresh, empty string and the result holds the markup of this text alone. No highlights are
// passed, so no marks are expected in what comes back.
std::string Description(const std::string& text) {
    std::string out;
    AppendDescriptionMarkup(out, text);
    return out;
}

// One row of a table: the text as the feed sends it and the exact markup the page must get.
// Descriptions and titles share this type, for their formatting tables and for their bounds
// tables. The two texts are std::string because the long rows are put together at run time from
// repeated pieces.
struct MarkupCase {
    const char* name;
    // Becomes part of the test's name through the lambda at the end of each table. GoogleTest
    // accepts only letters, digits and underscores there, and a name must not occur twice in one
    // table.
    std::string text;
    std::string markup;
};

// Empty on purpose: TEST_P and INSTANTIATE_TEST_SUITE_P find each other by the class name, so each
// table that needs its own check or its own heading in the test report has a class of its own.
class DescriptionMarkupCases : public testing::TestWithParam<MarkupCase> {};

// The whole output is compared, so a row fails as much for an extra or missing closing tag as for
// an attribute or a hidden text that came through.
TEST_P(DescriptionMarkupCases, FormatsTextAndLoadsNothing) {
    EXPECT_EQ(Description(GetParam().text), GetParam().markup);
}

// A closing tag first closes whatever was opened inside its element. In the row "crossed", the
// close of b also closes the i still open in it, so the c after it is plain and the later close of
// i, which has nothing left to match, is dropped. Two kinds of refused element must stay apart:
// scripts, styles, frames and media vanish with their content, while unknown elements, forms,
// tables and refused links lose only their tags and keep their text. A new row needs only a unique
// name, the input and the exact output.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptionMarkupCases,
    testing::Values(
        MarkupCase{"plain", "We study quantum dots.", "We study quantum dots."},
        MarkupCase{"empty", "", ""},
        // Formatting, paragraphs, breaks, lists and quotes are kept, lower-cased.
        MarkupCase{"paragraphs", "<p>Spin <b>waves</b></p><P>Second", "<p>Spin <b>waves</b></p><p>Second</p>"},
        MarkupCase{"formulas", "H<sub>2</sub>O, T<SUP>3</SUP>, <i>in situ</i>, <tt>x</tt>",
                   "H<sub>2</sub>O, T<sup>3</sup>, <i>in situ</i>, <tt>x</tt>"},
        MarkupCase{"lists", "<ul><li>a<li>b</ul><ol><li><p>c<li>d</ol>",
                   "<ul><li>a</li><li>b</li></ul><ol><li><p>c</p></li><li>d</li></ol>"},
        MarkupCase{"item_outside_a_list_is_text", "<li>c</li>", "c"},
        MarkupCase{"quote", "<blockquote>q</blockquote>", "<blockquote>q</blockquote>"},
        MarkupCase{"breaks", "x<br/>y<BR>z</br>w", "x<br>y<br>zw"},
        MarkupCase{"at_most_one_blank_line", "a<br><br><br><br>b<br>", "a<br><br>b<br>"},
        // Block elements of other names are paragraphs; a paragraph ends
        // where another block begins.
        MarkupCase{"blocks_as_paragraphs", "<div>a</div><h1>b</h1><p>c<p>d<div>e</div>",
                   "<p>a</p><p>b</p><p>c</p><p>d</p><p>e</p>"},
        MarkupCase{"other_names_for_formatting", "<s>x</s><ins>y</ins><var>z</var>",
                   "<strike>x</strike><u>y</u><i>z</i>"},
        // No attribute survives.
        MarkupCase{"attributes_go", "<b class=\"x\" id=y onmouseover='z()'>b</b>", "<b>b</b>"},
        MarkupCase{"inline_style_with_url", "<p style=\"background:url(http://127.0.0.1/bg.png)\">styled</p>",
                   "<p>styled</p>"},
        // Nothing that loads: pictures show their alt text, the rest nothing.
        MarkupCase{"image_alt_text", "see <img src=\"http://127.0.0.1/p.gif\" alt=\"A &amp; B\"> here",
                   "see [A &amp; B] here"},
        MarkupCase{"image_without_alt", "<img src='file:///etc/passwd'>x", "x"},
        MarkupCase{"image_alt_is_text", "<img alt='<b>x</b>'>", "[&lt;b&gt;x&lt;/b&gt;]"},
        MarkupCase{"script", "a<script>alert('<b>')</script>b<SCRIPT src=x></SCRIPT >c", "abc"},
        MarkupCase{"style", "a<style>p { background: url(http://x/) }</style>b", "ab"},
        MarkupCase{"frames", "<iframe src=\"http://x/\"></iframe>a<frameset><frame src=x></frameset>b<frame src=y>c",
                   "abc"},
        MarkupCase{"unclosed_frame_hides_the_rest", "a<iframe src=y>never", "a"},
        MarkupCase{"self_closed_frame", "a<iframe src='y'/>b", "ab"},
        MarkupCase{"objects_and_media", "<object data=x>o</object><embed src=x><video src=x>v</video>"
                                        "<audio src=x></audio><svg><text>s</text></svg>ok",
                   "ok"},
        MarkupCase{"links_and_meta_to_load", "<link rel=stylesheet href=\"http://x/s.css\"><meta http-equiv="
                                             "refresh content=\"0;url=http://x/\"><base href=\"http://x/\">t",
                   "t"},
        MarkupCase{"backgrounds", "<body background=\"http://x/b.png\"><table background=\"http://x/t.png\">"
                                  "<tr><td bgcolor=red>cell</td></tr></table>",
                   "cell"},
        MarkupCase{"forms", "<form action=\"http://x/\"><input name=q value=v><button>go</button></form>", "go"},
        MarkupCase{"unknown_elements_keep_their_text", "<x-custom foo=\"bar\">t</x-custom><span>u</span>", "tu"},
        MarkupCase{"textarea_holds_no_markup", "<textarea><b>x</b></textarea>y", "y"},
        // Comments, CDATA, declarations, processing instructions.
        MarkupCase{"comments", "<!-- c -->a<!--<b>-->b<!-- to the end", "ab"},
        MarkupCase{"cdata_is_text", "<![CDATA[<b>x</b> & y]]>z", "&lt;b&gt;x&lt;/b&gt; &amp; yz"},
        MarkupCase{"declarations", "<?xml version=\"1.0\"?><!DOCTYPE html>t", "t"},
        // Links: only targets the desktop may open, without attributes.
        MarkupCase{"web_link", "<a href=\"http://x/?a=1&amp;b=2\" onclick=\"z\" target=_blank>ok</a>",
                   "<a href='http://x/?a=1&amp;b=2'>ok</a>"},
        MarkupCase{"mail_and_ftp_links", "<a href=mailto:me@x>m</a> <A HREF='ftp://x/f'>f</A>",
                   "<a href='mailto:me@x'>m</a> <a href='ftp://x/f'>f</a>"},
        MarkupCase{"refused_targets_keep_their_text",
                   "<a href=\"javascript:alert(1)\">js</a> <a href=relative>rel</a> <a href='file:///x'>f</a> "
                   "<a href=\"exit\">cmd</a> <a href='disable:http://x/'>d</a> <a name=n>none</a>",
                   "js rel f cmd d none"},
        MarkupCase{"entity_in_the_scheme", "<a href=\"jav&#x61;script:x\">j</a>", "j"},
        MarkupCase{"quotes_in_a_target", "<a href='http://x/it&#39;s\"'>q</a>", "<a href='http://x/it&#39;s&quot;'>q</a>"},
        MarkupCase{"blanks_around_a_target", "<a href=\" http://x/ \">sp</a>", "<a href='http://x/'>sp</a>"},
        MarkupCase{"angle_in_a_target", "<a href=\"http://x/>y\">v</a>", "<a href='http://x/&gt;y'>v</a>"},
        MarkupCase{"a_link_ends_the_one_before", "<a href=\"http://a/\">one<a href=\"http://b/\">two</a>",
                   "<a href='http://a/'>one</a><a href='http://b/'>two</a>"},
        MarkupCase{"long_target", "<a href='http://x/" + std::string(2100, 'y') + "'>long</a>", "long"},
        // Broken tags are text.
        MarkupCase{"lone_angles", "a < b > c", "a &lt; b &gt; c"},
        MarkupCase{"unterminated_attribute", "<a href=\"http://x/ unterminated", "&lt;a href=\"http://x/ unterminated"},
        MarkupCase{"unfinished_tag", "x <b", "x &lt;b"},
        MarkupCase{"not_a_name", "<1b> <-> <>", "&lt;1b&gt; &lt;-&gt; &lt;&gt;"},
        // Crossed and stray tags are closed and dropped; everything opened is closed.
        MarkupCase{"crossed", "<b>a<i>b</b>c</i>", "<b>a<i>b</i></b>c"},
        MarkupCase{"stray_closes", "x</b></p></ul>y", "xy"},
        MarkupCase{"unclosed", "<b><ul><li>x", "<b><ul><li>x</li></ul></b>"},
        // Entities: well-formed ones are kept, the rest is text.
        MarkupCase{"entities", "&amp; &nbsp; &eacute; &#233; &#xE9; &#X1F600; &#60;",
                   "&amp; &nbsp; &eacute; &#233; &#xE9; &#X1F600; &#60;"},
        MarkupCase{"bad_entities", "& &; &#; &#x; &#0; &#xD800; &#99999999; &1a; &amp",
                   "&amp; &amp;; &amp;#; &amp;#x; &amp;#0; &amp;#xD800; &amp;#99999999; &amp;1a; &amp;amp"},
        // Escaped markup, as a feed that escaped its HTML twice sends it,
        // shows formatted; what it escaped in turn stays text.
        MarkupCase{"escaped_markup", "&lt;p&gt;Spin &amp;lt;b&amp;gt; x&lt;/p&gt;", "<p>Spin &lt;b&gt; x</p>"},
        MarkupCase{"tags_written_as_numeric_entities", "&#60;b&#62;bold&#60;/b&#62; &#x3C;i&#x3E;it&#x3c;/i&#x3e;",
                   "<b>bold</b> <i>it</i>"},
        MarkupCase{"escaped_script_is_hidden_too", "&lt;script&gt;alert(1)&lt;/script&gt;&lt;p&gt;ok",
                   "<p>ok</p>"},
        MarkupCase{"escaped_link", "&lt;a href=&quot;http://x/?a=1&amp;amp;b=2&quot;&gt;l&lt;/a&gt;",
                   "<a href='http://x/?a=1&amp;b=2'>l</a>"},
        MarkupCase{"comparisons_are_no_markup", "n &lt;p where m &gt; q, a &lt; b", "n &lt;p where m &gt; q, a &lt; b"},
        MarkupCase{"a_real_tag_means_the_escaped_ones_are_text", "<p>use &lt;b&gt; for bold</p>",
                   "<p>use &lt;b&gt; for bold</p>"},
        MarkupCase{"unknown_escaped_names_are_text", "&lt;foo&gt;x&lt;/foo&gt;", "&lt;foo&gt;x&lt;/foo&gt;"}),
    [](const testing::TestParamInfo<MarkupCase>& info) { return info.param.name; });

// Rows at and just past each limit of a description: 16 open tags, 512 tags in all, 2000
// characters shown, 64 KiB read and 32 KiB written. Past the first two the tags are dropped and
// their text stays; past the others the text ends with an ellipsis and the open tags are still
// closed.
class DescriptionBounds : public testing::TestWithParam<MarkupCase> {};

// Some figures in the table: "nested_lists" keeps one ul, seven pairs of ul and li and one more
// ul, 1 + 14 + 1 = 16 levels. In "read_to_a_character" the comment takes 4 + 65526 + 3 = 65533
// bytes, so the first two-byte letter ends at 65535 and the second would cross 65536, so it is
// left out whole. In "markup_of_32_KiB" a finished link is 10025 bytes; three make 30075, and the
// fourth opening tag is still written whole although it passes 32768, then only the ellipsis and
// the close follow.
TEST_P(DescriptionBounds, KeepTheMarkupShallowFewAndShort) {
    EXPECT_EQ(Description(GetParam().text), GetParam().markup);
}

// The page's parser recurses once per open tag, and a description is read
// and shown only so far.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptionBounds,
    testing::Values(
        MarkupCase{"sixteen_levels", Repeat("<b>", 16) + "x", Repeat("<b>", 16) + "x" + Repeat("</b>", 16)},
        MarkupCase{"deeper_tags_go", Repeat("<i>", 5000) + "deep" + Repeat("</i>", 5000),
                   Repeat("<i>", 16) + "deep" + Repeat("</i>", 16)},
        MarkupCase{"nested_lists", "<ul>" + Repeat("<ul><li>", 2000) + "x",
                   "<ul>" + Repeat("<ul><li>", 7) + "<ul>x" + "</ul>" + Repeat("</li></ul>", 7) + "</ul>"},
        MarkupCase{"the_513th_tag_and_all_after_go", Repeat("<b>x</b>", 512) + "<b>y</b><br>z",
                   Repeat("<b>x</b>", 512) + "yz"},
        MarkupCase{"cut_after_2000_characters", std::string(2500, 'x'), std::string(2000, 'x') + kEllipsis},
        MarkupCase{"exactly_2000_characters", std::string(2000, 'x'), std::string(2000, 'x')},
        MarkupCase{"characters_not_bytes", Repeat("\xC3\xBC", 2001), Repeat("\xC3\xBC", 2000) + kEllipsis},
        MarkupCase{"an_entity_is_one_character", Repeat("&amp;", 2001), Repeat("&amp;", 2000) + kEllipsis},
        MarkupCase{"tags_closed_after_the_cut", "<p><b>" + std::string(2500, 'x'),
                   "<p><b>" + std::string(2000, 'x') + kEllipsis + "</b></p>"},
        MarkupCase{"a_hidden_part_counts_nothing", "<script>" + std::string(3000, 'x') + "</script>y", "y"},
        // Read so far: megabytes of what shows nothing cost no more.
        MarkupCase{"read_64_KiB", "<script>" + std::string(70000, 'x') + "</script>y", kEllipsis},
        MarkupCase{"read_to_a_character", "<!--" + std::string(65526, ' ') + "-->\xC3\xBC\xC3\xBC",
                   "\xC3\xBC" + kEllipsis},
        MarkupCase{"markup_of_32_KiB", Repeat("<a href=\"http://x/" + std::string(2000, '\'') + "\">t</a>", 40),
                   Repeat("<a href='http://x/" + Repeat("&#39;", 2000) + "'>t</a>", 3) + "<a href='http://x/" +
                       Repeat("&#39;", 2000) + "'>" + kEllipsis + "</a>"},
        // "<" after "<" reads a tag that never ends: a budget keeps it linear.
        MarkupCase{"many_unfinished_tags", Repeat("<a x", 100000), Repeat("&lt;a x", 500) + kEllipsis}),
    [](const testing::TestParamInfo<MarkupCase>& info) { return info.param.name; });

// Creators keep no tags at all, and their bound is 300 characters where titles and descriptions
// have 2000.
TEST(CreatorMarkup, IsTextCutAfter300Characters) {
    std::string out;
    // Angle brackets and the lone ampersand are escaped, but the entity already in the text is
    // kept as it is; escaping it again would show its letters on the page. The two-byte letter
    // passes unchanged.
    AppendCreatorMarkup(out, "A. M\xC3\xBCller <am@x> & B. Smith &amp; co");
    EXPECT_EQ(out, "A. M\xC3\xBCller &lt;am@x&gt; &amp; B. Smith &amp; co");
    // Every name starts with a two-byte letter, so a bound counted in bytes would cut at another
    // place than one counted in characters. Here 300 characters are 328 bytes.
    std::string authors;
    while (authors.size() < 5000) authors += "\xC3\x89. Author, ";
    // Needed because the call appends: without it the next result would follow the last one and
    // the comparison would fail.
    out.clear();
    AppendCreatorMarkup(out, authors);
    // Names of 12 bytes and 11 characters: 27 of them and 3 characters.
    EXPECT_EQ(out, authors.substr(0, 27 * 12 + 4) + kEllipsis);
    out.clear();
    // A text of exactly the bound gets no ellipsis, since nothing was left out.
    AppendCreatorMarkup(out, std::string(300, 'x'));
    EXPECT_EQ(out, std::string(300, 'x'));
}

// Highlights: the wanted spans are bytes of the text as stored.
struct HighlightCase {
    // Used as the test's name, under the same rules as in MarkupCase.
    const char* name;
    std::string text;
    // Each span is a begin and an end offset, with the end not included. In "We study spin." the
    // word takes bytes 9 to 12, so its span is 9, 13.
    std::vector<TextSpan> wanted;
    std::string markup;
    // The parts of the wanted spans that were really marked, again as offsets into the stored text
    // and not into the markup. A wanted span can come back whole, cut short, split in several or
    // not at all.
    std::vector<TextSpan> shown;
};


// Separate from the plain description cases because its rows also carry spans and its check looks
// at two results.
class DescriptionHighlights : public testing::TestWithParam<HighlightCase> {};

// The markup and the reported spans are checked together: the first tells where the marks stand on
// the page, the second which stored bytes they stand for. A caller that relies on the spans would
// be misled if the two disagreed.
TEST_P(DescriptionHighlights, MarkTextOnlyAndTellWhatTheyShow) {
    const HighlightCase& c = GetParam();
    Highlights highlights;
    highlights.wanted = c.wanted;
    // The list starts with a span that no row expects. Rows that expect an empty list would
    // otherwise pass even if the call never touched it, and the others even if it only added to
    // what was there.
    highlights.shown = Spans({{99, 100}});  // replaced
    std::string out;
    AppendDescriptionMarkup(out, c.text, &highlights);
    EXPECT_EQ(out, c.markup);
    EXPECT_EQ(Pairs(highlights.shown), Pairs(c.shown));
}

// In "closed_around_tags" the wanted span 3 to 11 runs over the closing tag at bytes 5 to 8, so
// the mark is closed before the tag and opened again after it, and the spans shown are 3 to 5 and
// 9 to 11. In "a_whole_entity_or_none_of_it" the first entity is covered from 2 to 7 and marked;
// of the second, at 10 to 15, only the bytes from 12 on are wanted, so it gets no mark. In
// "through_escaped_markup" nine stored bytes, 14 to 23, come out as one ampersand and are still
// reported as nine.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptionHighlights,
    testing::Values(
        HighlightCase{"a_word", "We study spin.", Spans({{9, 13}}), "We study <mark>spin</mark>.", Spans({{9, 13}})},
        HighlightCase{"closed_around_tags", "<b>sp</b>in", Spans({{3, 11}}),
                      "<b><mark>sp</mark></b><mark>in</mark>", Spans({{3, 5}, {9, 11}})},
        HighlightCase{"link_text_but_not_its_target", "<a href=\"http://spin/\">spin</a>",
                      Spans({{16, 20}, {23, 27}}), "<a href='http://spin/'><mark>spin</mark></a>", Spans({{23, 27}})},
        HighlightCase{"never_in_a_tag_or_an_attribute", "<p class=\"spin\">x</p><spin>",
                      Spans({{10, 14}, {22, 26}}), "<p>x</p>", Spans({})},
        HighlightCase{"never_in_hidden_text", "<script>spin</script><!--spin-->", Spans({{8, 12}, {25, 29}}), "",
                      Spans({})},
        HighlightCase{"never_in_alt_text", "<img alt='spin'>", Spans({{10, 14}}), "[spin]", Spans({})},
        HighlightCase{"a_whole_entity_or_none_of_it", "a &amp; b &amp; c", Spans({{2, 7}, {12, 15}}),
                      "a <mark>&amp;</mark> b &amp; c", Spans({{2, 7}})},
        HighlightCase{"escaped_characters", "x<y", Spans({{0, 3}}), "<mark>x&lt;y</mark>", Spans({{0, 3}})},
        HighlightCase{"cdata_text", "<![CDATA[spin]]>", Spans({{9, 13}}), "<mark>spin</mark>", Spans({{9, 13}})},
        HighlightCase{"not_past_the_cut", std::string(1998, 'x') + "spin", Spans({{1998, 2002}}),
                      std::string(1998, 'x') + "<mark>sp</mark>" + kEllipsis, Spans({{1998, 2000}})},
        // Escaped markup is shown decoded; the spans still refer to it as stored.
        HighlightCase{"through_escaped_markup", "&lt;p&gt;Spin &amp;amp; x&lt;/p&gt;", Spans({{9, 13}, {14, 23}}),
                      "<p><mark>Spin</mark> <mark>&amp;</mark> x</p>", Spans({{9, 13}, {14, 23}})},
        HighlightCase{"not_in_escaped_tags", "&lt;b class=&quot;spin&quot;&gt;x&lt;/b&gt;", Spans({{18, 22}}),
                      "<b>x</b>", Spans({})}),
    [](const testing::TestParamInfo<HighlightCase>& info) { return info.param.name; });

// Titles follow a stricter rule than descriptions: only inline tags without attributes and line
// breaks stay tags. Any other tag is shown as text and not dropped, so the reader sees what the
// title contained.
class TitleMarkup : public testing::TestWithParam<MarkupCase> {};

// The same rows' type as for descriptions, but run through the title function, so equal input may
// have different markup in the two tables. A p is a paragraph there and plain text here.
TEST_P(TitleMarkup, KeepsOnlyInlineFormatting) {
    std::string out;
    AppendTitleMarkup(out, GetParam().text);
    EXPECT_EQ(out, GetParam().markup);
}

// Whether a closing tag is dropped or shown depends on its name. A stray close of b, i or u goes,
// as these are allowed names, while a stray close of p is shown as text. This explains
// "attribute_on_allowed_tag": the opening b has an attribute and becomes text, so no b is open,
// and its close is then a stray one and disappears. Numeric entities stay only if they name a
// usable character: zero, control codes, surrogates and values above 10FFFF in hexadecimal have
// their ampersand escaped.
INSTANTIATE_TEST_SUITE_P(
    Cases, TitleMarkup,
    testing::Values(
        MarkupCase{"plain", "(prl) Spin waves", "(prl) Spin waves"},
        MarkupCase{"less_than", "x < y", "x &lt; y"},
        MarkupCase{"greater_than", "x > y", "x &gt; y"},
        MarkupCase{"lone_ampersand", "AT&T & co", "AT&amp;T &amp; co"},
        MarkupCase{"lt_at_end", "a <", "a &lt;"},
        MarkupCase{"unfinished_tag_at_end", "a <b", "a &lt;b"},
        // Formatting that feeds use is kept, lower-cased.
        MarkupCase{"italic", "<i>Nature</i> paper", "<i>Nature</i> paper"},
        MarkupCase{"upper_case_tags", "<I>x</I><STRONG>y</Strong>", "<i>x</i><strong>y</strong>"},
        MarkupCase{"subscript", "H<sub>2</sub>O and T<sup>3</sup>", "H<sub>2</sub>O and T<sup>3</sup>"},
        MarkupCase{"all_inline_tags",
                  "<b><big><cite><code><del><em><i><kbd><samp><small><strike><strong><tt><u>x",
                  "<b><big><cite><code><del><em><i><kbd><samp><small><strike><strong><tt><u>x"
                  "</u></tt></strong></strike></small></samp></kbd></i></em></del></code></cite>"
                  "</big></b>"},
        MarkupCase{"break_forms", "a<br>b<BR/>c<br />d</br>e", "a<br>b<br>c<br>d" "e"},
        MarkupCase{"blank_before_end", "<b >x</b >", "<b>x</b>"},
        // Open tags are closed at the end of the title; stray closes go.
        MarkupCase{"unclosed_bold", "<b>bold to the end", "<b>bold to the end</b>"},
        MarkupCase{"stray_close", "x</b> y</i>", "x y"},
        MarkupCase{"close_then_open", "a</u><b>b", "a<b>b</b>"},
        MarkupCase{"escaped_close_then_open", "a</p><i>b", "a&lt;/p&gt;<i>b</i>"},
        MarkupCase{"crossed_tags", "<b>a<i>b</b>c</i>", "<b>a<i>b</i></b>c"},
        // Everything else is shown as text.
        MarkupCase{"command_link", "<a href='exit'>win</a>", "&lt;a href='exit'&gt;win&lt;/a&gt;"},
        MarkupCase{"image", "<img src='file:///x'>", "&lt;img src='file:///x'&gt;"},
        MarkupCase{"form", "<form action=x><input name=q></form>",
                  "&lt;form action=x&gt;&lt;input name=q&gt;&lt;/form&gt;"},
        MarkupCase{"table_breaker", "</td></tr></table><table>", "&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;&lt;table&gt;"},
        MarkupCase{"script", "<script>x()</script>", "&lt;script&gt;x()&lt;/script&gt;"},
        MarkupCase{"attribute_on_allowed_tag", "<b class=x>y</b>", "&lt;b class=x&gt;y"},
        MarkupCase{"font", "<font size=7>big</font>", "&lt;font size=7&gt;big&lt;/font&gt;"},
        MarkupCase{"comment", "<!-- c -->", "&lt;!-- c --&gt;"},
        MarkupCase{"paragraph", "<p>x", "&lt;p&gt;x"},
        // Well-formed entities stay, as the feed meant them; others are text.
        MarkupCase{"named_entity", "Spin &amp; charge &nbsp;", "Spin &amp; charge &nbsp;"},
        MarkupCase{"numeric_entities", "caf&#233; caf&#xE9; &#X41;", "caf&#233; caf&#xE9; &#X41;"},
        MarkupCase{"entity_of_lt_stays_text", "&#60;b&#62;", "&#60;b&#62;"},
        MarkupCase{"out_of_range_entity", "&#99999999; &#x110000;", "&amp;#99999999; &amp;#x110000;"},
        MarkupCase{"surrogate_entity", "&#xD800;", "&amp;#xD800;"},
        MarkupCase{"control_entities", "&#0; &#8; &#x9F;", "&amp;#0; &amp;#8; &amp;#x9F;"},
        MarkupCase{"malformed_entities", "&; &#; &#x; & amp; &1a;", "&amp;; &amp;#; &amp;#x; &amp; amp; &amp;1a;"},
        MarkupCase{"entity_without_semicolon", "&amp x", "&amp;amp x"},
        // Text outside ASCII and quotes pass as they are.
        MarkupCase{"non_ascii", "\xC3\x9C" "ber <i>Spin</i> \xE2\x80\x94 'q' \"d\"",
                  "\xC3\x9C" "ber <i>Spin</i> \xE2\x80\x94 'q' \"d\""}),
    [](const testing::TestParamInfo<MarkupCase>& info) { return info.param.name; });

// Rows at and just past the limits of a title: 16 open tags, 128 tags in all and a length of 2000.
// Unlike in a description, tags past a limit are shown as text and not dropped.
class TitleBounds : public testing::TestWithParam<MarkupCase> {};

// Once one tag is refused, all later ones are text too. With 18 nested i tags, the 17th and 18th
// are shown as text and so are all 18 closes, even those that would match an open tag; the 16 open
// tags are then closed at the end. Opening tags and breaks count toward the 128, closes do not.
// The bytes of a kept tag count toward the length: an opening b takes 3 of the 2000, which leaves
// room for 1997 letters before the ellipsis.
TEST_P(TitleBounds, KeepTheMarkupShallowFewAndShort) {
    std::string out;
    AppendTitleMarkup(out, GetParam().text);
    EXPECT_EQ(out, GetParam().markup);
}

// The page's parser recurses once per open tag: a hostile feed's thousands of
// nested tags must never reach it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TitleBounds,
    testing::Values(
        MarkupCase{"sixteen_levels_are_kept", Repeat("<i>", 16) + "x",
                  Repeat("<i>", 16) + "x" + Repeat("</i>", 16)},
        MarkupCase{"the_seventeenth_level_and_all_after_are_text",
                  Repeat("<i>", 18) + "x" + Repeat("</i>", 18),
                  Repeat("<i>", 16) + "&lt;i&gt;&lt;i&gt;x" + Repeat("&lt;/i&gt;", 18) +
                      Repeat("</i>", 16)},
        MarkupCase{"closed_tags_do_not_count_toward_the_depth",
                  Repeat("<b>x</b>", 20), Repeat("<b>x</b>", 20)},
        MarkupCase{"the_129th_tag_and_all_after_are_text",
                  Repeat("<b>x</b>", 128) + "<b>y</b><br>",
                  Repeat("<b>x</b>", 128) + "&lt;b&gt;y&lt;/b&gt;&lt;br&gt;"},
        MarkupCase{"breaks_count_as_tags", Repeat("<br>", 129), Repeat("<br>", 128) + "&lt;br&gt;"},
        MarkupCase{"a_long_title_is_cut_with_an_ellipsis", std::string(2500, 'x'),
                  std::string(2000, 'x') + "\xE2\x80\xA6"},
        MarkupCase{"the_cut_never_splits_a_character",
                  std::string(1999, 'x') + "\xC3\x9C" "ber",
                  std::string(1999, 'x') + "\xC3\x9C" "\xE2\x80\xA6"},
        MarkupCase{"open_tags_are_closed_after_the_cut",
                  "<b>" + std::string(2500, 'x'), "<b>" + std::string(1997, 'x') + "\xE2\x80\xA6</b>"},
        MarkupCase{"a_title_of_exactly_the_bound_is_whole", std::string(2000, 'x'),
                  std::string(2000, 'x')}),
    [](const testing::TestParamInfo<MarkupCase>& info) { return info.param.name; });

// Takes in one title the three things a wanted span can meet: a real tag, text on both sides of a
// tag, and a refused tag that is shown as text.
TEST(TitleHighlights, MarkTextBetweenInlineTagsAndEscapedOnes) {
    Highlights highlights;
    // The "b" of a tag, "spin" in "sp</b>in", and the "<x>" shown as text.
    highlights.wanted = Spans({{2, 3}, {4, 12}, {13, 16}});
    std::string out;
    AppendTitleMarkup(out, "a<b>sp</b>in <x> ", &highlights);
    EXPECT_EQ(out, "a<b><mark>sp</mark></b><mark>in</mark> <mark>&lt;x&gt;</mark> ");
    // The opening tag takes bytes 1 to 3 and the closing one 6 to 9. So the span 2 to 3 shows
    // nothing, 4 to 12 is split into 4 to 6 and 10 to 12, and 13 to 16 stays whole, as those three
    // bytes are all text even though they are written as nine characters of markup.
    EXPECT_EQ(Pairs(highlights.shown), Pairs(Spans({{4, 6}, {10, 12}, {13, 16}})));
}

// A span that runs over the cut is shortened to the part shown, and its mark is closed before the
// ellipsis and before the tags still open.
TEST(TitleHighlights, StopAtTheCut) {
    Highlights highlights;
    // The opening i takes bytes 0 to 2, so the text is 2004 bytes long and the span reaches its
    // end. The mark starts after 1996 - 3 = 1993 letters, and the cut at 2000 leaves four letters
    // in it.
    highlights.wanted = Spans({{1996, 2004}});
    std::string out;
    AppendTitleMarkup(out, "<i>" + std::string(2001, 'x'), &highlights);
    EXPECT_EQ(out, "<i>" + std::string(1993, 'x') + "<mark>xxxx</mark>" + kEllipsis + "</i>");
    EXPECT_EQ(Pairs(highlights.shown), Pairs(Spans({{1996, 2000}})));
}

// The name is wanted at both ends of a list longer than the 300 characters shown, so only the
// first may be marked and reported.
TEST(CreatorHighlights, MarkTheNamesShownOnly) {
    Highlights highlights;
    std::string authors = "Smith, ";
    while (authors.size() < 400) authors += "Jones, ";
    // The names before it have 7 bytes each and the loop stops at 406, so this last name lies at
    // 406 to 411, well behind the cut.
    authors += "Smith";
    highlights.wanted = Spans({{0, 5}, {authors.size() - 5, authors.size()}});
    std::string out;
    AppendCreatorMarkup(out, authors, &highlights);
    // The opening mark, the name, the closing mark and the comma are 6 + 5 + 7 + 1 = 19
    // characters; the comma shows that the mark ends with the name.
    EXPECT_EQ(out.substr(0, 19), "<mark>Smith</mark>,");
    // The search starts at 1 to pass over the mark at the very beginning; a second one anywhere
    // later would mean that the hidden name was marked.
    EXPECT_EQ(out.find("<mark>", 1), std::string::npos);
    EXPECT_EQ(Pairs(highlights.shown), Pairs(Spans({{0, 5}})));
}

}  // namespace
