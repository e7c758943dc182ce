// PageView: the article window's page of filtered articles, laid out an item
// at a time (FilteredPage: the header, then a table per row). Only the items
// in view are parsed and laid out (by the HTML view's own parser and cells),
// and each stays cached until its markup or the width changes, so showing,
// disabling, opening and scrolling cost the rows in view, not the rows in
// the list. Clicked links reach the parent as the HTML view's link event; a
// click on a row's title text, or Enter or Space on the selected row, opens
// or closes its abstract.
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
#include <wx/vlbox.h>

#include "PageBuilder.h"

class PageView : public wxVListBox, public wxHtmlWindowInterface {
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

    // The whole page as plain text, as the HTML view gives it: each row on a
    // line of its own.
    wxString ToText() const;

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

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;
    // The rows draw their own colours; the selection is drawn over them.
    void OnDrawBackground(wxDC&, const wxRect&, size_t) const override {}

private:
    using Cells = std::unordered_map<std::string, std::unique_ptr<wxHtmlContainerCell>>;

    std::unique_ptr<wxHtmlContainerCell> LayOut(const std::string& markup, bool header) const;
    // The item under a point of the window, and the point in its cells' coordinates.
    wxHtmlContainerCell* CellAt(const wxPoint& point, wxPoint& inside) const;
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnSize(wxSizeEvent& event);
    void ForgetLayouts() const;
    // Whether cell, under the mouse in an item, is text of a row's title line.
    static bool IsTitleText(const wxHtmlCell* cell);
    // Up (-1) or Down (1): the selection moves a row, into view; from a
    // selection out of view, it starts at the rows in view.
    void MoveSelection(int by);

    FilteredPage page;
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
