// The tray for the whole run: it watches for the hosts of a notification area
// (a StatusNotifierWatcher on the session bus, an XEmbed tray on the X
// display) and shows the icon through the backend of the host there is.
#include "TrayIcon.h"

#include <string>

#include <glib-unix.h>
#include <wx/utils.h>

#include "StatusNotifierTray.h"
#include "VornTaskBarIcon.h"

// Last: Xlib's macros (None, Status, ...) would clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace {

// Picks a host for the icon and switches backends as hosts come and go. Watches keeps one flag for
// the bus watcher and one for the X tray; its main-loop callbacks update a flag and then call
// HostsChanged. That either waits out the grace time or goes through Apply to Choose, which
// creates the backends, sets shown and replays the last state. ShowState stores that state even
// without a host, so a later backend can start with it. After Remove no host is taken again.
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
// A panel that restarts is gone for about a second.
constexpr guint kGraceMilliseconds = 3000;

// Asks synchronously, for up to 5 seconds, so that the first Choose already has an answer. A
// failed call counts as no watcher; error is set exactly when reply is null.
bool WatcherOnBus(GDBusConnection* bus) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", kWatcher), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    gboolean present = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &present);
        g_variant_unref(reply);
    } else {
        g_error_free(error);
    }
    return present;
}

}  // namespace

// Its callbacks hold a raw pointer to this object, so every source and watch it registers must be
// gone before its members are.
struct TrayHosts::Watches {
    explicit Watches(TrayHosts& tray);
    ~Watches();
    void WatchBus();
    void WatchDisplay();
    // Asks the X server in a round trip, so display and traySelection must be set first. An owner
    // of 0 means that no tray runs.
    bool TrayOwned() const { return XGetSelectionOwner(display, traySelection) != 0; }

    TrayHosts& owner;
    GDBusConnection* bus = nullptr;
    guint busWatch = 0;
    bool watcher = false;
    // Kept once made, even while no watcher runs; WatcherChanged tells it of each change. The
    // XEmbed icon, in contrast, is dropped when it is not chosen.
    std::unique_ptr<StatusNotifierItem> item;

    // A connection of its own, so that the toolkit's never sees these events.
    Display* display = nullptr;
    Atom traySelection = 0;
    // XFixes events are numbered from a base the server assigns, so the event type is compared
    // with this plus the event's own offset.
    int fixesEventBase = 0;
    guint displayWatch = 0;
    bool tray = false;
    std::unique_ptr<XEmbedTray> xembed;

    // Source id of the running grace timer, 0 when there is none.
    guint grace = 0;
};

TrayHosts::Watches::Watches(TrayHosts& tray) : owner(tray) {
    WatchBus();
    WatchDisplay();
}

void TrayHosts::Watches::WatchBus() {
    GError* error = nullptr;
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_error_free(error);
        return;
    }
    // A session bus that goes away must not take the program with it.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    watcher = WatcherOnBus(bus);
    // The first report comes from the main loop even if nothing changed, when TrayHosts has
    // already stored its watches pointer. Apply tells the listener only if the backend differs, so
    // that report is harmless.
    busWatch = g_bus_watch_name_on_connection(
        bus, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
            auto* watches = static_cast<Watches*>(self);
            watches->watcher = true;
            // A new watcher knows nothing of the item: it registers again.
            if (watches->item) watches->item->WatcherChanged(true);
            watches->owner.HostsChanged();
        },
        [](GDBusConnection*, const gchar*, gpointer self) {
            auto* watches = static_cast<Watches*>(self);
            watches->watcher = false;
            if (watches->item) watches->item->WatcherChanged(false);
            watches->owner.HostsChanged();
        },
        this, nullptr);
}

