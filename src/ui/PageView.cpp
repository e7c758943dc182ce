// PageView: laying out, drawing, scrolling and clicking the page a row at a time.
#include "PageView.h"

#include <algorithm>
#include <climits>

#include <wx/dcbuffer.h>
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
// The scroll bar's steps per item, at most: finer than the pixels of a long
// abstract.
constexpr size_t kItemSteps = 1000;
// Lines an arrow key reads on within a row taller than the window: a notch
// of the wheel.
constexpr int kLinesPerKey = 3;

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

// The first container in cell with a background colour of its own: a row's
// coloured line.
wxHtmlCell* FirstColoured(wxHtmlCell* cell) {
    auto* container = dynamic_cast<wxHtmlContainerCell*>(cell);
    if (!container) return nullptr;
    if (container->GetBackgroundColour().IsOk()) return container;
    for (wxHtmlCell* part = container->GetFirstChild(); part; part = part->GetNext())
        if (wxHtmlCell* found = FirstColoured(part)) return found;
    return nullptr;
}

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
    : wxWindow(parent, id, pos, size,
               wxBORDER_NONE | wxVSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE, wxT("pageView")),
      parser(std::make_unique<wxHtmlWinParser>(this)) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(*wxWHITE);
    parser->SetFS(&pictures);
    // GTK cannot draw a font of size 0, the "use the default" of other
    // toolkits: one small readable size for all seven HTML sizes instead.
    const int sizes[7] = {10, 10, 10, 10, 10, 10, 10};
    parser->SetFonts(wxT("Times"), wxT("Courier"), sizes);
    parser->AddTagHandler(new PictureHandler(this));
    parser->AddTagHandler(new ReadingHandler);

    Bind(wxEVT_PAINT, &PageView::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &PageView::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &PageView::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &PageView::OnLeftUp, this);
    Bind(wxEVT_MOTION, &PageView::OnMotion, this);
    Bind(wxEVT_MOUSEWHEEL, &PageView::OnWheel, this);
    for (const wxEventTypeTag<wxScrollWinEvent>& type :
         {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
          wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK,
          wxEVT_SCROLLWIN_THUMBRELEASE})
        Bind(type, &PageView::OnScroll, this);
    Bind(wxEVT_KEY_DOWN, &PageView::OnKeyDown, this);
    Bind(wxEVT_SIZE, &PageView::OnSize, this);
    UpdateScrollBar();
}

void PageView::ShowPage(FilteredPage shown) {
    page = std::move(shown);
    page.ShowAbstracts([this](const Article& article) { return openRows.count(article.link) > 0; });
    // The selection keeps its place, on a row.
    const int count = static_cast<int>(page.ItemCount());
    if (selection >= count) selection = count - 1;
    if (selection < 1) selection = wxNOT_FOUND;
    // The first item in view stays there, as far as the new count allows;
    // only the rows in view are laid out.
    Reflow();
}

void PageView::ToggleRow(size_t row) {
    if (row + 1 >= page.ItemCount()) return;
    const std::string_view link = page.RowArticle(row).link;
    const auto open = openRows.find(link);
    if (open != openRows.end()) openRows.erase(open);
    else openRows.emplace(link);
    // The row's height changes and the place stays, so nothing above it
    // moves; a row read down to below its new end shows from its title.
    if (row + 1 == top && offset >= ItemHeight(top)) offset = 0;
    Reflow();
}

