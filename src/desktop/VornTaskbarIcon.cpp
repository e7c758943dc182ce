// VornTaskBarIcon: click handlers of the tray icon, and the drawn stand-in for
// a tray picture that could not be loaded.
#include "VornTaskbarIcon.h"

#include <wx/dcmemory.h>

#include "QuillaneFrame.h"
#include "htmlFrame.h"

// clang-format off
wxBEGIN_EVENT_TABLE(VornTaskBarIcon, wxTaskBarIcon)
    EVT_TASKBAR_RIGHT_DOWN(VornTaskBarIcon::TaskBarRight)
    EVT_TASKBAR_LEFT_DOWN(VornTaskBarIcon::TaskBarLeft)
wxEND_EVENT_TABLE()
// clang-format on

void VornTaskBarIcon::TaskBarLeft(wxTaskBarIconEvent& WXUNUSED(event)) {
    owner->FilterAndShow();
    owner->articleWindow->Show(true);
    owner->articleWindow->Raise();
}

void VornTaskBarIcon::TaskBarRight(wxTaskBarIconEvent& WXUNUSED(event)) {
    owner->FilterAndShow();
    owner->Show(true);
    owner->Raise();
}

wxIcon DrawnTrayIcon(const wxColour& colour) {
    wxBitmap bitmap(22, 22, 32);
    bitmap.UseAlpha();
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetPen(wxPen(colour.ChangeLightness(60), 1));
        dc.SetBrush(wxBrush(colour));
        dc.DrawCircle(11, 11, 9);
    }
    // White outside the disc becomes transparent.
    bitmap.SetMask(new wxMask(bitmap, *wxWHITE));
    wxIcon icon;
    icon.CopyFromBitmap(bitmap);
    return icon;
}
