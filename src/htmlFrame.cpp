// htmlFrame: the article window and its link commands.
#include "htmlFrame.h"

#include "QuillaneFrame.h"
#include "ids.h"

// clang-format off
wxBEGIN_EVENT_TABLE(htmlFrame, wxFrame)
    EVT_HTML_LINK_CLICKED(ID_HTMLWINDOW, htmlFrame::LinkClicked)
    EVT_CLOSE(htmlFrame::OnClose)
    EVT_SET_FOCUS(htmlFrame::htmlFrameSetFocus)
wxEND_EVENT_TABLE()
// clang-format on

htmlFrame::htmlFrame(QuillaneFrame* parent, wxWindowID id, const wxString& title,
                     const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style, wxT("frame")), owner(parent) {
    CreateGUIControls();
}

void htmlFrame::CreateGUIControls() {
    // This and the size and centring below replace the title, position and size given to the
    // constructor.
    SetTitle(wxT("Filtered Article List"));
    SetIcon(wxNullIcon);
    SetSize(8, 8, 527, 461, wxSIZE_AUTO);
    Center();
    // The frame is its parent, so wxWidgets deletes it along with the frame and nothing here has
    // to.
    htmlWindow = new wxHtmlWindow(this, ID_HTMLWINDOW, wxPoint(0, 0), wxSize(519, 427),
                                  wxHW_SCROLLBAR_AUTO, wxT("htmlWindow"));
    htmlWindow->SetFont(wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL,
                               false, wxT("Tahoma"), wxFONTENCODING_DEFAULT));
}

void htmlFrame::SetPage(wxString& page) { htmlWindow->SetPage(page); }

// The link commands come with the page work; until then a click does nothing.
void htmlFrame::LinkClicked(wxHtmlLinkEvent& WXUNUSED(event)) {}

// The event is neither skipped nor answered with Destroy, so closing only hides the window: the
// frame and its page stay and can be shown again.
void htmlFrame::OnClose(wxCloseEvent& WXUNUSED(event)) {
    Show(false);
    owner->SaveArchive();
}

// Focus events do not travel up to parents, so this runs when the frame itself gets the focus, not
// when htmlWindow does.
void htmlFrame::htmlFrameSetFocus(wxFocusEvent& WXUNUSED(event)) { owner->FilterAndShow(); }