void PageView::SetPicturesFolder(const wxString& folder) {
    pictures.ChangePathTo(folder, true);
    pictureCache.clear();
    ForgetLayouts();
    Reflow();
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

size_t PageView::GetVisibleRowsEnd() const {
    const int height = GetClientSize().y;
    size_t item = top;
    for (int y = -offset; item < GetItemCount() && y < height; ++item) y += ItemHeight(item);
    return item;
}

wxRect PageView::GetItemRect(size_t item) const {
    if (!IsVisible(item)) return wxRect();
    int y = -offset;
    for (size_t n = top; n < item; ++n) y += ItemHeight(n);
    return wxRect(0, y, GetClientSize().x, ItemHeight(item));
}

bool PageView::ItemAt(int y, size_t& item, int& itemTop) const {
    if (y < 0) return false;
    int at = -offset;
    for (size_t n = top; n < GetItemCount(); ++n) {
        const int height = ItemHeight(n);
        if (y < at + height) {
            item = n;
            itemTop = at;
            return true;
        }
        at += height;
    }
    return false;
}

bool PageView::Place(size_t item, long long down) {
    const size_t count = GetItemCount();
    const int height = GetClientSize().y;
    size_t first = 0;
    long long within = 0;
    if (count > 0) {
        first = std::min(item, count - 1);
        within = down;
        while (within > 0 && first + 1 < count && within >= ItemHeight(first)) within -= ItemHeight(first++);
        while (within < 0 && first > 0) within += ItemHeight(--first);
        within = std::max(within, 0LL);
        // The page's end no higher than the window's bottom: what is
        // missing below comes from above, as far as there is any.
        long long below = -within;
        for (size_t n = first; n < count && below < height; ++n) below += ItemHeight(n);
        if (below < height) {
            within -= height - below;
            while (within < 0 && first > 0) within += ItemHeight(--first);
            within = std::max(within, 0LL);
        }
    }
    const bool moved = first != top || within != offset;
    top = first;
    offset = static_cast<int>(within);
    return moved;
}

void PageView::ScrollTo(size_t item, long long down) {
    if (!Place(item, down)) return;
    UpdateScrollBar();
    Refresh();
}

void PageView::ScrollToEnd() {
    if (GetItemCount() > 0) ScrollTo(GetItemCount() - 1, INT_MAX);
}

void PageView::ScrollPage(int by) {
    const size_t count = GetItemCount();
    if (count == 0) return;
    const int page = std::max(1, GetClientSize().y - Line());
    // Down: the row the new top falls in, and where it starts now.
    size_t item = top;
    int y = -offset;
    if (by > 0) {
        while (item + 1 < count && y + ItemHeight(item) <= page) y += ItemHeight(item++);
        ScrollBy(y >= page / 2 ? y : page);
        return;
    }
    // Up: the same row, and where the one after it starts now.
    while (item > 0 && y > -page) y -= ItemHeight(--item);
    if (y > -page) {
        ScrollToRow(0);
        return;
    }
    const int next = y + ItemHeight(item);
    ScrollBy(next <= -page / 2 ? next : -page);
}

void PageView::Reflow() {
    Place(top, offset);
    UpdateScrollBar();
    Refresh();
}

int PageView::ScrollSteps() const {
    return static_cast<int>(std::clamp<size_t>(INT_MAX / (GetItemCount() + 1), 1, kItemSteps));
}

void PageView::UpdateScrollBar() {
    const size_t count = GetItemCount();
    const int height = GetClientSize().y;
    // The item at the window's bottom, and where it starts.
    size_t bottom = top;
    int y = -offset;
    while (bottom < count && y + ItemHeight(bottom) <= height) y += ItemHeight(bottom++);
    if (top == 0 && offset == 0 && bottom == count) {
        SetScrollbar(wxVERTICAL, 0, 0, 0);  // all of it in view
        return;
    }
    const long long steps = ScrollSteps();
    // The step of a point pixels down item.
    auto step = [steps, this](size_t item, long long pixels) {
        return static_cast<long long>(item) * steps + pixels * steps / std::max(1, ItemHeight(item));
    };
    const long long from = step(top, offset);
    const long long to = bottom < count ? step(bottom, height - y) : static_cast<long long>(count) * steps;
    SetScrollbar(wxVERTICAL, static_cast<int>(from), static_cast<int>(std::max(to - from, 1LL)),
                 static_cast<int>(static_cast<long long>(count) * steps));
}

void PageView::OnPaint(wxPaintEvent& WXUNUSED(event)) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(GetBackgroundColour());
    dc.Clear();
    const wxSize size = GetClientSize();
    const wxRect update = GetUpdateClientRect();
    int y = -offset;
    for (size_t item = top; item < GetItemCount() && y < size.y; ++item) {
        const wxRect rect(0, y, size.x, ItemHeight(item));
        if (rect.Intersects(update)) DrawItem(dc, rect, update, item);
        y += rect.height;
    }
}

