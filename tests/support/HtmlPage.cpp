// Reading and clicking the links of the article window's page.
#include "HtmlPage.h"

#include <wx/html/htmlcell.h>

#include "PageView.h"

namespace {

// Flattens the cell trees of the page's items into leaves and joins neighbouring leaves into
// links. PageLinks, CountLinks and ClickLink all search the result of Links, so they agree on what
// counts as one link. LinkOnScreen walks the leaves itself, because it needs the row of each cell
// and looks at visible rows only. A LinkCell does not own its cell.
struct LinkCell {
    wxHtmlCell* cell;
    wxString href;
};

void CollectLeaves(wxHtmlCell* cell, std::vector<wxHtmlCell*>& out) {
    for (; cell; cell = cell->GetNext()) {
        // Depth first, so leaves come out in document order; a container with children is not
        // listed itself.
        if (wxHtmlCell* child = cell->GetFirstChild()) CollectLeaves(child, out);
        else out.push_back(cell);
    }
}

// The words of one <a> each carry a copy of its link: a run of leaf cells
// with the same href is one link.
std::vector<LinkCell> Links(PageView* page) {
    std::vector<wxHtmlCell*> leaves;
    for (size_t item = 0; item < page->GetItemCount(); ++item)
        CollectLeaves(page->ItemCell(item), leaves);
    std::vector<LinkCell> links;
    bool inLink = false;
    for (wxHtmlCell* cell : leaves) {
        const wxHtmlLinkInfo* info = cell->GetLink();
        if (!info) {
            inLink = false;
            continue;
        }
        // Leaves with hrefs a, a, none, a give two links, and a, a, b also give two. inLink is
        // tested first, so back() is never called on an empty list.
        if (!inLink || links.back().href != info->GetHref()) links.push_back({cell, info->GetHref()});
        inLink = true;
    }
    return links;
}

}  // namespace

std::vector<wxString> PageLinks(PageView* page) {
    std::vector<wxString> out;
    for (const LinkCell& l : Links(page)) out.push_back(l.href);
    return out;
}

int CountLinks(PageView* page, const wxString& href) {
    int n = 0;
    for (const LinkCell& l : Links(page)) n += l.href == href;
    return n;
}

bool ClickLink(PageView* page, const wxString& href) {
    for (const LinkCell& l : Links(page)) {
        if (l.href != href) continue;
        wxMouseEvent up(wxEVT_LEFT_UP);
        up.SetEventObject(page);
        return l.cell->ProcessMouseClick(page, wxPoint(1, 1), up);
    }
    return false;
}

bool LinkOnScreen(PageView* page, const wxString& href, wxPoint& at) {
    for (size_t item = page->GetVisibleRowsBegin(); item < page->GetVisibleRowsEnd(); ++item) {
        std::vector<wxHtmlCell*> leaves;
        CollectLeaves(page->ItemCell(item), leaves);
        for (wxHtmlCell* cell : leaves) {
            const wxHtmlLinkInfo* info = cell->GetLink();
            if (!info || info->GetHref() != href) continue;
            const wxPoint inside = cell->GetAbsPos() + wxPoint(cell->GetWidth() / 2, cell->GetHeight() / 2);
            // A cell of 60 by 20 at (10, 5) has its middle at (40, 15); in a row starting at (0,
            // 40) that is (40, 55) in the window, which is then turned into screen coordinates.
            at = page->ClientToScreen(page->GetItemRect(item).GetTopLeft() + inside);
            return true;
        }
    }
    return false;
}

wxString PageText(PageView* page) { return page->ToText(); }