void TrayHosts::Watches::WatchDisplay() {
    // XEmbed needs the toolkit on X11 (not on Wayland, even with Xwayland).
    const wxDisplayInfo info = wxGetDisplayInfo();
    if (info.type != wxDisplayX11 || !info.dpy) return;
    display = XOpenDisplay(DisplayString(static_cast<Display*>(info.dpy)));
    if (!display) return;
    int errorBase = 0;
    if (!XFixesQueryExtension(display, &fixesEventBase, &errorBase)) {
        XCloseDisplay(display);
        // Null keeps the destructor from closing the connection a second time.
        display = nullptr;
        return;
    }
    // Each screen has its own tray selection: screen 0 gives _NET_SYSTEM_TRAY_S0.
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
    traySelection = XInternAtom(display, name.c_str(), False);
    XFixesSelectSelectionInput(display, DefaultRootWindow(display), traySelection,
                               XFixesSetSelectionOwnerNotifyMask |
                                   XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    // Read after the events are selected, so a tray that starts between the two steps is still
    // seen here.
    tray = TrayOwned();
    XFlush(display);
    displayWatch = g_unix_fd_add(
        ConnectionNumber(display), G_IO_IN,
        [](gint, GIOCondition, gpointer self) -> gboolean {
            auto* watches = static_cast<Watches*>(self);
            bool changed = false;
            // The owner's round trip may queue more events, which the socket
            // would not announce again.
            do {
                while (XPending(watches->display)) {
                    XEvent event;
                    XNextEvent(watches->display, &event);
                    if (event.type == watches->fixesEventBase + XFixesSelectionNotify)
                        changed = true;
                }
                if (changed) watches->tray = watches->TrayOwned();
            } while (XPending(watches->display));
            if (changed) watches->owner.HostsChanged();
            return G_SOURCE_CONTINUE;
        },
        this);
}

// Timer and socket watch go first, since their callbacks use the members below. The item was made
// with the bus connection, so it goes before that reference is released.
TrayHosts::Watches::~Watches() {
    if (grace) g_source_remove(grace);
    if (displayWatch) g_source_remove(displayWatch);
    if (display) XCloseDisplay(display);
    if (busWatch) g_bus_unwatch_name(busWatch);
    xembed.reset();
    item.reset();
    if (bus) g_object_unref(bus);
}

TrayHosts::TrayHosts(TrayListener& trayListener) : listener(trayListener) {
    watches = std::make_unique<Watches>(*this);
    // Choose rather than Apply: the listener is not called while the tray is still being
    // constructed.
    Choose();
}

TrayHosts::~TrayHosts() = default;

void TrayHosts::HostsChanged() {
    if (removed) return;
    Watches& w = *watches;
    // With both hosts gone the backend stays in shown for 3000 ms. A panel back after 1000 ms
    // cancels the timer below, Choose finds the same backend, and the listener hears nothing. If
    // one host remains, the switch happens at once.
    if (!w.watcher && !w.tray && shown) {
        // Still counted as shown until the grace time ends.
        if (!w.grace)
            w.grace = g_timeout_add(
                kGraceMilliseconds,
                [](gpointer self) -> gboolean {
                    auto* tray = static_cast<TrayHosts*>(self);
                    // Cleared first, because returning G_SOURCE_REMOVE ends the source and its id
                    // must not be removed again later.
                    tray->watches->grace = 0;
                    tray->Apply();
                    return G_SOURCE_REMOVE;
                },
                this);
        return;
    }
    if (w.grace) {
        g_source_remove(w.grace);
        w.grace = 0;
    }
    Apply();
}

void TrayHosts::Apply() {
    if (removed) return;
    TrayIcon* before = shown;
    Choose();
    // Told last, when shown and the replayed state are in place, so Visible() and Describe()
    // already answer for the new host.
    if (shown != before) listener.TrayHostChanged();
}

void TrayHosts::Choose() {
    Watches& w = *watches;
    TrayIcon* next = nullptr;
    if (w.watcher) {
        if (!w.item) {
            w.item = MakeStatusNotifierItem(w.bus, listener);
            if (w.item) w.item->WatcherChanged(true);
        }
        next = w.item.get();
    }
    // Also reached when a watcher runs but no item could be made.
    if (!next && w.tray) {
        if (!w.xembed) w.xembed = std::make_unique<XEmbedTray>(listener);
        next = w.xembed.get();
    }
    // Taken away once the item is chosen or no host is left, so the two backends never show an
    // icon side by side.
    if (w.xembed && next != w.xembed.get()) {
        w.xembed->Remove();
        w.xembed.reset();
    }
    shown = next;
    // Without hasState a new backend would be given an empty picture before the first ShowState.
    if (shown && hasState) shown->ShowState(picture, tooltip, state);
}

void TrayHosts::ShowState(const wxIcon& newPicture, const wxString& newTooltip,
                          TrayState newState) {
    picture = newPicture;
    tooltip = newTooltip;
    state = newState;
    hasState = true;
    if (shown) shown->ShowState(picture, tooltip, state);
}

void TrayHosts::Remove() {
    // Stops HostsChanged and a grace timer that is still pending, either of which would otherwise
    // choose a backend again.
    removed = true;
    if (watches->item) watches->item->Remove();
    if (watches->xembed) watches->xembed->Remove();
    shown = nullptr;
}

wxString TrayHosts::Describe() const {
    // During the grace time this still describes the backend whose host has gone.
    if (shown) return shown->Describe();
    if (wxGetDisplayInfo().type == wxDisplayWayland)
        return wxT("This desktop has no notification area for Quillane's icon, so its windows "
                   "stay open. Closing one asks the compositor to minimise it; a compositor "
                   "without minimising (such as sway) hides it with no way back but starting "
                   "Quillane again, which shows the configuration window. Keep at least one "
                   "window open, and use Quit to end Quillane. A panel that starts later "
                   "takes the icon.");
    return wxT("This desktop has no notification area for Quillane's icon, so its windows "
               "stay open; closing one minimises it. Use Quit to end Quillane. A panel that "
               "starts later takes the icon.");
}

std::unique_ptr<TrayIcon> MakeTrayIcon(TrayListener& listener) {
    return std::make_unique<TrayHosts>(listener);
}
