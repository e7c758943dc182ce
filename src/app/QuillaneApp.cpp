// QuillaneFrameApp: the application object and the process entry.
#include "QuillaneApp.h"

#include <wx/filefn.h>
#include <wx/filename.h>

#include "QuillaneFrame.h"
#include "SafeFile.h"
#include "gui_Prompts.h"
#include "standalones.h"

wxIMPLEMENT_APP(QuillaneFrameApp);

bool QuillaneFrameApp::OnInit() {
    // The folder must exist to hold its lock; making it changes no file.
    if (!wxDirExists(wxT("User"))) wxMkdir(wxT("User"), 0777);
    const FolderLock::Owner owner = folderLock.TryOwn("User");
    if (owner == FolderLock::Owner::Another) {
        // Two instances would each save their own archive over the other's.
        MakeDialogPrompts()->ShowMessage(
            wxString::Format(wxT("Quillane is already running in this folder (%s). Its icon "
                                 "is in the notification area.\n\nThis second start ends now "
                                 "and changes nothing."),
                             wxFileName::GetCwd()),
            wxT("Quillane"), wxOK | wxICON_INFORMATION | wxCENTRE);
        return false;
    }
    if (owner == FolderLock::Owner::Us) {
        // No one else writes here: temporary files are left-overs of a save
        // that was killed.
        RemoveStaleTemporaryFiles("User",
                                  {"master.txt", "feeds.txt", "config.txt", "master_backup.txt"});
    }

    frame = new QuillaneFrame(nullptr);
    SetTopWindow(frame);
    if (owner == FolderLock::Owner::Unknown)
        frame->Log(wxT("Could not make sure that no other Quillane uses the folder 'User' (") +
                   ToWx(folderLock.Error()) +
                   wxT("). Two at a time would overwrite each other's archive."));
    sessionEnd = std::make_unique<SessionEndWatch>(
        [this] {
            // As a queued event, like a click: the toolkit then also runs
            // its idle work, which deletes the destroyed windows.
            if (frame) frame->CallAfter(&QuillaneFrame::QuitOnRequest);
        },
        [this] {
            if (frame) frame->SaveWithoutTheDisplay();
        });
    return true;
}

int QuillaneFrameApp::OnRun() {
    const int status = wxApp::OnRun();
    return status != 0 ? status : QuillaneFrame::exitStatus;
}

int QuillaneFrameApp::OnExit() {
    sessionEnd.reset();
    return 0;
}
