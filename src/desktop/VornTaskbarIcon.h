// VornTaskBarIcon: the notification-area icon that shows the update state and
// opens the two windows.
#pragma once

#include <wx/bmpbndl.h>
#include <wx/icon.h>
#include <wx/taskbar.h>

class QuillaneFrame;

// A plain disc of the state's colour, for a tray picture that failed to load,
// so the icon never disappears from the notification area.
wxIcon DrawnTrayIcon(const wxColour& colour);

class VornTaskBarIcon : public wxTaskBarIcon {
public:
    VornTaskBarIcon() = default;
    virtual ~VornTaskBarIcon() = default;

    void TaskBarLeft(wxTaskBarIconEvent& event);
    void TaskBarRight(wxTaskBarIconEvent& event);

    QuillaneFrame* owner = nullptr;

private:
    wxDECLARE_EVENT_TABLE();
};
