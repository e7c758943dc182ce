// QuillaneFrame: filtering the archive and showing the HTML page of matches,
// and the commands of the page's links.
// The work itself is display-free (LiveFilter, FilteredPage); these members
// read the controls and hand the result to the article window, which lays
// out only the rows in view.
#include <wx/checkbox.h>
#include <wx/cursor.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "ArticleFilter.h"
#include "FilterExpression.h"
#include "NewSince.h"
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
    newSince.Trimmed(before - archive.GetCount());
}

void QuillaneFrame::FilterAndShow() {
    // An archive still loading is neither trimmed nor filtered: the page
    // says it is loading, and the load's end filters it.
    if (!archiveLoad) {
        if (checkBoxLimit->IsChecked()) TrimArchive(spinLimit->GetValue());
        filtered.Update(CurrentFilterSettings());
    }
    ShowFiltered();
}

void QuillaneFrame::ShowFiltered() {
    PageInputs inputs;
    inputs.rowsGeneration = filtered.Generation();
    inputs.archived = archive.GetCount();
    inputs.offerUndo = !undoStack.empty();
    inputs.email = ToUtf8(editEmail->GetValue());
    inputs.firstNew = FirstNewRow();
    if (inputs.firstNew < filtered.GetCount())
        inputs.lookTime = LookTimeText(newSince.LastLook(), clock());
    if (archiveLoad)
        inputs.notice = ToUtf8(wxT("Loading the archive\u2026"));
    else if (filtered.Searching())
        inputs.notice = "Searching\u2026";
    // Focus changes come often and mostly change nothing; the view then keeps
    // the rows it has laid out.
    if (!(inputs == shownPage)) {
        FilteredPage page(
            static_cast<size_t>(filtered.GetCount()),
            [this](size_t i) -> const Article& {
                // A pass trims rows before the page is next shown; a paint
                // in between reads no row that is gone.
                static const Article none;
                return i < static_cast<size_t>(filtered.GetCount())
                           ? filtered[static_cast<int>(i)]
                           : none;
            },
            inputs.archived, inputs.offerUndo, inputs.email, inputs.notice);
        page.MarkNew(static_cast<size_t>(inputs.firstNew), inputs.lookTime);
        // What the rows were filtered with, not what the controls say now.
        page.HighlightMatches(filtered.Settings());
        articleWindow->pageView->ShowPage(std::move(page));
        ++pageChanges;
        shownPage = std::move(inputs);
    }
    // Unchanged or not, the page shows the records the rows account for;
    // a pass may have merged more that it shows only at its end.
    newSince.PageBuilt(filtered.KnownRecords());
    ShowSearching(filtered.Searching());
    Status();
}

void QuillaneFrame::LandSearch(uint64_t search) {
    // After Quit the windows only wait to be deleted.
    if (!closed && filtered.Land(search)) ShowFiltered();
}

void QuillaneFrame::ShowSearching(bool searching) {
    if (searching == searchCursor) return;
    searchCursor = searching;
    // The toolkit's "busy in the background, still taking input" cursor (the
    // arrow with a busy sign where the platform has one; GTK 3 builds of the
    // toolkit draw it as the watch).
    const wxCursor cursor = searching ? wxCursor(wxCURSOR_ARROWWAIT) : wxNullCursor;
    SetCursor(cursor);
    articleWindow->SetCursor(cursor);
}

void QuillaneFrame::buttonRecallClick(wxCommandEvent& WXUNUSED(event)) { Recall(); }

void QuillaneFrame::Recall() {
    if (archiveLoad) {
        Log(wxT("The archive is still loading: recall its disabled articles once it has loaded."));
        return;
    }
    for (int i = 0; i < archive.GetCount(); ++i) archive.SetState(i, "enabled");
    undoStack.Clear();
    // Many articles change at once: filtering them all is as cheap as any.
    filtered.Recalled();
    FilterAndShow();
}

void QuillaneFrame::checkBoxTitleClick(wxCommandEvent& WXUNUSED(event)) { FilterAndShow(); }
void QuillaneFrame::editFilterEnter(wxCommandEvent& WXUNUSED(event)) { FilterAndShow(); }
void QuillaneFrame::editRejectEnter(wxCommandEvent& WXUNUSED(event)) { FilterAndShow(); }
void QuillaneFrame::buttonShowClick(wxCommandEvent& WXUNUSED(event)) { FilterAndShow(); }

bool QuillaneFrame::DisableArticle(std::string_view link) {
    const int position = archive.Disable(link);
    undoStack.Add(ToWx(link));
    filtered.Disabled(position);
    ShowFiltered();
    return filtered.GetCount() == 0;
}

void QuillaneFrame::UndoDisable() {
    if (undoStack.empty()) return;
    const int position = archive.Enable(TrimRight(ToUtf8(undoStack.Last())));
    undoStack.RemoveAt(undoStack.size() - 1);
    filtered.Enabled(position);
    FilterAndShow();
}

void QuillaneFrame::Configure() {
    Show(true);
    Raise();
}

void QuillaneFrame::ArticlesFocused(const htmlFrame* window) {
    // After Quit the window only waits to be deleted and there is no page to
    // show. Refilters and rebuilds only what changed since.
    if (window == articleWindow) FilterAndShow();
}

bool QuillaneFrame::HasTray() const { return !noTray; }
