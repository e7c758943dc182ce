// QuillaneFrame: filtering the archive and showing the HTML page of matches.
// The work itself is display-free (ArticleFilter, PageBuilder); these members
// read the controls and hand the result to the article window, which lays
// out only the rows in view.
#include <wx/checkbox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "ArticleFilter.h"
#include "FilterExpression.h"
#include "PageBuilder.h"
#include "QuillaneFrame.h"
#include "htmlFrame.h"
#include "standalones.h"

int QuillaneFrame::FilterString(wxString text, wxString expression) {
    return EvaluateFilter(ToUtf8(text), ToUtf8(expression));
}

void QuillaneFrame::FilterAndShow() {
    if (checkBoxLimit->IsChecked()) archive.TrimOldArticles(spinLimit->GetValue());
    FilterSettings settings;
    settings.title = checkBoxTitle->IsChecked();
    settings.description = checkBoxDescription->IsChecked();
    settings.creator = checkBoxCreator->IsChecked();
    settings.include = ToUtf8(editFilter->GetValue());
    settings.reject = ToUtf8(editReject->GetValue());
    FilterArticles(archive, settings, filtered);
    ShowFiltered();
}

void QuillaneFrame::ShowFiltered() {
    articleWindow->pageView->ShowRows(filtered, archive.GetCount(), !undoStack.empty(),
                                      ToUtf8(editEmail->GetValue()));
    Status();
}

void QuillaneFrame::buttonRecallClick(wxCommandEvent& WXUNUSED(event)) {
    for (int i = 0; i < archive.GetCount(); ++i) archive.SetState(i, "enabled");
    undoStack.Clear();
    FilterAndShow();
}

void QuillaneFrame::checkBoxTitleClick(wxCommandEvent& WXUNUSED(event)) { FilterAndShow(); }
void QuillaneFrame::editFilterEnter(wxCommandEvent& WXUNUSED(event)) { FilterAndShow(); }
void QuillaneFrame::editRejectEnter(wxCommandEvent& WXUNUSED(event)) { FilterAndShow(); }
void QuillaneFrame::buttonShowClick(wxCommandEvent& WXUNUSED(event)) { FilterAndShow(); }
