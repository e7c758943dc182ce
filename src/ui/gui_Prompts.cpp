// UserPrompts through the toolkit's own dialogs, shown centred with no parent
// window, so they come up even while the configuration window is hidden.
#include "gui_Prompts.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

namespace {

class DialogPrompts : public UserPrompts {
public:
    wxString AskText(const wxString& message, const wxString& caption) override {
        return wxGetTextFromUser(message, caption, wxEmptyString, nullptr, wxDefaultCoord,
                                 wxDefaultCoord, true);
    }
    int ShowMessage(const wxString& message, const wxString& caption, long style) override {
        return wxMessageBox(message, caption, style, nullptr);
    }
    wxString AskFile(const wxString& message, const wxString& wildcard, bool save,
                     const wxString& defaultName) override {
        const long flags = save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN | wxFD_FILE_MUST_EXIST;
        return wxFileSelector(message, wxEmptyString, defaultName, wxEmptyString, wildcard, flags,
                              nullptr);
    }
};

}  // namespace

std::unique_ptr<UserPrompts> MakeDialogPrompts() { return std::make_unique<DialogPrompts>(); }
