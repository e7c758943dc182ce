// WindowUse: the user's clicks, keys and close requests, seen on their way to
// the windows the program opened on its own.
#include "WindowUse.h"

#include <wx/window.h>

WindowUse::WindowUse() { wxEvtHandler::AddFilter(this); }

WindowUse::~WindowUse() { wxEvtHandler::RemoveFilter(this); }

void WindowUse::Opened(wxWindow* window) { untouched.insert(window); }

bool WindowUse::Untouched(wxWindow* window) const { return untouched.count(window) != 0; }

void WindowUse::Forget(wxWindow* window) { untouched.erase(window); }

int WindowUse::FilterEvent(wxEvent& event) {
    if (untouched.empty()) return Event_Skip;
    const wxEventType type = event.GetEventType();
    if (type != wxEVT_LEFT_DOWN && type != wxEVT_RIGHT_DOWN && type != wxEVT_MIDDLE_DOWN &&
        type != wxEVT_KEY_DOWN && type != wxEVT_MOUSEWHEEL && type != wxEVT_CLOSE_WINDOW &&
        type != wxEVT_ICONIZE)
        return Event_Skip;
    auto* window = wxDynamicCast(event.GetEventObject(), wxWindow);
    if (window) untouched.erase(wxGetTopLevelParent(window));
    return Event_Skip;
}