void PageView::DrawItem(wxDC& dc, const wxRect& rect, const wxRect& update, size_t item) const {
    // Only the part in view is drawn, however tall the item.
    const wxRect shown = rect.Intersect(update);
    wxDCClipper clip(dc, shown);
    wxHtmlContainerCell* cell = ItemCell(item);
    wxDefaultHtmlRenderingStyle style(this);
    wxHtmlRenderingInfo info;
    info.SetStyle(&style);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    cell->Draw(dc, rect.x, rect.y, shown.GetTop(), shown.GetBottom(), info);
    if (static_cast<int>(item) == selection) {
        // The outline goes round the row, not the "New since" line above
        // it: the row is the first part with a colour of its own.
        wxRect row = rect;
        if (const wxHtmlCell* coloured = FirstColoured(cell)) {
            const int rowTop = coloured->GetAbsPos(cell).y;
            row.y += rowTop;
            row.height -= rowTop;
        }
        dc.SetPen(wxPen(kSelectionColour, 2));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(row.Deflate(kBorder / 2 - 1, 1));
    }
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

wxHtmlContainerCell* PageView::CellAt(const wxPoint& point, wxPoint& inside, size_t& item) const {
    int itemTop = 0;
    if (!ItemAt(point.y, item, itemTop)) return nullptr;
    inside = point - wxPoint(0, itemTop);
    return ItemCell(item);
}

void PageView::OnLeftDown(wxMouseEvent& WXUNUSED(event)) { SetFocus(); }

bool PageView::IsTitleText(const wxHtmlCell* cell) {
    if (!dynamic_cast<const wxHtmlWordCell*>(cell) || cell->GetLink()) return false;
    for (const wxHtmlCell* c = cell; c; c = c->GetParent())
        if (c->GetId() == kAbstractId) return false;
    return true;
}

void PageView::OnLeftUp(wxMouseEvent& event) {
    wxPoint inside;
    size_t item = 0;
    wxHtmlContainerCell* cell = CellAt(event.GetPosition(), inside, item);
    if (!cell) return;
    // The header's text opens nothing; the disable cross and the links are links.
    // The click selects the row where it is: the page moves only as it opens.
    if (item > 0 && IsTitleText(cell->FindCellByPos(inside.x, inside.y))) {
        selection = static_cast<int>(item);
        ToggleRow(item - 1);
        return;
    }
    cell->ProcessMouseClick(this, inside, event);
}

void PageView::OnMotion(wxMouseEvent& event) {
    wxPoint inside;
    size_t item = 0;
    const wxHtmlContainerCell* cell = CellAt(event.GetPosition(), inside, item);
    const wxHtmlCell* leaf = cell ? cell->FindCellByPos(inside.x, inside.y) : nullptr;
    const bool opens = leaf && item > 0 && IsTitleText(leaf);
    // Off the links and titles the window's own: the busy cursor while a
    // search runs.
    SetCursor(leaf && (leaf->GetLink() || opens) ? GetHTMLCursor(HTMLCursor_Link) : wxNullCursor);
    event.Skip();
}

void PageView::OnWheel(wxMouseEvent& event) {
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) {
        event.Skip();
        return;
    }
    if (event.IsPageScroll()) {
        ScrollPage(event.GetWheelRotation() > 0 ? -1 : 1);
        return;
    }
    // A notch is a few lines; the smaller turns of a touchpad add up.
    const long long notch = std::max(1, event.GetWheelDelta());
    wheelTurned -= static_cast<long long>(event.GetWheelRotation()) * event.GetLinesPerAction() * Line();
    const long long pixels = wheelTurned / notch;
    wheelTurned -= pixels * notch;
    ScrollBy(pixels);
}

