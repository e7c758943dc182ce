// Building the page of filtered articles, and the escaping of feed text in it.
#include "PageBuilder.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "PageLinks.h"
#include "standalones.h"

namespace {

// Inline formatting that feeds use in titles and the HTML view draws. "br" is
// the one empty element.
const std::string_view kInlineTags[] = {"b", "big", "cite", "code", "del", "em", "i", "kbd",
                                        "samp", "small", "strike", "strong", "sub", "sup",
                                        "tt", "u"};

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

struct Tag {
    std::string name;  // lower-case
    bool closing = false;
    size_t length = 0;  // bytes from "<" to ">" inclusive
};

// Reads "<name>", "</name>", "<name/>" or "<name />" at text[0]; no attributes.
bool ReadPlainTag(std::string_view text, Tag& tag) {
    tag.closing = false;
    size_t i = 1;
    if (i < text.size() && text[i] == '/') {
        tag.closing = true;
        ++i;
    }
    const size_t start = i;
    while (i < text.size() && (IsAsciiAlpha(text[i]) || IsAsciiDigit(text[i]))) ++i;
    if (i == start || i - start > 10) return false;
    tag.name.clear();
    for (size_t k = start; k < i; ++k) tag.name.push_back(AsciiLower(text[k]));
    while (i < text.size() && IsTrimSpace(text[i])) ++i;
    if (!tag.closing && i < text.size() && text[i] == '/') ++i;
    if (i >= text.size() || text[i] != '>') return false;
    tag.length = i + 1;
    return true;
}

bool IsInlineTag(std::string_view name) {
    return std::find(std::begin(kInlineTags), std::end(kInlineTags), name) != std::end(kInlineTags);
}

// Length of a well-formed entity at text[0] ("&amp;", "&#233;", "&#xE9;"), or
// 0. Numeric ones must name a printable character: the HTML view drops the
// whole page on a code point out of range.
size_t EntityLength(std::string_view text) {
    size_t i = 1;
    if (i < text.size() && text[i] == '#') {
        ++i;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        if (hex) ++i;
        const size_t start = i;
        unsigned long value = 0;
        while (i < text.size() && i - start < 8) {
            const char c = AsciiLower(text[i]);
            int digit;
            if (IsAsciiDigit(c)) digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else break;
            value = value * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
            ++i;
        }
        if (i == start || i >= text.size() || text[i] != ';') return 0;
        const bool printable = (value >= 0x20 && value < 0x7F) || value == 0x09 ||
                               (value >= 0xA0 && value <= 0x10FFFF &&
                                !(value >= 0xD800 && value <= 0xDFFF));
        return printable ? i + 1 : 0;
    }
    const size_t start = i;
    while (i < text.size() && i - start < 32 && (IsAsciiAlpha(text[i]) || IsAsciiDigit(text[i]))) ++i;
    if (i == start || !IsAsciiAlpha(text[start]) || i >= text.size() || text[i] != ';') return 0;
    return i + 1;
}

// The header's line ends in one break: the rows start on the next line.
void AppendHeader(std::string& out, size_t rows, int archived, bool offerUndo,
                  std::string_view notice) {
    out += "<b>";
    out += std::to_string(rows);
    out += " Filtered Articles (";
    out += std::to_string(archived);
    out += " Archived)</b> <a href='exit'>[quit]</a> <a href='configure'>[configure]</a> "
           "<a href='fetch'>[fetch]</a> <a href='recall'>[recall]</a>";
    if (offerUndo) out += " <a href='undo'>[undo]</a>";
    if (!notice.empty()) {
        out += " <i>";
        AppendAttributeValue(out, notice);  // its escapes make it text outside an attribute too
        out += "</i>";
    }
    out += "<br>";
}

// Above the first row that arrived since the page was last looked at.
void AppendNewSinceLine(std::string& out, std::string_view lookTime) {
    out += "<table width='100%' cellspacing='0' cellpadding='3'><tr><td><font color='#6A1B9A'>"
           "<b>New since ";
    AppendAttributeValue(out, lookTime);
    out += "</b></font></td></tr></table>";
}

// At the start of a new row's title.
void AppendNewMark(std::string& out) { out += "<font color='#6A1B9A'><b>NEW</b></font> "; }

// email already without its trailing white space.
void AppendRow(std::string& out, const Article& article, size_t row, std::string_view email,
               bool isNew) {
    // As wide as the window, so that the colour bands of the rows line up.
    out += "<table width='100%' cellspacing='0' cellpadding='5'><tr bgcolor='";
    out += row % 2 == 0 ? "#F4F4FF" : "#FAFAFF";
    // The picture's column as narrow as the picture allows in every row: a
    // short row's table would otherwise give it a share of the spare width.
    out += "'><td width='1' valign='top'><a href='disable:";
    AppendAttributeValue(out, article.link);
    out += "'><img border=0 src='Images/x.gif'></a></td><td>";
    if (isNew) AppendNewMark(out);
    AppendTitleMarkup(out, article.title);
    // A link that reads as one of the page's commands could not be told from
    // the command when clicked: it gets no link at all.
    if (IsPageCommand(article.link)) {
        out += " [more]";
    } else {
        out += " <a href='";
        AppendAttributeValue(out, article.link);
        out += "'>[more]</a>";
    }
    out += " <a href='";
    std::string target = "mailto:";
    target += email;
    target += "?subject=";
    AppendEscapedURL(target, article.title);
    target += "&body=";
    AppendEscapedURL(target, article.link);
    AppendAttributeValue(out, target);
    out += "'>[email]</a></td>\n</table>";
}

}  // namespace

