// QuillaneFrame: the log pane. Every entry is "<time>: <text>\n" followed by
// a line of 45 hyphens.
#include <wx/checkbox.h>
#include <wx/datetime.h>
#include <wx/textctrl.h>

#include "QuillaneFrame.h"

void QuillaneFrame::Log(wxString text) {
    memoLog->AppendText(wxDateTime::Now().Format(wxDefaultDateTimeFormat) + wxT(": ") + text +
                        wxT("\n---------------------------------------------\n"));
}

void QuillaneFrame::Debug(wxString text, int level) {
    if ((checkBoxDebug->IsChecked() && level <= 0) ||
        (checkBoxUberdebug->IsChecked() && level >= 0))
        Log(text);
}
