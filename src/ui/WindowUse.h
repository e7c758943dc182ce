// WindowUse: remembers which windows the program opened on its own (no-tray
// mode) and whether the user has used them since, so that they can be put
// away again without taking a window from under the user.
#pragma once

#include <set>

#include <wx/eventfilter.h>

class wxWindow;

class WindowUse : public wxEventFilter {
public:
    WindowUse();
    ~WindowUse() override;
    // The program showed window (a top-level window) on its own.
    void Opened(wxWindow* window);
    // Whether window was opened by the program and not used since: no click,
    // key, wheel turn or close request reached it or its children.
    bool Untouched(wxWindow* window) const;
    void Forget(wxWindow* window);

    int FilterEvent(wxEvent& event) override;

private:
    std::set<wxWindow*> untouched;
};
