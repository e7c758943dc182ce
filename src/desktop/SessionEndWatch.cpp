// Quit signals through GLib's main loop sources; the display loss through
// Xlib's I/O error handler, the one hook the toolkit leaves before it exits.
#include "SessionEndWatch.h"

#include <csignal>

#include <X11/Xlib.h>
#include <glib-unix.h>
#include <unistd.h>

namespace {

SessionEndWatch* current = nullptr;
XIOErrorHandler toolkitHandler = nullptr;

int DisplayLost(Display* display) {
    static bool saved = false;
    if (!saved) {
        saved = true;
        SessionEndWatch::RunDisplayLost();
    }
    if (toolkitHandler) return toolkitHandler(display);
    _exit(1);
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
}

SessionEndWatch::~SessionEndWatch() {
    // Removing the last source of a signal gives it back its default action.
    for (unsigned id : sources) g_source_remove(id);
    XSetIOErrorHandler(toolkitHandler);
    current = nullptr;
}

int SessionEndWatch::QuitSignalArrived(void* watch) {
    static_cast<SessionEndWatch*>(watch)->onQuitSignal();
    return G_SOURCE_CONTINUE;
}

void SessionEndWatch::RunDisplayLost() {
    if (current && current->onDisplayLost) current->onDisplayLost();
}
