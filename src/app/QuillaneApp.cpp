// QuillaneFrameApp: the application object, and the process entry, which
// answers the command line, enters the folder the program runs in and hands
// over to an instance already running there.
#include "QuillaneApp.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <wx/filefn.h>
#include <wx/filename.h>

#include "AppIdentity.h"
#include "CommandLine.h"
#include "FolderLock.h"
#include "InstanceBus.h"
#include "QuillaneFrame.h"
#include "RunFolder.h"
#include "SafeFile.h"
#include "gui_Prompts.h"
#include "standalones.h"

wxIMPLEMENT_APP_NO_MAIN(QuillaneFrameApp);

namespace {
// This process's claims on its folder, held for its whole life: its name on
// the session bus, and the lock on "User/" that holds where the bus cannot tell.
std::unique_ptr<InstanceBus> instance;
FolderLock folderLock;
FolderLock::Owner folderOwner = FolderLock::Owner::Unknown;

// Takes the folder's lock before anything else looks at the folder. The
// folder must exist to hold it; making it changes no file.
void LockUserFolder() {
    if (!wxDirExists(wxT("User"))) wxMkdir(wxT("User"), 0777);
    folderOwner = folderLock.TryOwn("User");
    if (folderOwner == FolderLock::Owner::Us) {
        // No one else writes here: temporary files are left-overs of a save
        // that was killed.
        RemoveStaleTemporaryFiles("User", {"master.txt", "feeds.txt", "config.txt",
                                           "master_backup.txt", "feedstate.txt"});
    }
}

}  // namespace

bool QuillaneFrameApp::OnInit() {
    IdentifyTheWindows();
    toolkitReports = std::make_unique<ToolkitReports>([this](const wxString& text) {
        if (frame)
            frame->Log(text);
        else
            fprintf(stderr, "quillane: %s\n", static_cast<const char*>(text.utf8_str()));
    });
    if (folderOwner == FolderLock::Owner::Another) {
        // The bus could not tell (no session bus, or the running instance
        // has none), but the folder's lock can. Two instances would each
        // save their own archive over the other's.
        MakeDialogPrompts()->ShowMessage(
            wxString::Format(wxT("Quillane is already running in this folder (%s). Its icon "
                                 "is in the notification area.\n\nThis second start ends now "
                                 "and changes nothing."),
                             wxFileName::GetCwd()),
            wxT("Quillane"), wxOK | wxICON_INFORMATION | wxCENTRE);
        return false;
    }

    frame = new QuillaneFrame(nullptr);
    SetTopWindow(frame);
    if (folderOwner == FolderLock::Owner::Unknown)
        frame->Log(wxT("Could not make sure that no other Quillane uses the folder 'User' (") +
                   ToWx(folderLock.Error()) +
                   wxT("). Two at a time would overwrite each other's archive."));
    if (instance) {
        wxWeakRef<QuillaneFrame> shown(frame);
        instance->OnShowRequest([shown] {
            if (shown) shown->ShowConfiguration();
        });
    }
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
    toolkitReports.reset();
    return 0;
}

int main(int argc, char** argv) {
    const CommandLineAnswer answer = ReadCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!answer.run) {
        fputs(answer.out.c_str(), stdout);
        fputs(answer.error.c_str(), stderr);
        return answer.exitStatus;
    }
    // Before the folder is chosen or locked: nothing is made for nothing.
    if (!DisplayAvailable()) {
        fputs("quillane: no display; Quillane needs a graphical desktop session\n", stderr);
        return 1;
    }

    std::string error;
    const RunFolder run = ChooseRunFolder(ProcessRunFolderInputs(), error);
    if (!error.empty() || !EnterRunFolder(run, error)) {
        fprintf(stderr, "quillane: %s\n", error.c_str());
        return 1;
    }
    SetCurrentRunFolder(run);
    LockUserFolder();

    InstanceBus::Outcome outcome;
    std::string detail;
    instance = InstanceBus::Claim(run.folder, outcome, detail);
    if (outcome == InstanceBus::Outcome::OtherRaised) {
        printf("Quillane already runs in '%s': its configuration window is shown.\n",
               run.folder.c_str());
        return 0;
    }
    if (outcome == InstanceBus::Outcome::NoBus)
        fprintf(stderr, "quillane: no single-instance check on the session bus (%s)\n",
                detail.c_str());

    NameTheProgram();
    const int status = wxEntry(argc, argv);
    instance.reset();
    return status;
}
