// htmlFrame: the article window. It shows the page of matching articles and
// carries out the page's links.
#pragma once

#include <functional>

#include <wx/frame.h>
#include <wx/html/htmlwin.h>

#include "ArticleCommands.h"
#include "PageView.h"

class htmlFrame : public wxFrame {
public:
    // commands is the parent, which outlives this window.
    htmlFrame(wxWindow* parent, ArticleCommands& commands, wxWindowID id, const wxString& title, const wxPoint& pos,
              const wxSize& size, long style);
    virtual ~htmlFrame() = default;

    void CreateGUIControls();
    void LinkClicked(wxHtmlLinkEvent& event);
    void OnClose(wxCloseEvent& event);
    void htmlFrameSetFocus(wxFocusEvent& event);

    PageView* pageView = nullptr;

    // Hands a web or mail target to the desktop's program for it; a failure
    // goes to the log. Tests put a recorder here so no browser is started.
    std::function<void(const wxString& target)> openTarget;

private:
    ArticleCommands& owner;
    // Hides the window, or minimises it where there is no tray icon to bring it back.
    void PutAway();
    // Tells the owner when the user could see the page.
    void PagePainted(wxPaintEvent& event);

    wxDECLARE_EVENT_TABLE();
};
