// Building the page of filtered articles: the header and the rows, opened or
// not, with what matched highlighted.
#include "PageBuilder.h"

#include <utility>

#include "MatchedTerms.h"
#include "PageLinks.h"
#include "standalones.h"

namespace {

// What a row shows besides its title and links: its abstract when open, the
// new mark, and the terms that made it match highlighted (none without
// matches).
struct RowReading {
    bool open = false;
    bool isNew = false;  // arrived since the page was last looked at
    const MatchedTerms* matches = nullptr;
};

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

// The mark that tells a row can open, and whether it is.
void AppendDisclosureMark(std::string& out, bool open) {
    out += open ? "\xE2\x96\xBE " : "\xE2\x96\xB8 ";  // "▾ ", "▸ "
}

// An opened row's abstract, under its title: the creator, the description
// and what matched where the row does not show it.
void AppendAbstract(std::string& out, const Article& article, RowMatches* matches) {
    out += "<abstract>";
    if (!article.creator.empty()) {
        out += "<font color='#404058'>";
        AppendCreatorMarkup(out, article.creator, matches ? matches->In(ArticleField::Creator) : nullptr);
        out += "</font>";
    }
    std::string description;
    AppendDescriptionMarkup(description, article.description,
                            matches ? matches->In(ArticleField::Description) : nullptr);
    // A paragraph or list starts on a line of its own anyway.
    const bool block = description.compare(0, 3, "<p>") == 0 || description.compare(0, 4, "<ul>") == 0 ||
                       description.compare(0, 4, "<ol>") == 0 || description.compare(0, 12, "<blockquote>") == 0;
    if (!article.creator.empty() && !description.empty() && !block) out += "<br>";
    out += description;
    std::string note;
    if (matches) matches->AppendNote(note);
    if (!note.empty()) out += "<br><font color='#606078'><i>" + note + "</i></font>";
    out += "</abstract>";
}

// email already without its trailing white space.
void AppendRow(std::string& out, const Article& article, size_t row, std::string_view email,
               const RowReading& reading) {
    RowMatches found;
    RowMatches* matches = nullptr;
    if (reading.matches) {
        reading.matches->Find(article, reading.open, found);
        matches = &found;
    }
    // As wide as the window, so that the colour bands of the rows line up.
    out += "<table width='100%' cellspacing='0' cellpadding='5'><tr bgcolor='";
    out += row % 2 == 0 ? "#F4F4FF" : "#FAFAFF";
    // The picture's column as narrow as the picture allows in every row: a
    // short row's table would otherwise give it a share of the spare width.
    out += "'><td width='1' valign='top'><a href='disable:";
    AppendAttributeValue(out, article.link);
    out += "'><img border=0 src='Images/x.gif'></a></td><td>";
    AppendDisclosureMark(out, reading.open);
    if (reading.isNew) AppendNewMark(out);
    AppendTitleMarkup(out, article.title, matches ? matches->In(ArticleField::Title) : nullptr);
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
    out += "'>[email]</a>";
    if (reading.open) AppendAbstract(out, article, matches);
    out += "</td>\n</table>";
}

}  // namespace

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
    const Article& article = row(r);
    if (r == firstNew) AppendNewSinceLine(out, lookTime);
    RowReading reading;
    reading.open = open && open(article);
    reading.isNew = r >= firstNew;
    reading.matches = matches.get();
    AppendRow(out, article, r, email, reading);
}

void FilteredPage::MarkNew(size_t firstNew_, std::string lookTime_) {
    firstNew = firstNew_;
    lookTime = std::move(lookTime_);
}

void FilteredPage::HighlightMatches(const FilterSettings& settings) {
    matches = std::make_shared<const MatchedTerms>(settings);
}

void FilteredPage::ShowAbstracts(OpenRows rows) { open = std::move(rows); }
