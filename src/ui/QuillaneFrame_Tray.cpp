// QuillaneFrame: what the tray icon's clicks and menu choices do.
#include "Autostart.h"
#include "QuillaneFrame.h"
#include "htmlFrame.h"
#include "standalones.h"

void QuillaneFrame::ShowArticles() {
    FilterAndShow();
    articleWindow->Show(true);
    articleWindow->Raise();
}

void QuillaneFrame::ShowConfiguration() {
    // After Quit the windows are on their way out.
    if (!trayIcon) return;
    FilterAndShow();
    Show(true);
    Raise();
}

TrayState QuillaneFrame::TrayStateOf(const wxIcon& image) const {
    if (&image == &iconSome) return TrayState::Some;
    if (&image == &iconUpdating) return TrayState::Updating;
    if (&image == &iconError) return TrayState::Error;
    return TrayState::None;
}

void QuillaneFrame::ShowWindowsWithoutTray() {
    noTray = true;
    for (wxFrame* window : {static_cast<wxFrame*>(this), static_cast<wxFrame*>(articleWindow)}) {
        if (window->IsShown()) continue;
        window->Show(true);
        windowUse->Opened(window);
    }
}

void QuillaneFrame::TrayHostChanged() {
    // After Quit the windows are on their way out.
    if (!trayIcon) return;
    Log(trayIcon->Describe());
    if (!trayIcon->Visible()) {
        if (!noTray) ShowWindowsWithoutTray();
        return;
    }
    if (!noTray) return;
    noTray = false;
    // A page that the program showed on its own and now puts away untouched
    // (a panel that starts just after the program, at login) was not read:
    // its rows stay new.
    if (windowUse->Untouched(articleWindow)) newSince.PageNotLookedAt();
    // The icon reaches them now; those the user has used stay as they are.
    for (wxFrame* window : {static_cast<wxFrame*>(this), static_cast<wxFrame*>(articleWindow)}) {
        if (windowUse->Untouched(window)) window->Show(false);
        windowUse->Forget(window);
    }
}

void QuillaneFrame::TrayRequested(TrayRequest request) {
    // After Quit the windows are on their way out.
    if (!trayIcon) return;
    switch (request) {
        case TrayRequest::Activate:
        case TrayRequest::ShowArticles:
            ShowArticles();
            break;
        case TrayRequest::ContextMenu:
        case TrayRequest::Configuration:
            ShowConfiguration();
            break;
        case TrayRequest::SecondaryActivate:
        case TrayRequest::FetchNow:
            Fetch();
            break;
        case TrayRequest::StartAtLogin: {
            const bool on = !StartsAtLogin();
            const FileResult done = SetStartAtLogin(on);
            if (!done)
                Log(ToWx(done.error));
            else if (on)
                Log(wxT("Quillane will start at login: '") + ToWx(AutostartPath()) +
                    wxT("' was written."));
            else
                Log(wxT("Quillane will no longer start at login: '") + ToWx(AutostartPath()) +
                    wxT("' was removed."));
            break;
        }
        case TrayRequest::NotifyOnNewMatches:
            SetNotifyOnNewMatches(!NotifiesOnNewMatches());
            break;
        case TrayRequest::Quit:
            Quit();
            break;
    }
}
