// VornTaskBarIcon: click handlers of the XEmbed icon, the backend around it,
// and the drawn stand-in for a tray picture that could not be loaded.
#include "VornTaskBarIcon.h"

#include <wx/dcmemory.h>

// clang-format off
wxBEGIN_EVENT_TABLE(VornTaskBarIcon, wxTaskBarIcon)
    EVT_TASKBAR_RIGHT_DOWN(VornTaskBarIcon::TaskBarRight)
    EVT_TASKBAR_LEFT_DOWN(VornTaskBarIcon::TaskBarLeft)
wxEND_EVENT_TABLE()
// clang-format on

void VornTaskBarIcon::TaskBarLeft(wxTaskBarIconEvent& WXUNUSED(event)) {
    owner->TrayRequested(TrayRequest::Activate);
}

void VornTaskBarIcon::TaskBarRight(wxTaskBarIconEvent& WXUNUSED(event)) {
    owner->TrayRequested(TrayRequest::ContextMenu);
}

XEmbedTray::XEmbedTray(TrayListener& listener) : icon(new VornTaskBarIcon()) {
    icon->owner = &listener;
}

XEmbedTray::~XEmbedTray() {
    // Deferred: a click event of the icon may still be on its way.
    icon->Destroy();
}

void XEmbedTray::ShowState(const wxIcon& picture, const wxString& tooltip, TrayState) {
    icon->SetIcon(picture, tooltip);
}

void XEmbedTray::Remove() { icon->RemoveIcon(); }

wxString XEmbedTray::Describe() const {
    return wxT("Showing Quillane's icon in the X11 notification area (XEmbed).");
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
