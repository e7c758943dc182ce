// VornTaskBarIcon: the icon in an X11 notification area (XEmbed), and
// XEmbedTray, the tray backend built on it.
#pragma once

#include <wx/bmpbndl.h>
#include <wx/icon.h>
#include <wx/taskbar.h>

#include "TrayIcon.h"

// A plain disc of the state's colour, for a tray picture that failed to load,
// so the icon never disappears from the notification area.
wxIcon DrawnTrayIcon(const wxColour& colour);

class VornTaskBarIcon : public wxTaskBarIcon {
public:
    VornTaskBarIcon() = default;
    virtual ~VornTaskBarIcon() = default;

    void TaskBarLeft(wxTaskBarIconEvent& event);
    void TaskBarRight(wxTaskBarIconEvent& event);

    // Hears the clicks: the configuration window.
    TrayListener* owner = nullptr;

private:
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
