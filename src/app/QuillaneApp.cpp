// QuillaneFrameApp: the application object, and the process entry, which
// answers the command line, enters the folder the program runs in and hands
// over to an instance already running there.
#include "QuillaneApp.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <wx/weakref.h>

#include "CommandLine.h"
#include "InstanceBus.h"
#include "QuillaneFrame.h"
#include "RunFolder.h"

wxIMPLEMENT_APP_NO_MAIN(QuillaneFrameApp);

namespace {
// This process's claim on its folder, held for its whole life.
std::unique_ptr<InstanceBus> instance;
}  // namespace

bool QuillaneFrameApp::OnInit() {
    QuillaneFrame* frame = new QuillaneFrame(nullptr);
    SetTopWindow(frame);
    if (instance) {
        wxWeakRef<QuillaneFrame> shown(frame);
        instance->OnShowRequest([shown] {
            if (shown && shown->trayIcon) shown->ShowConfiguration();
        });
    }
    return true;
}

int QuillaneFrameApp::OnExit() { return 0; }

int main(int argc, char** argv) {
    const CommandLineAnswer answer = ReadCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!answer.run) {
        fputs(answer.out.c_str(), stdout);
        fputs(answer.error.c_str(), stderr);
        return answer.exitStatus;
    }

    std::string error;
    const RunFolder run = ChooseRunFolder(ProcessRunFolderInputs(), error);
    if (!error.empty() || !EnterRunFolder(run, error)) {
        fprintf(stderr, "quillane: %s\n", error.c_str());
        return 1;
    }
    SetCurrentRunFolder(run);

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

    const int status = wxEntry(argc, argv);
    instance.reset();
    return status;
}
