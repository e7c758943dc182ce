// Reading and clicking the page shown in a wxHtmlWindow, as a user would:
// the links are found among the laid-out cells, and a click goes through the
// cell's own mouse handling, so the window sends its real link event.
#pragma once

#include <vector>

#include <wx/string.h>

class wxHtmlWindow;

// The hrefs of the page's links in reading order, each link once.
std::vector<wxString> PageLinks(wxHtmlWindow* window);

// How many separate links on the page have exactly this href.
int CountLinks(wxHtmlWindow* window, const wxString& href);

// Left-clicks the first link whose href is exactly href; false if there is none.
bool ClickLink(wxHtmlWindow* window, const wxString& href);

// The page as plain text, the way the user reads it.
wxString PageText(wxHtmlWindow* window);