void AppendAttributeValue(std::string& out, std::string_view value) {
    for (char c : value) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\'': out += "&#39;"; break;
            case '"': out += "&quot;"; break;
            default: out.push_back(c);
        }
    }
}

void AppendTitleMarkup(std::string& out, std::string_view title) {
    std::vector<std::string> open;
    Tag tag;
    size_t tags = 0;
    bool markup = true;  // false once a bound is reached: the rest is text
    size_t i = 0;
    while (i < title.size()) {
        const char c = title[i];
        if (i >= kMaxTitleShown && (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            out += "\xE2\x80\xA6";  // "…"
            break;
        }
        if (markup && c == '<' && ReadPlainTag(title.substr(i), tag) &&
            (tag.name == "br" || IsInlineTag(tag.name))) {
            if (!tag.closing && (++tags > kMaxTitleTags ||
                                 (tag.name != "br" && open.size() >= kMaxTitleTagDepth))) {
                markup = false;
                continue;
            }
            i += tag.length;
            if (tag.name == "br") {
                if (!tag.closing) out += "<br>";
            } else if (!tag.closing) {
                out += '<' + tag.name + '>';
                open.push_back(tag.name);
            } else {
                // Close what was opened inside it too; a closing tag with no
                // opening one is dropped, as a browser does.
                const auto match = std::find(open.rbegin(), open.rend(), tag.name);
                if (match != open.rend()) {
                    const size_t keep = static_cast<size_t>(open.rend() - match) - 1;
                    while (open.size() > keep) {
                        out += "</" + open.back() + '>';
                        open.pop_back();
                    }
                }
            }
        } else if (c == '<') {
            out += "&lt;";
            ++i;
        } else if (c == '>') {
            out += "&gt;";
            ++i;
        } else if (c == '&') {
            const size_t n = EntityLength(title.substr(i));
            if (n > 0) {
                out.append(title.substr(i, n));
                i += n;
            } else {
                out += "&amp;";
                ++i;
            }
        } else {
            out.push_back(c);
            ++i;
        }
    }
    // An unclosed tag must not format the rest of the page.
    while (!open.empty()) {
        out += "</" + open.back() + '>';
        open.pop_back();
    }
}

FilteredPage::FilteredPage(size_t rows_, RowSource row_, int archived_, bool offerUndo_,
                           std::string_view email_, std::string_view notice_)
    : rows(rows_),
      row(std::move(row_)),
      archived(archived_),
      offerUndo(offerUndo_),
      email(TrimRight(email_)),
      notice(notice_) {}

void FilteredPage::AppendItem(size_t item, std::string& out) const {
    if (item >= ItemCount()) return;
    if (item == 0) {
        AppendHeader(out, rows, archived, offerUndo, notice);
        return;
    }
    const size_t r = item - 1;
    if (r == firstNew) AppendNewSinceLine(out, lookTime);
    AppendRow(out, row(r), r, email, r >= firstNew);
}

void FilteredPage::MarkNew(size_t firstNew_, std::string lookTime_) {
    firstNew = firstNew_;
    lookTime = std::move(lookTime_);
}
