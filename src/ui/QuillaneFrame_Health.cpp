// QuillaneFrame: the health of each feed in the feed list's tooltip.
#include <wx/datetime.h>
#include <wx/listbox.h>

#include "QuillaneFrame.h"
#include "standalones.h"

namespace {

wxString When(int64_t t) {
    return wxDateTime(static_cast<time_t>(t)).Format(wxDefaultDateTimeFormat);
}

}  // namespace

wxString QuillaneFrame::FeedHealthText(int row) const {
    if (row < 0 || row >= feeds.GetCount()) return wxString();
    const Article& feed = feeds[row];
    const FeedHealth h = feedStates.HealthOf(feed.link);
    wxString text = ToWx(feed.title) + wxT(": ");
    if (h.gone)
        text += wxT("gone (410 Gone) since ") + When(h.failedAt) +
                wxT("; not asked again until you fetch it by hand or change its address");
    else if (h.failingSince > 0)
        text += wxT("failing since ") + When(h.failingSince) + wxT(": ") + ToWx(h.reason);
    else if (h.lastSuccess > 0)
        text += wxT("working; last fetched ") + When(h.lastSuccess);
    else
        text += wxT("not fetched yet");
    text += h.lastItems > 0 ? wxT("\nLast new items: ") + When(h.lastItems)
                            : wxString(wxT("\nNo new items yet"));
    return text;
}

void QuillaneFrame::WatchFeedHealth() {
    // GTK's list box has no tooltip per row: the list's one tooltip follows
    // the row under the pointer, and the selected row for the keyboard.
    // A pointer that enters the list and stops brings no motion after the
    // entry: the entry itself names the row.
    const auto follow = [this](wxMouseEvent& event) {
        event.Skip();
        const int row = listBoxFeeds->HitTest(event.GetPosition());
        const wxString text = FeedHealthText(row);
        if (listBoxFeeds->GetToolTipText() != text) listBoxFeeds->SetToolTip(text);
    };
    listBoxFeeds->Bind(wxEVT_MOTION, follow);
    listBoxFeeds->Bind(wxEVT_ENTER_WINDOW, follow);
    listBoxFeeds->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& event) {
        event.Skip();
        listBoxFeeds->SetToolTip(FeedHealthText(listBoxFeeds->GetSelection()));
    });
}
