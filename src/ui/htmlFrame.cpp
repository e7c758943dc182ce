// htmlFrame: the article window and its link commands.
#include "htmlFrame.h"

#include "Launcher.h"
#include "PageLinks.h"
#include "RunFolder.h"
#include "ids.h"
#include "standalones.h"

// clang-format off
wxBEGIN_EVENT_TABLE(htmlFrame, wxFrame)
    EVT_HTML_LINK_CLICKED(ID_HTMLWINDOW, htmlFrame::LinkClicked)
    EVT_CLOSE(htmlFrame::OnClose)
    EVT_SET_FOCUS(htmlFrame::htmlFrameSetFocus)
wxEND_EVENT_TABLE()
// clang-format on

htmlFrame::htmlFrame(wxWindow* parent, ArticleCommands& commands, wxWindowID id,
                     const wxString& title, const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style, wxT("frame")),
      openTarget([&commands](const wxString& target) {
          // Never the toolkit's launcher: it reports a failure in a modal
          // dialog, which blocks the end of the session.
          std::string why;
          if (!OpenWithDesktop(ToUtf8(target), why)) commands.Log(ToWx(why) + wxT("."));
      }),
      owner(commands) {
    CreateGUIControls();
}

void htmlFrame::CreateGUIControls() {
    SetTitle(wxT("Filtered Article List"));
    SetIcon(wxNullIcon);
    SetSize(8, 8, 527, 461, wxSIZE_AUTO);
    Center();
    pageView = new PageView(this, ID_HTMLWINDOW, wxPoint(0, 0), wxSize(519, 427));
    // The page refers to "Images/x.gif": read it from wherever the pictures
    // are, which for an installed program is not the working directory.
    const std::string& pictures = CurrentRunFolder().resources;
    if (!pictures.empty()) pageView->SetPicturesFolder(ToWx(pictures));
    // On GTK the focus goes to the page, never to the frame itself.
    pageView->Bind(wxEVT_SET_FOCUS, &htmlFrame::htmlFrameSetFocus, this);
    pageView->Bind(wxEVT_PAINT, &htmlFrame::PagePainted, this);
}

void htmlFrame::PagePainted(wxPaintEvent& event) {
    event.Skip();  // the view draws itself
    if (IsShown() && !IsIconized()) owner.PageSeen(this);
}

void htmlFrame::LinkClicked(wxHtmlLinkEvent& event) {
    // Not skipped: the page must never load a target itself.
    const wxString target = event.GetLinkInfo().GetHref();
    switch (ClassifyTarget(ToUtf8(target))) {
        case PageCommand::Exit:
            owner.Quit();
            break;
        case PageCommand::Configure:
            owner.Configure();
            break;
        case PageCommand::Fetch:
            owner.Fetch();
            break;
        case PageCommand::Undo:
            owner.UndoDisable();
            break;
        case PageCommand::Recall:
            owner.Recall();
            break;
        case PageCommand::Disable:
            if (owner.DisableArticle(DisabledLink(ToUtf8(target)))) {
                PutAway();
                owner.SaveArchive();
            }
            break;
        case PageCommand::Open:
            openTarget(ToWx(OpenedTarget(ToUtf8(target))));
            break;
        case PageCommand::Refuse:
            // Logged whatever the debug switches say: the click did nothing,
            // and the user must learn why.
            owner.Log(wxT("Not opening '") + target +
                       wxT("': only http, https, ftp and mailto links are handed to the "
                           "browser."));
            break;
    }
}

void htmlFrame::PutAway() {
    // Without a tray icon a hidden window could never be reached again.
    if (!owner.HasTray())
        Iconize(true);
    else
        Show(false);
    owner.PagePutAway(this);
}

void htmlFrame::OnClose(wxCloseEvent& WXUNUSED(event)) {
    PutAway();
    owner.SaveArchive();
}

void htmlFrame::htmlFrameSetFocus(wxFocusEvent& event) {
    owner.ArticlesFocused(this);
    event.Skip();  // the view's own focus handling still runs
}
