// QuillaneFrame: filtering the archive and showing the HTML page of matches.
// The work itself is display-free (ArticleFilter, PageBuilder); these members
// read the controls and hand the result to the article window.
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

FilterSettings QuillaneFrame::CurrentFilterSettings() const {
    FilterSettings settings;
    settings.title = checkBoxTitle->IsChecked();
    settings.description = checkBoxDescription->IsChecked();
    settings.creator = checkBoxCreator->IsChecked();
    settings.include = ToUtf8(editFilter->GetValue());
    settings.reject = ToUtf8(editReject->GetValue());
    return settings;
}

void QuillaneFrame::TrimArchive(int limit) {
    const int before = archive.GetCount();
    archive.TrimOldArticles(limit);
    filtered.Trimmed(before - archive.GetCount());
}

void QuillaneFrame::FilterAndShow() {
    if (checkBoxLimit->IsChecked()) TrimArchive(spinLimit->GetValue());
    filtered.Update(CurrentFilterSettings());
    ShowFiltered();
}

void QuillaneFrame::ShowFiltered() {
    PageInputs inputs;
    inputs.rows = filtered.Generation();
    inputs.archived = archive.GetCount();
    inputs.offerUndo = !undoStack.empty();
    inputs.email = ToUtf8(editEmail->GetValue());
    // Focus changes come often and mostly change nothing; building the page
    // again would only cost the time of a large page.
    if (!(inputs == shownPage)) {
        BuildPage(pageBytes, filtered, inputs.archived, inputs.offerUndo, inputs.email);
        ToWx(pageBytes, pageText);
        articleWindow->SetPage(pageText);
        ++pagesBuilt;
        // Reuse pays for ordinary pages; a huge one is not held for the rest of the day.
        if (pageBytes.capacity() > (16u << 20)) {
            std::string().swap(pageBytes);
            wxString().swap(pageText);
        }
        shownPage = std::move(inputs);
    }
    Status();
}

void QuillaneFrame::buttonRecallClick(wxCommandEvent& WXUNUSED(event)) {
    for (int i = 0; i < archive.GetCount(); ++i) archive.SetState(i, "enabled");
    undoStack.Clear();
    // Many articles change at once: filtering them all is as cheap as any.
    filtered.Invalidate();
    FilterAndShow();
}

void QuillaneFrame::checkBoxTitleClick(wxCommandEvent& WXUNUSED(event)) { FilterAndShow(); }
void QuillaneFrame::editFilterEnter(wxCommandEvent& WXUNUSED(event)) { FilterAndShow(); }
void QuillaneFrame::editRejectEnter(wxCommandEvent& WXUNUSED(event)) { FilterAndShow(); }
void QuillaneFrame::buttonShowClick(wxCommandEvent& WXUNUSED(event)) { FilterAndShow(); }
