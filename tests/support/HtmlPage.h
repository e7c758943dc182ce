// Reading and clicking the article window's page as a user would: the links
// are found among the laid-out cells of its items, and a click goes through
// the cell's own mouse handling, so the page sends its real link event.
// Every item is laid out on the way, so these are for pages of test size.
#pragma once

#include <vector>

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>

class PageView;

// The hrefs of the page's links in reading order, each link once.
std::vector<wxString> PageLinks(PageView* page);

// How many separate links on the page have exactly this href.
int CountLinks(PageView* page, const wxString& href);

// Left-clicks the first link whose href is exactly href; false if there is none.
bool ClickLink(PageView* page, const wxString& href);

// Where the first link with exactly this href is on the screen, for a real
// mouse; false unless its row is in view.
bool LinkOnScreen(PageView* page, const wxString& href, wxPoint& at);

// The page as plain text, the way the user reads it.
wxString PageText(PageView* page);
// The text of one item (0: the header, r + 1: row r), without line breaks.
wxString ItemText(PageView* page, size_t item);

// Where on the screen the first word of item (0: the header, r + 1: row r)
// that reads word (its blank after it aside) is drawn; false unless the item
// is in view and has such a word outside a link.
bool WordOnScreen(PageView* page, size_t item, const wxString& word, wxRect& at);

// What the screen shows in rect, as the X server has it (empty when it
// cannot be read).
wxImage ScreenPixels(const wxRect& rect);
// How many pixels of image have this colour, each part within 8 of it.
int PixelsNear(const wxImage& image, int r, int g, int b);
