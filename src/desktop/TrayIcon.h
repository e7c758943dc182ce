// The seam between the windows and the desktop's notification area. The
// configuration window shows a state (picture and tooltip) through TrayIcon
// and hears clicks and menu choices through TrayListener; which desktop
// answers (a StatusNotifier item, an XEmbed icon, or no icon) stays in here.
#pragma once

#include <memory>

#include <wx/icon.h>
#include <wx/string.h>

#include "TrayPictures.h"

enum class TrayRequest {
    Activate,           // left click
    ContextMenu,        // right click
    SecondaryActivate,  // middle click
    ShowArticles,       // menu items, for hosts that only show the menu
    Configuration,
    FetchNow,
    StartAtLogin,
    NotifyOnNewMatches,  // switches the notification of new matches on or off
    Quit,
};

class TrayListener {
public:
    virtual ~TrayListener() = default;
    // Runs on the GUI thread, never from inside a library's own callback, so
    // the listener may even destroy the tray.
    virtual void TrayRequested(TrayRequest request) = 0;
    // A notification area came or went: Visible() and Describe() of the
    // tray may have changed. Runs on the GUI thread, outside the tray's calls.
    virtual void TrayHostChanged() = 0;
    // Whether new matches are notified: the tick of the menu's item.
    virtual bool NotifiesOnNewMatches() const = 0;
};

class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    // Shows the state's picture (the GIF) and tooltip; the first call puts
    // the icon in place. Backends that can show the state's themed icon and
    // pictures drawn for other sizes do.
    virtual void ShowState(const wxIcon& picture, const wxString& tooltip, TrayState state) = 0;
    // Takes the icon away, before the program ends.
    virtual void Remove() = 0;
    // False when nothing on the desktop shows the icon: hidden windows could
    // not be reached again.
    virtual bool Visible() const = 0;
    // The start-up log line that says how the icon is shown.
    virtual wxString Describe() const = 0;
};

// The tray for the program's whole run: it watches the session bus for a
// StatusNotifierWatcher and the X display for an XEmbed tray, and shows the
// icon as a StatusNotifier item while a watcher runs, else as an XEmbed icon
// while a tray runs, else not at all. A host that appears later is used at
// once; one that goes is given a few seconds to come back (a panel that
// restarts) before the tray reports it has no host.
class TrayHosts : public TrayIcon {
public:
    explicit TrayHosts(TrayListener& listener);
    ~TrayHosts() override;

    void ShowState(const wxIcon& picture, const wxString& tooltip, TrayState state) override;
    void Remove() override;
    bool Visible() const override { return shown != nullptr; }
    wxString Describe() const override;

    struct Watches;

private:
    friend struct Watches;
    friend class TestFrame;  // the window tests reach the backend that shows the icon
    // Takes the host the watches report, at once when there is one; the
    // loss of every host only after the grace time.
    void HostsChanged();
    // Takes the host there is now, and tells the listener of a change.
    void Apply();
    void Choose();

    TrayListener& listener;
    std::unique_ptr<Watches> watches;
    TrayIcon* shown = nullptr;
    wxIcon picture;
    wxString tooltip;
    TrayState state = TrayState::None;
    bool hasState = false;
    bool removed = false;
};

std::unique_ptr<TrayIcon> MakeTrayIcon(TrayListener& listener);
