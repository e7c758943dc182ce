// PageView: the article window's page of filtered articles, laid out an item
// at a time (FilteredPage: the header, then a table per row). Only the items
// in view are parsed and laid out (by the HTML view's own parser and cells),
// and each stays cached until its markup or the width changes, so showing,
// disabling, opening and scrolling cost the rows in view, not the rows in
// the list. The page scrolls by pixels, so every part of a row taller than
// the window can be brought into view. Clicked links reach the parent as the
// HTML view's link event; a click on a row's title text, or Enter or Space
// on the selected row, opens or closes its abstract.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include <wx/bitmap.h>
#include <wx/filesys.h>
#include <wx/html/htmlwin.h>
#include <wx/html/winpars.h>
#include <wx/window.h>

#include "PageBuilder.h"

class PageView : public wxWindow, public wxHtmlWindowInterface {
public:
    PageView(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

    // Shows page and keeps the first row in view where it is, and the rows
    // opened before open. The view reads the rows when it draws: what they
    // come from must stay alive, and any change to it be followed by another
    // ShowPage before the event loop runs.
    void ShowPage(FilteredPage page);

    // Opens row r of the page (item r + 1) to show its abstract, or closes
    // it; the rows above stay where they are. Rows are told by their
    // article's link, so a row stays open while the page changes around it.
    void ToggleRow(size_t row);

    // The folder the page's relative picture names ("Images/x.gif") are read from.
    void SetPicturesFolder(const wxString& folder);

    // The laid-out cells of an item, made on demand; valid until the next
    // ShowPage or change of width.
    wxHtmlContainerCell* ItemCell(size_t item) const;

    // The items: 0 the header, r + 1 row r.
    size_t GetItemCount() const { return page.ItemCount(); }
    // The items the window shows, wholly or in part: [begin, end).
    size_t GetVisibleRowsBegin() const { return top; }
    size_t GetVisibleRowsEnd() const;
    bool IsVisible(size_t item) const { return item >= top && item < GetVisibleRowsEnd(); }
    // Where an item in view is in the window, which it may reach beyond at
    // the top or the bottom; an empty rectangle for an item out of view.
    wxRect GetItemRect(size_t item) const;
    // Shows item at the window's top, or as near as the page's end allows.
    void ScrollToRow(size_t item) { ScrollTo(item, 0); }

    // The selected row's item, or wxNOT_FOUND; the header is never
    // selected.
    int GetSelection() const { return selection; }


    // wxHtmlWindowInterface: what the page's cells ask of the window.
    void SetHTMLWindowTitle(const wxString&) override {}
    void OnHTMLLinkClicked(const wxHtmlLinkInfo& link) override;
    wxHtmlOpeningStatus OnHTMLOpeningURL(wxHtmlURLType, const wxString&,
                                         wxString*) const override {
        return wxHTML_OPEN;
    }
    wxPoint HTMLCoordsToWindow(wxHtmlCell* cell, const wxPoint& pos) const override;
    wxWindow* GetHTMLWindow() override { return this; }
    wxColour GetHTMLBackgroundColour() const override { return GetBackgroundColour(); }
    void SetHTMLBackgroundColour(const wxColour&) override {}
    void SetHTMLBackgroundImage(const wxBitmapBundle&) override {}
    void SetHTMLStatusText(const wxString&) override {}
    wxCursor GetHTMLCursor(HTMLCursor type) const override;

    // The picture at a page's src, read and decoded once for all rows.
    const wxBitmap& Picture(const wxString& src);

private:
    using Cells = std::unordered_map<std::string, std::unique_ptr<wxHtmlContainerCell>>;

    std::unique_ptr<wxHtmlContainerCell> LayOut(const std::string& markup, bool header) const;
    int ItemHeight(size_t item) const { return ItemCell(item)->GetHeight(); }
    // The item at y of the window, and the window's y of its top; false
    // below the last item.
    bool ItemAt(int y, size_t& item, int& itemTop) const;
    // The item under a point of the window, and the point in its cells' coordinates.
    wxHtmlContainerCell* CellAt(const wxPoint& point, wxPoint& inside, size_t& item) const;

    // Makes the window show the page from `down` pixels below the top of
    // item (less than zero: above it), as far as the page reaches: never
    // above its top, nor so far that its end is above the window's bottom.
    // True when the place moved.
    bool Place(size_t item, long long down);
    // The same, and redraws when the place moved.
    void ScrollTo(size_t item, long long down);
    void ScrollBy(long long pixels) { ScrollTo(top, offset + pixels); }
    void ScrollToEnd();
    // A window's height less a line, up (-1) or down (1); when the row that
    // comes to the window's top starts at least half a page away, the page
    // moves just so far, and that row is shown from its start.
    void ScrollPage(int by);
    // Keeps the place after the items changed (the page, a row's height,
    // the window's size) and redraws.
    void Reflow();
    // The scroll bar counts the same steps for each item, which its pixels
    // share: its position is the top item's and how far down it the window
    // starts, so that dragging it reaches every part of every row and costs
    // only the rows shown.
    void UpdateScrollBar();
    int ScrollSteps() const;
    // One line of text, the unit of the wheel and the arrows.
    int Line() const { return GetCharHeight(); }

    void OnPaint(wxPaintEvent& event);
    void DrawItem(wxDC& dc, const wxRect& rect, const wxRect& update, size_t item) const;
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnSize(wxSizeEvent& event);
    void ForgetLayouts() const;
    // Whether cell, under the mouse in an item, is text of a row's title line.
    static bool IsTitleText(const wxHtmlCell* cell);
    // Up (-1) or Down (1): the selection moves a row, into view; from a
    // selection out of view, it starts at the rows in view. A selected row
    // taller than the window is read through first, a few lines at a time.
    void MoveSelection(int by);
    // Selects item and brings it into view. A row taller than the window
    // stays where it is when in view; out of view it comes to the window's
    // top, or its end to the window's bottom when reached from below.
    void Select(int item, bool fromBelow);

    FilteredPage page;
    // The place: the first item in view, and how many of its pixels are
    // above the window (fewer than its height).
    size_t top = 0;
    int offset = 0;
    int selection = wxNOT_FOUND;
    // The wheel's turns not yet scrolled, in pixels times its notch.
    long long wheelTurned = 0;
    // The links of the rows opened, which may be off the page meanwhile.
    std::set<std::string, std::less<>> openRows;

    std::unique_ptr<wxHtmlWinParser> parser;
    wxFileSystem pictures;
    std::map<wxString, wxBitmap> pictureCache;

    // Laid-out items by their markup, which carries everything that changes
    // them (text, links, colour by position). Two generations: a full one
    // becomes the old one, whose items move back when they are asked for
    // again, so the rows in view survive and memory stays bounded.
    mutable Cells layouts;
    mutable Cells oldLayouts;
    mutable int layoutWidth = -1;
    mutable std::string markup;  // reused for every lookup
};
