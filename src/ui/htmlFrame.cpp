// htmlFrame: the article window and its link commands.
#include "htmlFrame.h"

#include "Launcher.h"
#include "PageLinks.h"
#include "QuillaneFrame.h"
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

htmlFrame::htmlFrame(QuillaneFrame* parent, wxWindowID id, const wxString& title,
                     const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style, wxT("frame")),
      owner(parent),
      openTarget([parent](const wxString& target) {
          // Never the toolkit's launcher: it reports a failure in a modal
          // dialog, which blocks the end of the session.
          std::string why;
          if (!OpenWithDesktop(ToUtf8(target), why))
              parent->Log(ToWx(why) + wxT("."));
      }) {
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
}

void htmlFrame::LinkClicked(wxHtmlLinkEvent& event) {
    // Not skipped: the page must never load a target itself.
    const wxString target = event.GetLinkInfo().GetHref();
    switch (ClassifyTarget(ToUtf8(target))) {
        case PageCommand::Exit:
            owner->Quit();
            break;
        case PageCommand::Configure:
            owner->Show(true);
            owner->Raise();
            break;
        case PageCommand::Fetch:
            owner->Fetch();
            break;
        case PageCommand::Undo:
            UndoDisable();
            break;
        case PageCommand::Recall: {
            wxCommandEvent none;
            owner->buttonRecallClick(none);
            break;
        }
        case PageCommand::Disable:
            DisableArticle(target);
            break;
        case PageCommand::Open:
            openTarget(ToWx(OpenedTarget(ToUtf8(target))));
            break;
        case PageCommand::Refuse:
            // Logged whatever the debug switches say: the click did nothing,
            // and the user must learn why.
            owner->Log(wxT("Not opening '") + target +
                       wxT("': only http, https, ftp and mailto links are handed to the "
                           "browser."));
            break;
    }
}

void htmlFrame::DisableArticle(const wxString& target) {
    const std::string bytes = ToUtf8(target);
    const std::string_view link = DisabledLink(bytes);
    const int position = owner->archive.Disable(link);
    owner->undoStack.Add(ToWx(link));
    owner->filtered.Disabled(position);
    owner->ShowFiltered();
    if (owner->filtered.GetCount() == 0) {
        PutAway();
        owner->SaveArchive();
    }
}

void htmlFrame::UndoDisable() {
    if (owner->undoStack.empty()) return;
    const int position = owner->archive.Enable(TrimRight(ToUtf8(owner->undoStack.Last())));
    owner->undoStack.RemoveAt(owner->undoStack.size() - 1);
    owner->filtered.Enabled(position);
    owner->FilterAndShow();
}

void htmlFrame::PutAway() {
    // Without a tray icon a hidden window could never be reached again.
    if (owner->noTray)
        Iconize(true);
    else
        Show(false);
}

void htmlFrame::OnClose(wxCloseEvent& WXUNUSED(event)) {
    PutAway();
    owner->SaveArchive();
}

void htmlFrame::htmlFrameSetFocus(wxFocusEvent& event) {
    // After Quit this window only waits to be deleted and the owner no longer
    // has a page to show. Refilters and rebuilds only what changed since.
    if (owner->articleWindow == this) owner->FilterAndShow();
    event.Skip();  // the view's own focus handling still runs
}
