// QuillaneFrame: the log pane. Every entry is "<time>: <text>\n" followed by
// a line of 45 hyphens. An entry's text is cut to kMaxLogEntry characters:
// much of it comes from outside (addresses, servers' answers, feed names), and
// the pane's layout of one very long line holds the windows for seconds.
#include <wx/checkbox.h>
#include <wx/datetime.h>
#include <wx/textctrl.h>

#include "QuillaneFrame.h"

void QuillaneFrame::Log(wxString text) {
    if (text.length() > kMaxLogEntry) text = text.Left(kMaxLogEntry - 1) + wxT("\u2026");
    memoLog->AppendText(wxDateTime::Now().Format(wxDefaultDateTimeFormat) + wxT(": ") + text +
                        wxT("\n---------------------------------------------\n"));
}

void QuillaneFrame::Debug(wxString text, int level) {
    if ((checkBoxDebug->IsChecked() && level <= 0) ||
        (checkBoxUberdebug->IsChecked() && level >= 0))
        Log(text);
}
