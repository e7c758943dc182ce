// Reading and clicking the links of the article window's page.
#include "HtmlPage.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <wx/html/htmlcell.h>

#include "FrameFixture.h"
#include "PageView.h"

namespace {

// The first leaf cell of a link and its target. The cell belongs to the page, so it is good only
// while the page keeps its cells.
struct LinkCell {
    wxHtmlCell* cell;
    wxString href;
};

// Walks the cell and its following siblings depth first, so the leaves come out in page order. A
// container without children counts as a leaf too.
void CollectLeaves(wxHtmlCell* cell, std::vector<wxHtmlCell*>& out) {
    for (; cell; cell = cell->GetNext()) {
        if (wxHtmlCell* child = cell->GetFirstChild()) CollectLeaves(child, out);
        else out.push_back(cell);
    }
}

// The words of one <a> each carry a copy of its link: a run of leaf cells
// with the same href is one link.
std::vector<LinkCell> Links(PageView* page) {
    // The leaves of all items form one sequence, so a run of cells with the same href may go on
    // from one item into the next.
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
        // A new link starts after a cell without one or where the href changes: cells with x, x,
        // none, x, y give the links x, x, y. Testing inLink first also keeps back() off an empty
        // list.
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

// Clicks only the first link with this href, and hands the event straight to its cell, so the link
// need not be on screen. False when there is no such link or the cell did not handle the click.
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
    // GetVisibleRowsEnd is one past the last visible item.
    for (size_t item = page->GetVisibleRowsBegin(); item < page->GetVisibleRowsEnd(); ++item) {
        std::vector<wxHtmlCell*> leaves;
        CollectLeaves(page->ItemCell(item), leaves);
        for (wxHtmlCell* cell : leaves) {
            const wxHtmlLinkInfo* info = cell->GetLink();
            if (!info || info->GetHref() != href) continue;
            // The cell's position counts from its item, and the item's from the window. A 30x16
            // cell at (10, 5) has its middle at (25, 13); in an item at (0, 40) that is (25, 53)
            // in the window, then converted to screen pixels.
            const wxPoint inside = cell->GetAbsPos() + wxPoint(cell->GetWidth() / 2, cell->GetHeight() / 2);
            at = page->ClientToScreen(page->GetItemRect(item).GetTopLeft() + inside);
            return true;
        }
    }
    return false;
}

wxString PageText(PageView* page) {
    // As the HTML view converts its page: a new line wherever the text moves
    // to another container (paragraph, table cell, item).
    wxString text;
    for (size_t item = 0; item < page->GetItemCount(); ++item) {
        if (item > 0) text << wxT('\n');
        const wxHtmlContainerCell* cell = page->ItemCell(item);
        // Starts anew for each item, so its first cell adds no second line break to the one
        // written above.
        const wxHtmlCell* previous = nullptr;
        for (wxHtmlTerminalCellsInterator i(cell->GetFirstTerminal(), cell->GetLastTerminal()); i;
             ++i) {
            if (previous && previous->GetParent() != i->GetParent()) text << wxT('\n');
            text << i->ConvertToText(nullptr);
            previous = *i;
        }
    }
    return text;
}

// Joins the leaves with no line breaks between containers, unlike PageText.
wxString ItemText(PageView* page, size_t item) {
    std::vector<wxHtmlCell*> leaves;
    CollectLeaves(page->ItemCell(item), leaves);
    wxString text;
    for (const wxHtmlCell* cell : leaves) text << cell->ConvertToText(nullptr);
    return text;
}

bool WordOnScreen(PageView* page, size_t item, const wxString& word, wxRect& at) {
    // An item out of view has no place on the screen to report; at is then left as it was.
    if (item < page->GetVisibleRowsBegin() || item >= page->GetVisibleRowsEnd()) return false;
    std::vector<wxHtmlCell*> leaves;
    CollectLeaves(page->ItemCell(item), leaves);
    for (wxHtmlCell* cell : leaves) {
        // A cell's text may end in the blank that follows the word, so that is stripped before
        // comparing. Cells inside links are passed over, even when their word matches.
        if (cell->GetLink() || cell->ConvertToText(nullptr).Strip(wxString::trailing) != word) continue;
        const wxPoint topLeft = page->GetItemRect(item).GetTopLeft() + cell->GetAbsPos();
        at = wxRect(page->ClientToScreen(topLeft), wxSize(cell->GetWidth(), cell->GetHeight()));
        return true;
    }
    return false;
}

wxImage ScreenPixels(const wxRect& rect) {
    // The toolkit's screen device gives back what it drew last, not what the
    // server shows: ImageMagick reads the server.
    const std::string command = "import -window root -crop " + std::to_string(rect.width) + "x" +
                                std::to_string(rect.height) + "+" + std::to_string(rect.x) + "+" +
                                std::to_string(rect.y) + " +repage -depth 8 ppm:- 2>/dev/null";
    const std::string ppm = Shell(command);
    // "P6", width, height, the largest value, one blank, then the pixels.
    int width = 0, height = 0, largest = 0, header = 0;
    // %n stores how many characters were read and does not add to the result, hence 3. "P6\n10
    // 4\n255\n" gives header 11, so pixels start at byte 12 and at least 12 + 120 bytes are
    // needed. A largest value of 255 means one byte per colour. Output that fails these tests
    // gives an invalid image.
    if (sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &largest, &header) != 3 || largest != 255 ||
        ppm.size() < static_cast<size_t>(header) + 1 + 3u * width * height)
        return wxImage();
    wxImage image(width, height);
    // Both sides hold red, green and blue bytes row by row without padding, so one copy does; the
    // size test above keeps it inside ppm.
    memcpy(image.GetData(), ppm.data() + header + 1, 3u * width * height);
    return image;
}

int PixelsNear(const wxImage& image, int r, int g, int b) {
    // The limit is inclusive: for 100, values from 92 to 108 match. All three colours must be near
    // for a pixel to count.
    auto near = [](int a, int b) { return a - b <= 8 && b - a <= 8; };
    int n = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            n += near(image.GetRed(x, y), r) && near(image.GetGreen(x, y), g) && near(image.GetBlue(x, y), b);
    return n;
}
