// PageView: laying out, drawing and clicking the page a row at a time.
#include "PageView.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/html/htmlcell.h>
#include <wx/image.h>

namespace {

// The HTML view's margin around its page.
constexpr int kBorder = 10;
// The background of matched terms: clear on both row colours, dark text and
// blue links read well on it.
const wxColour kMarkColour(0xFF, 0xE0, 0x66);
// The outline of the selected row.
const wxColour kSelectionColour(0x35, 0x84, 0xE4);
// The id of an abstract's container, which tells its text from the title's.
const wxString kAbstractId = wxT("abstract");
// Items laid out per generation of the cache: many screens of rows.
constexpr size_t kGeneration = 1024;

// A picture drawn from a bitmap shared by every row, where the HTML view's
// own image cell would read and decode the file once per row.
class PictureCell : public wxHtmlCell {
public:
    explicit PictureCell(const wxBitmap& bitmap) : bitmap(bitmap) {
        if (bitmap.IsOk()) {
            m_Width = bitmap.GetWidth();
            m_Height = bitmap.GetHeight();
        }
        m_Descent = 0;  // on the baseline, as an image without "align"
    }
    void Draw(wxDC& dc, int x, int y, int, int, wxHtmlRenderingInfo&) override {
        if (bitmap.IsOk()) dc.DrawBitmap(bitmap, x + m_PosX, y + m_PosY, true);
    }

private:
    wxBitmap bitmap;  // reference counted: every row shares the pixels
};

class PictureHandler : public wxHtmlWinTagHandler {
public:
    explicit PictureHandler(PageView* view) : view(view) {}
    wxString GetSupportedTags() override { return wxT("IMG"); }
    bool HandleTag(const wxHtmlTag& tag) override {
        auto* cell = new PictureCell(view->Picture(tag.GetParam(wxT("SRC"))));
        m_WParser->ApplyStateToCell(cell);  // the link around it
        m_WParser->StopCollapsingSpaces();
        m_WParser->GetContainer()->InsertCell(cell);
        return false;
    }

private:
    PageView* view;
};

// The page's own tags, which feed text never carries (its markup is made
// safe first): "<abstract>", a row's abstract in a block of its own under
// the title line, and "<mark>", a highlighted term.
class ReadingHandler : public wxHtmlWinTagHandler {
public:
    wxString GetSupportedTags() override { return wxT("ABSTRACT,MARK"); }
    bool HandleTag(const wxHtmlTag& tag) override {
        if (tag.GetName() == wxT("MARK")) {
            Highlight(tag);
            return true;
        }
        m_WParser->CloseContainer();
        wxHtmlContainerCell* abstract = m_WParser->OpenContainer();
        abstract->SetId(kAbstractId);
        abstract->SetIndent(m_WParser->GetCharHeight() / 3, wxHTML_INDENT_TOP);
        m_WParser->OpenContainer();
        ParseInner(tag);
        m_WParser->CloseContainer();
        m_WParser->CloseContainer();
        m_WParser->OpenContainer();
        return true;
    }

private:
    void Highlight(const wxHtmlTag& tag) {
        const wxColour before = m_WParser->GetActualBackgroundColor();
        const int mode = m_WParser->GetActualBackgroundMode();
        m_WParser->SetActualBackgroundColor(kMarkColour);
        m_WParser->SetActualBackgroundMode(wxBRUSHSTYLE_SOLID);
        m_WParser->GetContainer()->InsertCell(new wxHtmlColourCell(kMarkColour, wxHTML_CLR_BACKGROUND));
        ParseInner(tag);
        m_WParser->SetActualBackgroundColor(before);
        m_WParser->SetActualBackgroundMode(mode);
        m_WParser->GetContainer()->InsertCell(new wxHtmlColourCell(
            before, mode == wxBRUSHSTYLE_TRANSPARENT ? wxHTML_CLR_TRANSPARENT_BACKGROUND
                                                     : wxHTML_CLR_BACKGROUND));
    }
};

}  // namespace

