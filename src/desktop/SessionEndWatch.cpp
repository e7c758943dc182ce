// Quit signals through GLib's main loop sources; the display loss through
// the one hook each of the toolkit's backends leaves before it exits: Xlib's
// I/O error handler on X11, and on Wayland a watch on the compositor's socket
// that runs before GDK's own.
#include "SessionEndWatch.h"

#include <csignal>

#include <X11/Xlib.h>
#include <gdk/gdk.h>
#include <glib-unix.h>
#include <poll.h>
#include <unistd.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#include <wayland-client.h>
#endif

namespace {

SessionEndWatch* current = nullptr;
XIOErrorHandler toolkitHandler = nullptr;

void SaveOnce() {
    static bool saved = false;
    if (!saved) {
        saved = true;
        SessionEndWatch::RunDisplayLost();
    }
}

int DisplayLost(Display* display) {
    SaveOnce();
    if (toolkitHandler) return toolkitHandler(display);
    _exit(1);
}

// On Wayland GDK ends the process (_exit) as soon as it finds the
// compositor's socket closed, from its own main loop source. This source
// watches the same socket at a higher priority: the main loop prepares,
// checks and dispatches it first, and leaves GDK's for the next round.
struct WaylandWatch {
    GSource source;
    GPollFD socket;
};

bool HungUp(int fd) {
    pollfd p = {fd, 0, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR));
}

gboolean WaylandPrepare(GSource* source, gint* timeout) {
    *timeout = -1;
    return HungUp(reinterpret_cast<WaylandWatch*>(source)->socket.fd);
}

gboolean WaylandCheck(GSource* source) {
    const GPollFD& socket = reinterpret_cast<WaylandWatch*>(source)->socket;
    return (socket.revents & (G_IO_HUP | G_IO_ERR)) || HungUp(socket.fd);
}

gboolean WaylandGone(GSource*, GSourceFunc, gpointer) {
    SaveOnce();
    return G_SOURCE_REMOVE;  // GDK's source runs next, and ends the process
}

GSourceFuncs waylandFuncs = {WaylandPrepare, WaylandCheck, WaylandGone, nullptr, nullptr, nullptr};

// The source's id, or 0 where GDK does not run on Wayland.
unsigned WatchWayland() {
#ifdef GDK_WINDOWING_WAYLAND
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_WAYLAND_DISPLAY(display)) return 0;
    GSource* source = g_source_new(&waylandFuncs, sizeof(WaylandWatch));
    auto* watch = reinterpret_cast<WaylandWatch*>(source);
    watch->socket.fd = wl_display_get_fd(gdk_wayland_display_get_wl_display(display));
    watch->socket.events = G_IO_HUP | G_IO_ERR;
    g_source_add_poll(source, &watch->socket);
    g_source_set_priority(source, G_PRIORITY_HIGH);
    const unsigned id = g_source_attach(source, nullptr);
    g_source_unref(source);
    return id;
#else
    return 0;
#endif
}

}  // namespace

SessionEndWatch::SessionEndWatch(std::function<void()> onQuit, std::function<void()> onLost)
    : onQuitSignal(std::move(onQuit)), onDisplayLost(std::move(onLost)) {
    current = this;
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        sources.push_back(g_unix_signal_add(signal, &SessionEndWatch::QuitSignalArrived, this));
    // The toolkit installed its handler when it opened the display; it
    // reports the loss and ends the process, so it runs after ours.
    toolkitHandler = XSetIOErrorHandler(&DisplayLost);
    waylandSource = WatchWayland();
}

SessionEndWatch::~SessionEndWatch() {
    // Removing the last source of a signal gives it back its default action.
    for (unsigned id : sources) g_source_remove(id);
    XSetIOErrorHandler(toolkitHandler);
    if (GSource* wayland = waylandSource ? g_main_context_find_source_by_id(nullptr, waylandSource)
                                         : nullptr)
        g_source_destroy(wayland);
    current = nullptr;
}

int SessionEndWatch::QuitSignalArrived(void* watch) {
    static_cast<SessionEndWatch*>(watch)->onQuitSignal();
    return G_SOURCE_CONTINUE;
}

void SessionEndWatch::RunDisplayLost() {
    if (current && current->onDisplayLost) current->onDisplayLost();
}
