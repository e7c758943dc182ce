// ToolkitReports: where the toolkit's own messages and failed checks go, so
// that none of them opens a dialog of the toolkit's.
#pragma once

#include <functional>

#include <wx/debug.h>
#include <wx/log.h>
#include <wx/string.h>

// While it lives, every wxLog message of information, warning or error
// level goes to log (on the GUI thread: the toolkit hands other threads'
// messages over there), and every failed toolkit check (wxASSERT) to
// standard error; neither opens a dialog, which would hold the program
// through the end of a session. The previous log target and check handler
// come back when it ends.
class ToolkitReports {
public:
    explicit ToolkitReports(std::function<void(const wxString&)> log);
    ~ToolkitReports();
    ToolkitReports(const ToolkitReports&) = delete;
    ToolkitReports& operator=(const ToolkitReports&) = delete;

private:
    wxLog* previousLog = nullptr;
    wxAssertHandler_t previousAssert = nullptr;
};
