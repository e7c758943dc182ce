// QuillaneFrame: what is new since the page was last looked at (the boundary
// of the marked rows and its file), the tray's count of it, the notification
// of new matches and the switch for it.
#include <algorithm>

#include <wx/checkbox.h>
#include <wx/html/htmlpars.h>

#include "PageBuilder.h"
#include "QuillaneFrame.h"
#include "SwitchFile.h"
#include "htmlFrame.h"
#include "standalones.h"

namespace {

const char kLastLookPath[] = "User/lastlook.txt";
const char kNotifyPath[] = "User/notify.txt";
// The notification names the first of the new rows.
constexpr int kTitlesTold = 3;

// A title as the page shows it, as plain text: the formatting the page keeps
// dropped, entities read, white space as the page collapses it.
std::string TitleText(std::string_view title) {
    std::string markup;
    AppendTitleMarkup(markup, title);
    // Every "<" the page would show as text is "&lt;" by now: what is left
    // in angle brackets are the page's own formatting tags.
    std::string text;
    for (size_t i = 0; i < markup.size(); ++i) {
        if (markup[i] != '<') {
            text.push_back(markup[i]);
            continue;
        }
        const size_t end = markup.find('>', i);
        // A line break parts words; the formatting tags do not.
        if (markup.compare(i, end - i + 1, "<br>") == 0) text.push_back(' ');
        i = end;
    }
    static const wxHtmlEntitiesParser entities;
    const std::string decoded = ToUtf8(entities.Parse(ToWx(text)));
    std::string collapsed;
    for (char c : decoded) {
        if (IsTrimSpace(c)) {
            if (!collapsed.empty() && collapsed.back() != ' ') collapsed.push_back(' ');
        } else {
            collapsed.push_back(c);
        }
    }
    return std::string(TrimRight(collapsed));
}

}  // namespace

void QuillaneFrame::LoadNotifySwitch() { checkBoxNotify->SetValue(ReadSwitchFile(kNotifyPath, true)); }

void QuillaneFrame::LoadWhatIsNew() { newSince.Load(kLastLookPath, archive, clock()); }

int QuillaneFrame::FirstNewRow() const { return filtered.RowsBefore(newSince.Boundary()); }

wxString QuillaneFrame::MatchesText() const {
    const int matching = filtered.GetCount();
    if (matching == 0) return wxT("no matching articles");
    return wxString::Format(matching == 1 ? wxT("%d new of %d matching article")
                                          : wxT("%d new of %d matching articles"),
                            matching - FirstNewRow(), matching);
}

void QuillaneFrame::PageSeen(const htmlFrame* window) {
    if (window == articleWindow) newSince.PageSeen();
}

void QuillaneFrame::PagePutAway(const htmlFrame* window) {
    if (window == articleWindow) LeavePage();
}

void QuillaneFrame::LeavePage() {
    if (!newSince.PageLeft(clock())) return;
    SaveLastLook();
    // The marks go, and the tray's count of new rows with them.
    ShowFiltered();
}

FileResult QuillaneFrame::WriteLastLook() {
    // The file names an article of the whole archive: while it loads, a
    // page put away showed none, and the file keeps the last look it has.
    if (archiveLoad) return FileResult();
    return newSince.Save(kLastLookPath, archive);
}

void QuillaneFrame::SaveLastLook() {
    const FileResult saved = WriteLastLook();
    if (!saved) Log(ToWx(saved.error));
}

void QuillaneFrame::TellOfNewMatches() {
    // The pass's records end the archive, less any the limit trimmed;
    // those the user saw while the pass ran are not new.
    const int brought = std::max(newSince.Boundary(), archive.GetCount() - passAdded);
    passAdded = 0;
    if (!checkBoxNotify->IsChecked() || filtered.RowsBefore(brought) == filtered.GetCount())
        return;
    // Like the tray, the notification counts every new row, not only the
    // pass's: it replaces the one that told of the earlier ones.
    const int firstNew = FirstNewRow();
    std::vector<std::string> titles;
    for (int row = firstNew; row < filtered.GetCount() && row < firstNew + kTitlesTold; ++row)
        titles.push_back(TitleText(filtered[row].title));
    notifier->TellNewMatches(filtered.GetCount() - firstNew, titles);
}

void QuillaneFrame::NotificationChosen() {
    // After Quit the windows are on their way out.
    if (trayIcon) ShowArticles();
}

bool QuillaneFrame::NotifiesOnNewMatches() const { return checkBoxNotify->IsChecked(); }

void QuillaneFrame::SetNotifyOnNewMatches(bool on) {
    checkBoxNotify->SetValue(on);
    const FileResult saved = WriteSwitchFile(kNotifyPath, on);
    if (!saved) Log(ToWx(saved.error));
}

void QuillaneFrame::checkBoxNotifyClick(wxCommandEvent& WXUNUSED(event)) {
    SetNotifyOnNewMatches(checkBoxNotify->IsChecked());
}
