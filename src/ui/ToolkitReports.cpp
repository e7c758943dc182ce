// The toolkit's messages to the program's log, its failed checks to standard error.
#include "ToolkitReports.h"

#include <cstdio>

namespace {

// Swaps the toolkit's active log target and assert handler for a callback and standard error, and
// puts the earlier pair back on destruction. Both settings belong to the whole process, so
// overlapping ToolkitReports objects must end in reverse order of construction.
class ProgramLog : public wxLog {
public:
    explicit ProgramLog(std::function<void(const wxString&)> log) : log(std::move(log)) {}

protected:
    void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo&) override {
        // Debug and trace messages are the toolkit's, not the user's.
        if (level > wxLOG_Info) return;
        log(text);
    }

private:
    std::function<void(const wxString&)> log;
};

void ReportFailedCheck(const wxString& file, int line, const wxString& function,
                       const wxString& condition, const wxString& message) {
    // The utf8_str() buffers are temporaries that last until this whole call ends, so the pointers
    // stay valid while it prints.
    std::fprintf(stderr, "quillane: a toolkit check failed in %s (%s:%d): %s%s%s\n",
                 static_cast<const char*>(function.utf8_str()),
                 static_cast<const char*>(file.utf8_str()), line,
                 static_cast<const char*>(condition.utf8_str()), message.empty() ? "" : ": ",
                 static_cast<const char*>(message.utf8_str()));
}

}  // namespace

ToolkitReports::ToolkitReports(std::function<void(const wxString&)> log)
    : previousLog(wxLog::SetActiveTarget(new ProgramLog(std::move(log)))),
      previousAssert(wxSetAssertHandler(&ReportFailedCheck)) {}

ToolkitReports::~ToolkitReports() {
    wxSetAssertHandler(previousAssert);
    // SetActiveTarget hands back the target it replaces, here the ProgramLog from the constructor,
    // and leaves the caller to free it.
    delete wxLog::SetActiveTarget(previousLog);
}
