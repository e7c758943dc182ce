// QuillaneFrame: filtering the archive and building the HTML page of matches.
#include <wx/checkbox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "QuillaneFrame.h"
#include "htmlFrame.h"
#include "standalones.h"

// Selects the archive's matching articles and puts their number on an HTML page with command
// links. FilterAndShow trims the archive, refills filtered from it and hands over to ShowFiltered;
// the handlers below all end there. FilterString decides each match by counting satisfied
// alternatives, ignoring case, so zero means no match.
int QuillaneFrame::FilterString(wxString text, wxString expression) {
    if (expression.empty()) return 1;
    text.MakeLower();
    expression.MakeLower();
    int satisfied = 0;
    for (wxString alternative : SplitString(expression.Trim(true), wxT("|"))) {
        bool all = true;
        // For "quantum|magnet+spin", the text "Magnetic spin ice" fails the first alternative but
        // contains both terms of the second, giving 1.
        for (const wxString& term : SplitString(alternative.Trim(true), wxT("+")))
            if (text.Find(term) == wxNOT_FOUND) all = false;
        if (all) ++satisfied;
    }
    return satisfied;
}

void QuillaneFrame::FilterAndShow() {
    if (checkBoxLimit->IsChecked()) archive.TrimOldArticles(spinLimit->GetValue());
    filtered.Clear();
    const wxString include = editFilter->GetValue();
    const wxString reject = editReject->GetValue();
    for (int i = 0; i < archive.GetCount(); ++i) {
        const Article& a = archive[i];
        wxString text;
        // The leading '|' keeps a term from matching across two fields, since a term cannot
        // contain that character.
        if (checkBoxTitle->IsChecked()) text += wxT("|") + ToWx(a.title);
        if (checkBoxDescription->IsChecked()) text += wxT("|") + ToWx(a.description);
        if (checkBoxCreator->IsChecked()) text += wxT("|") + ToWx(a.creator);
        int keep = FilterString(text, include);
        // The empty test is needed because FilterString returns 1 for an empty expression, which
        // would reject every article.
        if (!reject.empty() && FilterString(text, reject)) keep = 0;
        if (keep && a.state == "enabled")
            filtered.Append(a.link, a.title, a.description, a.creator, a.state);
    }
    ShowFiltered();
}

void QuillaneFrame::ShowFiltered() {
    wxString page = wxString::Format(
        wxT("<b>%i Filtered Articles (%i Archived)</b> <a href='exit'>[quit]</a> "
            "<a href='configure'>[configure]</a> <a href='fetch'>[fetch]</a> "
            "<a href='recall'>[recall]</a>"),
        filtered.GetCount(), archive.GetCount());
    // The link appears only while there is something to undo.
    if (!undoStack.empty()) page += wxT(" <a href='undo'>[undo]</a>");
    page += wxT("<br><br><table cellspacing='0' cellpadding='5'>\n");
    // The rows come with the page work.
    page += wxT("</table>");
    articleWindow->SetPage(page);
    Status();
}

void QuillaneFrame::buttonRecallClick(wxCommandEvent& WXUNUSED(event)) {
    // Enables every archived article, so the undo steps are discarded too.
    for (int i = 0; i < archive.GetCount(); ++i) archive.SetState(i, "enabled");
    undoStack.Clear();
    FilterAndShow();
}

void QuillaneFrame::checkBoxTitleClick(wxCommandEvent& WXUNUSED(event)) { FilterAndShow(); }
void QuillaneFrame::editFilterEnter(wxCommandEvent& WXUNUSED(event)) { FilterAndShow(); }
void QuillaneFrame::editRejectEnter(wxCommandEvent& WXUNUSED(event)) { FilterAndShow(); }
void QuillaneFrame::buttonShowClick(wxCommandEvent& WXUNUSED(event)) { FilterAndShow(); }
