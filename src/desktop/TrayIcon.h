// The seam between the windows and the desktop's notification area. The
// configuration window shows a state (picture and tooltip) through TrayIcon
// and hears clicks and menu choices through TrayListener; which desktop
// answers (a StatusNotifier item, an XEmbed icon, or no icon) stays in here.
#pragma once

#include <memory>

#include <wx/icon.h>
#include <wx/string.h>

enum class TrayRequest {
    Activate,           // left click
    ContextMenu,        // right click
    SecondaryActivate,  // middle click
    ShowArticles,       // menu items, for hosts that only show the menu
    Configuration,
    FetchNow,
    StartAtLogin,
    Quit,
};

class TrayListener {
public:
    virtual ~TrayListener() = default;
    // Runs on the GUI thread, never from inside a library's own callback, so
    // the listener may even destroy the tray.
    virtual void TrayRequested(TrayRequest request) = 0;
};

class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    // Shows the picture and tooltip; the first call puts the icon in place.
    virtual void ShowState(const wxIcon& picture, const wxString& tooltip) = 0;
    // Takes the icon away, before the program ends.
    virtual void Remove() = 0;
    // False when nothing on the desktop shows the icon: hidden windows could
    // not be reached again.
    virtual bool Visible() const = 0;
    // The start-up log line that says how the icon is shown.
    virtual wxString Describe() const = 0;
};

// A StatusNotifier item when the session bus has a StatusNotifierWatcher,
// else an XEmbed icon when an XEmbed tray runs, else no icon.
std::unique_ptr<TrayIcon> MakeTrayIcon(TrayListener& listener);
