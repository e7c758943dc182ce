// VornTaskBarIcon: click handlers of the tray icon.
#include "VornTaskbarIcon.h"

#include "QuillaneFrame.h"

// clang-format off
wxBEGIN_EVENT_TABLE(VornTaskBarIcon, wxTaskBarIcon)
    EVT_TASKBAR_RIGHT_DOWN(VornTaskBarIcon::TaskBarRight)
    EVT_TASKBAR_LEFT_DOWN(VornTaskBarIcon::TaskBarLeft)
wxEND_EVENT_TABLE()
// clang-format on

// Opening the windows from the icon comes with the tray work; until then a
// click does nothing.
void VornTaskBarIcon::TaskBarLeft(wxTaskBarIconEvent& WXUNUSED(event)) {}
void VornTaskBarIcon::TaskBarRight(wxTaskBarIconEvent& WXUNUSED(event)) {}
