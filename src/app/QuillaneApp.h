// QuillaneFrameApp: the application object. It ends a second start that the
// folder's lock refused, creates the configuration window, hidden, and leaves
// the rest to it; the end of the session reaches the window through it.
#pragma once

#include <memory>

#include <wx/app.h>
#include <wx/weakref.h>

#include "SessionEndWatch.h"
#include "ToolkitReports.h"

class QuillaneFrame;

class QuillaneFrameApp : public wxApp {
public:
    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;

private:
    std::unique_ptr<SessionEndWatch> sessionEnd;
    std::unique_ptr<ToolkitReports> toolkitReports;
    wxWeakRef<QuillaneFrame> frame;
};
