// VornTaskBarIcon: the icon in an X11 notification area (XEmbed), and
// XEmbedTray, the tray backend built on it.
#pragma once

#include <wx/bmpbndl.h>
#include <wx/icon.h>
#include <wx/taskbar.h>

#include "TrayIcon.h"

struct _GtkStatusIcon;

// A plain disc of the state's colour, for a tray picture that failed to load,
// so the icon never disappears from the notification area.
wxIcon DrawnTrayIcon(const wxColour& colour);

class VornTaskBarIcon : public wxTaskBarIcon {
public:
    VornTaskBarIcon() = default;
    ~VornTaskBarIcon() override;

    // Shows the picture the bundle draws for the size the notification area
    // gives the icon, and draws it again whenever the area changes that size.
    bool SetIcon(const wxBitmapBundle& icon, const wxString& tooltip = wxString()) override;
    bool RemoveIcon() override;

    void TaskBarLeft(wxTaskBarIconEvent& event);
    void TaskBarRight(wxTaskBarIconEvent& event);

    // Hears the clicks: the configuration window.
    TrayListener* owner = nullptr;

private:
    void ShowPicture();
    void Clicked(wxEventType type);

    _GtkStatusIcon* status = nullptr;
    wxBitmapBundle picture;
    // The height (or, in a vertical area, the width) the area gives the icon,
    // in the toolkit's logical pixels; 0 until it gives one.
    int size = 0;

    wxDECLARE_EVENT_TABLE();
};

class XEmbedTray : public TrayIcon {
public:
    explicit XEmbedTray(TrayListener& listener);
    ~XEmbedTray() override;

    void ShowState(const wxIcon& picture, const wxString& tooltip, TrayState state) override;
    void Remove() override;
    bool Visible() const override { return true; }
    wxString Describe() const override;

    VornTaskBarIcon* icon;
};
