// Reading and clicking the links of a page laid out by wxHtmlWindow.
#include "HtmlPage.h"

#include <wx/html/htmlcell.h>
#include <wx/html/htmlwin.h>

namespace {

struct LinkCell {
    wxHtmlCell* cell;
    wxString href;
};

void CollectLeaves(wxHtmlCell* cell, std::vector<wxHtmlCell*>& out) {
    for (; cell; cell = cell->GetNext()) {
        if (wxHtmlCell* child = cell->GetFirstChild()) CollectLeaves(child, out);
        else out.push_back(cell);
    }
}

// The words of one <a> each carry a copy of its link: a run of leaf cells
// with the same href is one link.
std::vector<LinkCell> Links(wxHtmlWindow* window) {
    std::vector<wxHtmlCell*> leaves;
    CollectLeaves(window->GetInternalRepresentation(), leaves);
    std::vector<LinkCell> links;
    bool inLink = false;
    for (wxHtmlCell* cell : leaves) {
        const wxHtmlLinkInfo* info = cell->GetLink();
        if (!info) {
            inLink = false;
            continue;
        }
        if (!inLink || links.back().href != info->GetHref()) links.push_back({cell, info->GetHref()});
        inLink = true;
    }
    return links;
}

}  // namespace

std::vector<wxString> PageLinks(wxHtmlWindow* window) {
    std::vector<wxString> out;
    for (const LinkCell& l : Links(window)) out.push_back(l.href);
    return out;
}

int CountLinks(wxHtmlWindow* window, const wxString& href) {
    int n = 0;
    for (const LinkCell& l : Links(window)) n += l.href == href;
    return n;
}

bool ClickLink(wxHtmlWindow* window, const wxString& href) {
    for (const LinkCell& l : Links(window)) {
        if (l.href != href) continue;
        wxMouseEvent up(wxEVT_LEFT_UP);
        up.SetEventObject(window);
        return l.cell->ProcessMouseClick(window, wxPoint(1, 1), up);
    }
    return false;
}

wxString PageText(wxHtmlWindow* window) { return window->ToText(); }
