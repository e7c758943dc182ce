// SessionEndWatch: how the end of a session reaches the program.
#pragma once

#include <functional>
#include <vector>

// Watches, while it lives, for the ways a session ends the program from
// outside: SIGTERM, SIGHUP and SIGINT (logout, a closed terminal, Ctrl+C, a
// kill) and the loss of the display connection, X11 or Wayland.
//  - onQuitSignal runs on the GUI thread from the event loop (GLib's signal
//    sources), never inside a signal handler: once per signal received.
//  - onDisplayLost runs when the display connection breaks, just before the
//    toolkit ends the process (it gives no way to go on). It may only write
//    files and standard error: every window call needs the lost display.
// Only one watch may exist at a time.
class SessionEndWatch {
public:
    SessionEndWatch(std::function<void()> onQuitSignal, std::function<void()> onDisplayLost);
    ~SessionEndWatch();
    SessionEndWatch(const SessionEndWatch&) = delete;
    SessionEndWatch& operator=(const SessionEndWatch&) = delete;

    // For the handlers in SessionEndWatch.cpp.
    static int QuitSignalArrived(void* watch);
    static void RunDisplayLost();

private:
    std::function<void()> onQuitSignal;
    std::function<void()> onDisplayLost;
    std::vector<unsigned> sources;
    unsigned waylandSource = 0;
};