PageView::PageView(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxVListBox(parent, id, pos, size, wxBORDER_NONE, wxT("pageView")),
      parser(std::make_unique<wxHtmlWinParser>(this)) {
    SetBackgroundColour(*wxWHITE);
    parser->SetFS(&pictures);
    // GTK cannot draw a font of size 0, the "use the default" of other
    // toolkits: one small readable size for all seven HTML sizes instead.
    const int sizes[7] = {10, 10, 10, 10, 10, 10, 10};
    parser->SetFonts(wxT("Times"), wxT("Courier"), sizes);
    parser->AddTagHandler(new PictureHandler(this));
    parser->AddTagHandler(new ReadingHandler);

    Bind(wxEVT_LEFT_DOWN, &PageView::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &PageView::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &PageView::OnLeftUp, this);
    Bind(wxEVT_MOTION, &PageView::OnMotion, this);
    Bind(wxEVT_KEY_DOWN, &PageView::OnKeyDown, this);
    Bind(wxEVT_SIZE, &PageView::OnSize, this);
}

void PageView::ShowPage(FilteredPage shown) {
    page = std::move(shown);
    page.ShowAbstracts([this](const Article& article) { return openRows.count(article.link) > 0; });
    // Keeps the first row in view, as far as the new count allows; only the
    // rows in view and a sample for the scroll bar's estimate are laid out.
    // The selection keeps its place too, on a row.
    SetItemCount(page.ItemCount());
    if (GetSelection() == 0) SetSelection(wxNOT_FOUND);
    Refresh();
}

void PageView::ToggleRow(size_t row) {
    if (row + 1 >= page.ItemCount()) return;
    const std::string_view link = page.RowArticle(row).link;
    const auto open = openRows.find(link);
    if (open != openRows.end()) openRows.erase(open);
    else openRows.emplace(link);
    // The row's height changes: the rows in view are measured again from the
    // same first row, so nothing above it moves.
    RefreshAll();
}

void PageView::SetPicturesFolder(const wxString& folder) {
    pictures.ChangePathTo(folder, true);
    pictureCache.clear();
    ForgetLayouts();
    Refresh();
}

const wxBitmap& PageView::Picture(const wxString& src) {
    auto found = pictureCache.find(src);
    if (found != pictureCache.end()) return found->second;
    wxBitmap bitmap;
    std::unique_ptr<wxFSFile> file(pictures.OpenFile(src, wxFS_READ | wxFS_SEEKABLE));
    if (file) {
        const wxImage image(*file->GetStream(), wxBITMAP_TYPE_ANY);
        if (image.IsOk()) bitmap = wxBitmap(image);
    }
    return pictureCache[src] = bitmap;
}

std::unique_ptr<wxHtmlContainerCell> PageView::LayOut(const std::string& source,
                                                       bool header) const {
    wxClientDC dc(const_cast<PageView*>(this));
    parser->SetDC(&dc);
    std::unique_ptr<wxHtmlContainerCell> cell(
        static_cast<wxHtmlContainerCell*>(parser->Parse(wxString::FromUTF8(source))));
    // The page's margin, split between the items: the top one above the header.
    cell->SetIndent(kBorder, wxHTML_INDENT_LEFT | wxHTML_INDENT_RIGHT, wxHTML_UNITS_PIXELS);
    cell->SetIndent(header ? kBorder : 0, wxHTML_INDENT_TOP, wxHTML_UNITS_PIXELS);
    cell->SetIndent(0, wxHTML_INDENT_BOTTOM, wxHTML_UNITS_PIXELS);
    cell->SetAlignHor(wxHTML_ALIGN_CENTER);
    cell->Layout(layoutWidth);
    return cell;
}

wxHtmlContainerCell* PageView::ItemCell(size_t item) const {
    const int width = GetClientSize().x;
    if (width != layoutWidth) {
        ForgetLayouts();
        layoutWidth = width;
    }
    markup.clear();
    page.AppendItem(item, markup);
    auto found = layouts.find(markup);
    if (found != layouts.end()) return found->second.get();
    std::unique_ptr<wxHtmlContainerCell> cell;
    auto old = oldLayouts.find(markup);
    if (old != oldLayouts.end()) cell = std::move(old->second);
    else cell = LayOut(markup, item == 0);
    if (layouts.size() >= kGeneration) {
        oldLayouts = std::move(layouts);
        layouts.clear();
    }
    wxHtmlContainerCell* shown = cell.get();
    layouts.emplace(markup, std::move(cell));
    return shown;
}

void PageView::ForgetLayouts() const {
    layouts.clear();
    oldLayouts.clear();
}

wxCoord PageView::OnMeasureItem(size_t n) const { return ItemCell(n)->GetHeight(); }

void PageView::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const {
    wxHtmlContainerCell* cell = ItemCell(n);
    wxDefaultHtmlRenderingStyle style(this);
    wxHtmlRenderingInfo info;
    info.SetStyle(&style);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    cell->Draw(dc, rect.x, rect.y, rect.GetTop(), rect.GetBottom(), info);
    if (IsCurrent(n)) {
        dc.SetPen(wxPen(kSelectionColour, 2));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(wxRect(rect).Deflate(kBorder / 2 - 1, 1));
    }
}

wxString PageView::ToText() const {
    // As the HTML view converts its page: a new line wherever the text moves
    // to another container (paragraph, table cell, item).
    wxString text;
    for (size_t item = 0; item < GetItemCount(); ++item) {
        if (item > 0) text << wxT('\n');
        const wxHtmlContainerCell* cell = ItemCell(item);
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

void PageView::OnHTMLLinkClicked(const wxHtmlLinkInfo& link) {
    wxHtmlLinkEvent event(GetId(), link);
    event.SetEventObject(this);
    ProcessWindowEvent(event);
}

wxPoint PageView::HTMLCoordsToWindow(wxHtmlCell* WXUNUSED(cell), const wxPoint& pos) const {
    return pos;
}

wxCursor PageView::GetHTMLCursor(HTMLCursor type) const {
    return wxCursor(type == HTMLCursor_Link ? wxCURSOR_HAND : wxCURSOR_ARROW);
}

wxHtmlContainerCell* PageView::CellAt(const wxPoint& point, wxPoint& inside) const {
    const int item = VirtualHitTest(point.y);
    if (item == wxNOT_FOUND) return nullptr;
    inside = point - GetItemRect(static_cast<size_t>(item)).GetTopLeft();
    return ItemCell(static_cast<size_t>(item));
}

void PageView::OnLeftDown(wxMouseEvent& WXUNUSED(event)) {
    // Not skipped: the list box would select the row.
    SetFocus();
}

bool PageView::IsTitleText(const wxHtmlCell* cell) {
    if (!dynamic_cast<const wxHtmlWordCell*>(cell) || cell->GetLink()) return false;
    for (const wxHtmlCell* c = cell; c; c = c->GetParent())
        if (c->GetId() == kAbstractId) return false;
    return true;
}

void PageView::OnLeftUp(wxMouseEvent& event) {
    wxPoint inside;
    wxHtmlContainerCell* cell = CellAt(event.GetPosition(), inside);
    if (!cell) return;
    const int item = VirtualHitTest(event.GetPosition().y);
    // The header's text opens nothing; the disable cross and the links are links.
    if (item > 0 && IsTitleText(cell->FindCellByPos(inside.x, inside.y))) {
        SetSelection(item);
        ToggleRow(static_cast<size_t>(item - 1));
        return;
    }
    cell->ProcessMouseClick(this, inside, event);
}

void PageView::OnMotion(wxMouseEvent& event) {
    wxPoint inside;
    const wxHtmlContainerCell* cell = CellAt(event.GetPosition(), inside);
    const wxHtmlCell* leaf = cell ? cell->FindCellByPos(inside.x, inside.y) : nullptr;
    const bool opens = leaf && VirtualHitTest(event.GetPosition().y) > 0 && IsTitleText(leaf);
    // Off the links and titles the window's own: the busy cursor while a
    // search runs.
    SetCursor(leaf && (leaf->GetLink() || opens) ? GetHTMLCursor(HTMLCursor_Link) : wxNullCursor);
    event.Skip();
}

void PageView::MoveSelection(int by) {
    const int count = static_cast<int>(GetItemCount());
    if (count < 2) return;
    const int first = std::max(1, static_cast<int>(GetVisibleRowsBegin()));
    int last = std::max(first, static_cast<int>(GetVisibleRowsEnd()) - 1);
    // The last row in view may be cut off by the window's bottom.
    if (last > first && GetItemRect(static_cast<size_t>(last)).GetBottom() >= GetClientSize().y) --last;
    const int current = GetSelection();
    int next;
    if (current < 1 || !IsVisible(static_cast<size_t>(current))) next = by > 0 ? first : last;
    else next = current + by;
    // Above the first row is the header: it comes into view, nothing is selected there.
    if (next < 1) {
        ScrollToRow(0);
        return;
    }
    SetSelection(std::min(next, count - 1));
}

void PageView::OnKeyDown(wxKeyEvent& event) {
    // The arrows move the selection of rows, Enter and Space open and close
    // the selected row, the others scroll the page; the list box's own
    // handling would select the header and jump.
    switch (event.GetKeyCode()) {
        case WXK_UP: case WXK_NUMPAD_UP: MoveSelection(-1); break;
        case WXK_DOWN: case WXK_NUMPAD_DOWN: MoveSelection(1); break;
        case WXK_RETURN: case WXK_NUMPAD_ENTER: case WXK_SPACE: case WXK_NUMPAD_SPACE:
            if (GetSelection() > 0) ToggleRow(static_cast<size_t>(GetSelection() - 1));
            break;
        case WXK_PAGEUP: case WXK_NUMPAD_PAGEUP: ScrollRowPages(-1); break;
        case WXK_PAGEDOWN: case WXK_NUMPAD_PAGEDOWN: ScrollRowPages(1); break;
        case WXK_HOME: case WXK_NUMPAD_HOME: ScrollToRow(0); break;
        case WXK_END: case WXK_NUMPAD_END: ScrollToRow(GetItemCount()); break;
        default: event.Skip();
    }
}

void PageView::OnSize(wxSizeEvent& event) {
    event.Skip();
    // Rows wrap anew at another width: heights and the scroll range change.
    if (GetClientSize().x != layoutWidth && page.ItemCount() > 0) {
        SetItemCount(GetItemCount());
        Refresh();
    }
}
