// htmlFrame: the article window. It shows the page of matching articles and
// carries out the page's links.
#pragma once

#include <wx/frame.h>
#include <wx/html/htmlwin.h>

class QuillaneFrame;

class htmlFrame : public wxFrame {
public:
    htmlFrame(QuillaneFrame* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
              const wxSize& size, long style);
    virtual ~htmlFrame() = default;

    void CreateGUIControls();
    void SetPage(wxString& page);
    void LinkClicked(wxHtmlLinkEvent& event);
    void OnClose(wxCloseEvent& event);
    void htmlFrameSetFocus(wxFocusEvent& event);

    QuillaneFrame* owner;
    wxHtmlWindow* htmlWindow = nullptr;

private:
    wxDECLARE_EVENT_TABLE();
};
