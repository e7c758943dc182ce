// QuillaneFrame: update passes, feed downloads, item extraction and the tray status.
#include <wx/xml/xml.h>

#include "QuillaneFrame.h"
#include "VornTaskbarIcon.h"
#include "ids.h"

void QuillaneFrame::Fetch() {
    wxCommandEvent request(wxEVT_BUTTON, ID_BUTTONUBERFETCH);
    AddPendingEvent(request);
}

void QuillaneFrame::buttonFetchClick(wxCommandEvent& WXUNUSED(event)) { Fetch(); }
void QuillaneFrame::timerFetchTimer(wxTimerEvent& WXUNUSED(event)) { Fetch(); }

// Downloading, merging and the passes come with the feed retrieval work;
// until then an update request does nothing.
void QuillaneFrame::buttonUberFetchClick(wxCommandEvent& WXUNUSED(event)) {}
void QuillaneFrame::timerFetchSingleTimer(wxTimerEvent& WXUNUSED(event)) {}
void QuillaneFrame::FetchSingleFeed(Article WXUNUSED(feed)) {}
void QuillaneFrame::AddToPuked(Article WXUNUSED(feed)) {}
void QuillaneFrame::RecursivelyLoopOverNodes(wxXmlNode* WXUNUSED(node), wxString& WXUNUSED(feedName)) {}
wxString QuillaneFrame::GetNodeContent(wxXmlNode* WXUNUSED(node), wxString childName) {
    return wxT("(no ") + childName + wxT(")");
}

void QuillaneFrame::Status() {
    if (busy) return;
    if (pukedFeeds.GetCount() > 0) {
        message.Printf(wxT("%i feeds puked during update (%i new articles)"),
                       pukedFeeds.GetCount(), filtered.GetCount());
        trayIcon->SetIcon(iconError, message);
    } else if (filtered.GetCount() == 0) {
        trayIcon->SetIcon(iconNone, wxT("no new articles"));
    } else {
        message.Printf(wxT("%i new articles"), filtered.GetCount());
        trayIcon->SetIcon(iconSome, message);
    }
}
