// QuillaneFrame: the settings file "User/config.txt", adding and removing
// feeds, and the archive limit switch.
#include <wx/checkbox.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/textfile.h>

#include "QuillaneFrame.h"
#include "standalones.h"

// Keeps the settings as eight lines of text known by position, not by key: three text fields, four
// switches written as 1 or 0, then the limit. SaveConfiguration and LoadConfiguration share that
// order, so a line added or moved in one must change in the other too. Values pass straight
// between the file and the window's controls. The archive and the feeds save themselves to their
// own files, and a failure there goes to the log.
void QuillaneFrame::SaveConfiguration() {
    wxFile file;
    if (!file.Create(wxT("User/config.txt"), true, wxS_DEFAULT)) return;
    file.Write(wxString::Format(wxT("%s\n%s\n%s\n%i\n%i\n%i\n%i\n%i"), editFilter->GetValue(),
                                editReject->GetValue(), editEmail->GetValue(),
                                checkBoxTitle->IsChecked() ? 1 : 0,
                                checkBoxDescription->IsChecked() ? 1 : 0,
                                checkBoxCreator->IsChecked() ? 1 : 0,
                                checkBoxLimit->IsChecked() ? 1 : 0, spinLimit->GetValue()),
               wxConvUTF8);
}

void QuillaneFrame::LoadConfiguration() {
    // Without a file the controls keep their values; opening a missing one would make wxTextFile
    // log an error.
    if (!wxFileExists(wxT("User/config.txt"))) return;
    wxTextFile file;
    if (!file.Open(wxT("User/config.txt"))) return;
    // ChangeValue sets the text without the change event that SetValue would send.
    editFilter->ChangeValue(SafeGetLine(file, 0));
    editReject->ChangeValue(SafeGetLine(file, 1));
    editEmail->ChangeValue(SafeGetLine(file, 2));
    wxCheckBox* boxes[] = {checkBoxTitle, checkBoxDescription, checkBoxCreator, checkBoxLimit};
    for (unsigned long i = 0; i < 4; ++i)
        boxes[i]->SetValue(SafeGetLine(file, 3 + i).Trim(true) == wxT("1"));
    long limit;
    // ToLong fails unless the whole text is a number, so an empty or damaged line leaves the limit
    // as it was.
    if (SafeGetLine(file, 7).Trim(true).ToLong(&limit, 10)) spinLimit->SetValue(limit);
    file.Close();
}

// Adding and removing feeds and the limit switch come with the settings
// work; until then these handlers do nothing.
void QuillaneFrame::buttonNewFeedClick(wxCommandEvent& WXUNUSED(event)) {}
void QuillaneFrame::buttonRemoveFeedClick(wxCommandEvent& WXUNUSED(event)) {}
void QuillaneFrame::checkBoxLimitClick(wxCommandEvent& WXUNUSED(event)) {}

void QuillaneFrame::SaveArchive() {
    if (!archive.Save(wxT("User/master.txt"))) Log(wxT("Could not write 'User/master.txt'."));
}

void QuillaneFrame::SaveFeeds() {
    if (!feeds.Save(wxT("User/feeds.txt"))) Log(wxT("Could not write 'User/feeds.txt'."));
}
