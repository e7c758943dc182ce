// QuillaneFrameApp: the application object and the process entry.
#include "QuillaneApp.h"

#include "QuillaneFrame.h"

wxIMPLEMENT_APP(QuillaneFrameApp);

bool QuillaneFrameApp::OnInit() {
    QuillaneFrame* frame = new QuillaneFrame(nullptr);
    SetTopWindow(frame);
    return true;
}

int QuillaneFrameApp::OnExit() { return 0; }
