// The seam between the windows and the desktop's notification service: the
// configuration window tells of new matching articles through Notifier and
// hears the user ask for them through NotifierListener.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <wx/string.h>

class NotifierListener {
public:
    virtual ~NotifierListener() = default;
    // The user chose the notification (clicked it, or its "Show Articles"):
    // show the page. Runs on the GUI thread, never inside the library's own
    // callback, so the listener may even destroy the notifier.
    virtual void NotificationChosen() = 0;
};

class Notifier {
public:
    virtual ~Notifier() = default;
    // Shows that count new articles match, with the first titles (plain
    // text, at most three shown), in place of the notification shown before.
    // Without a service nothing happens and nothing is said: the tray tells.
    virtual void TellNewMatches(int count, const std::vector<std::string>& titles) = 0;
    // The start-up log line when the session has no notification service;
    // empty when it has one.
    virtual wxString Absence() const = 0;
};

// The notifications of the session's org.freedesktop.Notifications service
// (through libnotify), which is asked once at start-up whether it is there;
// one that comes later is used too.
std::unique_ptr<Notifier> MakeNotifier(NotifierListener& listener);

// "3 new articles match", "1 new article matches".
std::string NewMatchesSummary(int count);