void PageView::OnScroll(wxScrollWinEvent& event) {
    const wxEventType type = event.GetEventType();
    if (event.GetOrientation() != wxVERTICAL || GetItemCount() == 0) event.Skip();
    else if (type == wxEVT_SCROLLWIN_TOP) ScrollToRow(0);
    else if (type == wxEVT_SCROLLWIN_BOTTOM) ScrollToEnd();
    else if (type == wxEVT_SCROLLWIN_LINEUP) ScrollBy(-Line());
    else if (type == wxEVT_SCROLLWIN_LINEDOWN) ScrollBy(Line());
    else if (type == wxEVT_SCROLLWIN_PAGEUP) ScrollPage(-1);
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN) ScrollPage(1);
    else {
        // The slider: its item, and as far down it as the step within it.
        const long long steps = ScrollSteps();
        const long long at = event.GetPosition();
        const size_t item = std::min(static_cast<size_t>(at / steps), GetItemCount() - 1);
        ScrollTo(item, (at - static_cast<long long>(item) * steps) * ItemHeight(item) / steps);
        // The slider stays under the pointer: the place is whole pixels.
        SetScrollPos(wxVERTICAL, event.GetPosition());
    }
}

void PageView::MoveSelection(int by) {
    const int count = static_cast<int>(GetItemCount());
    if (count < 2) return;
    const int height = GetClientSize().y;
    int next;
    if (selection > 0 && IsVisible(static_cast<size_t>(selection))) {
        const wxRect row = GetItemRect(static_cast<size_t>(selection));
        // A row taller than the window, read on through before moving on.
        const int beyond = by > 0 ? row.GetBottom() + 1 - height : -row.y;
        if (row.height > height && beyond > 0) {
            ScrollBy(by * std::min(beyond, kLinesPerKey * Line()));
            return;
        }
        next = selection + by;
    } else {
        const int first = std::max(1, static_cast<int>(GetVisibleRowsBegin()));
        int last = std::max(first, static_cast<int>(GetVisibleRowsEnd()) - 1);
        // The last row in view may be cut off by the window's bottom.
        if (last > first && GetItemRect(static_cast<size_t>(last)).GetBottom() >= height) --last;
        next = by > 0 ? first : last;
    }
    // Above the first row is the header: it comes into view, nothing is selected there.
    if (next < 1) {
        ScrollToRow(0);
        return;
    }
    Select(std::min(next, count - 1), by < 0);
}

void PageView::Select(int item, bool fromBelow) {
    if (item < 1 || item >= static_cast<int>(GetItemCount())) item = wxNOT_FOUND;
    if (item != selection) Refresh();
    selection = item;
    if (item == wxNOT_FOUND) return;
    const size_t n = static_cast<size_t>(item);
    const int height = GetClientSize().y;
    const int itemHeight = ItemHeight(n);
    if (!IsVisible(n)) {
        ScrollTo(n, fromBelow && itemHeight > height ? itemHeight - height : 0);
        return;
    }
    if (itemHeight > height) return;
    const wxRect row = GetItemRect(n);
    if (row.y < 0) ScrollBy(row.y);
    else if (row.GetBottom() >= height) ScrollBy(row.GetBottom() + 1 - height);
}

void PageView::OnKeyDown(wxKeyEvent& event) {
    // The arrows move the selection of rows, Enter and Space open and close
    // the selected row, the others scroll the page.
    switch (event.GetKeyCode()) {
        case WXK_UP: case WXK_NUMPAD_UP: MoveSelection(-1); break;
        case WXK_DOWN: case WXK_NUMPAD_DOWN: MoveSelection(1); break;
        case WXK_RETURN: case WXK_NUMPAD_ENTER: case WXK_SPACE: case WXK_NUMPAD_SPACE:
            if (selection > 0) ToggleRow(static_cast<size_t>(selection - 1));
            break;
        case WXK_PAGEUP: case WXK_NUMPAD_PAGEUP: ScrollPage(-1); break;
        case WXK_PAGEDOWN: case WXK_NUMPAD_PAGEDOWN: ScrollPage(1); break;
        case WXK_HOME: case WXK_NUMPAD_HOME: ScrollToRow(0); break;
        case WXK_END: case WXK_NUMPAD_END: ScrollToEnd(); break;
        default: event.Skip();
    }
}

void PageView::OnSize(wxSizeEvent& event) {
    event.Skip();
    // Rows wrap anew at another width, and another height shows more or
    // fewer of them.
    if (page.ItemCount() > 0) Reflow();
}
