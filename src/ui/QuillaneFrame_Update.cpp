// QuillaneFrame: update passes, feed downloads, item extraction and the tray status.
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/log.h>
#include <wx/spinctrl.h>
#include <wx/xml/xml.h>

#include "FeedParse.h"
#include "FeedPass.h"
#include "QuillaneFrame.h"
#include "RssItems.h"
#include "ids.h"
#include "standalones.h"

void QuillaneFrame::Fetch() {
    wxCommandEvent request(wxEVT_BUTTON, ID_BUTTONUBERFETCH);
    AddPendingEvent(request);
}

void QuillaneFrame::buttonFetchClick(wxCommandEvent& WXUNUSED(event)) { Fetch(); }
void QuillaneFrame::timerFetchTimer(wxTimerEvent& WXUNUSED(event)) { Fetch(); }

void QuillaneFrame::ShowTrayState(const wxIcon& image, const wxString& tooltip) {
    trayImage = &image;
    trayTooltip = tooltip;
    if (trayIcon) trayIcon->ShowState(image, tooltip);
}

bool QuillaneFrame::LetEventsThrough() {
    if (quitRequested) return false;
    // Only if not yielding already: a handler may itself be inside a yield.
    wxTheApp->Yield(true);
    return !quitRequested;
}

void QuillaneFrame::buttonUberFetchClick(wxCommandEvent& WXUNUSED(event)) {
    // Without a tray icon the frame is on its way out.
    if (busy || quitRequested || !trayIcon) return;
    busy = 1;
    ShowTrayState(iconUpdating, wxT("update process started"));
    pukedFeeds.Clear();
    timerFetchSingle->Stop();
    FeedPassProgress progress;
    for (int i; !quitRequested && (i = progress.Next(feeds)) >= 0;) {
        const Article feed = feeds[i];
        FetchSingleFeed(feed);
        progress.Fetched(feed);
    }
    FinishPass(wxT("Finished. %i feeds failed. Retry in 30 seconds..."));
}

void QuillaneFrame::timerFetchSingleTimer(wxTimerEvent& WXUNUSED(event)) {
    if (busy || quitRequested || !trayIcon) return;
    busy = 1;
    message.Printf(wxT("Retrying the %i feeds that failed..."), pukedFeeds.GetCount());
    Debug(message, 0);
    ArticleList retry;
    for (const Article& feed : pukedFeeds.Items())
        retry.Append(feed.link, feed.title, " ", " ", "enabled");
    pukedFeeds.Clear();
    for (int i = 0; i < retry.GetCount() && !quitRequested; ++i) FetchSingleFeed(retry[i]);
    FinishPass(wxT("%i feeds still failed. Next try in 30 seconds..."));
}

void QuillaneFrame::FinishPass(const wxString& failedFormat) {
    if (quitRequested) {
        // Quit was deferred while the pass ran; it saves and tears down now
        // that nothing uses the lists, the icon or the article window.
        timerFetchSingle->Stop();
        busy = 0;
        Quit();
        return;
    }
    if (pukedFeeds.GetCount() == 0) {
        message = wxT("Update complete with no problems!");
    } else {
        message.Printf(failedFormat, pukedFeeds.GetCount());
        timerFetchSingle->Stop();
        timerFetchSingle->Start(30000, wxTIMER_ONE_SHOT);
    }
    Debug(message, 0);
    busy = 0;
    FilterAndShow();
}

void QuillaneFrame::FetchSingleFeed(Article feed) {
    const wxString name = ToWx(feed.title);
    const wxString address = ToWx(feed.link);
    Debug(wxT("Updating ") + name + wxT(" ..."), 0);
    ShowTrayState(iconUpdating, wxT("updating ") + name);
    const wxString silly = address + wxT("is a silly address. SILLY.");
    if (IsSillyAddress(feed.link)) {
        Log(silly);
        return;
    }
    if (!LetEventsThrough()) return;

    DownloadResult download =
        DownloadFeed(feed.link, downloadOptions, [this] { return LetEventsThrough(); });
    switch (download.outcome) {
        case DownloadOutcome::Ok:
            break;
        case DownloadOutcome::Aborted:
            return;
        case DownloadOutcome::SillyAddress:
            Log(silly);
            return;
        case DownloadOutcome::TooLarge:
            Log(wxString::Format(wxT("Stopped downloading %s: it is larger than %lu MiB."),
                                 address,
                                 static_cast<unsigned long>(downloadOptions.maxBytes >> 20)));
            return;
        case DownloadOutcome::TooSlow:
            Log(wxString::Format(wxT("Stopped downloading %s: it took longer than %li seconds."),
                                 address, downloadOptions.totalSeconds));
            Debug(wxT("Could not connect."), 0);
            AddToPuked(feed);
            return;
        case DownloadOutcome::CouldNotConnect:
            Debug(wxT("Could not connect."), 0);
            AddToPuked(feed);
            return;
    }

    wxXmlDocument document;
    bool parsed;
    {
        wxLogNull quiet;
        parsed = ParseFeedDocument(download.body, document);
    }
    download.body.clear();
    if (!parsed) {
        Log(wxT("Invalid XML file at ") + address +
            wxT(". Try checking the address in your browser (and make sure it's not "
                "automatically redirecting you)."));
        return;
    }
    wxString feedName = name;
    RecursivelyLoopOverNodes(document.GetRoot(), feedName);
    SaveArchive();
}

void QuillaneFrame::AddToPuked(Article feed) {
    if (pukedFeeds.Find(feed.link) < 0)
        pukedFeeds.Append(feed.link, feed.title, " ", " ", "enabled");
    ShowTrayState(iconError, ToWx(feed.title) + wxT(" puked."));
}

void QuillaneFrame::RecursivelyLoopOverNodes(wxXmlNode* node, wxString& feedName) {
    ItemMergeHooks hooks;
    // The trace is only shown with "Überdebug", which cannot change during a walk.
    if (checkBoxUberdebug->IsChecked())
        hooks.trace = [this](const wxString& text) { Debug(text, 1); };
    hooks.archiveLimit = [this] { return checkBoxLimit->IsChecked() ? spinLimit->GetValue() : -1; };
    MergeItems(node, feedName, archive, hooks);
}

wxString QuillaneFrame::GetNodeContent(wxXmlNode* node, wxString childName) {
    return ItemChildText(node, childName);
}

void QuillaneFrame::Status() {
    if (busy || !trayIcon) return;
    if (unsaved.Any()) {
        // Work that cannot reach the disk outweighs any news.
        ShowTrayState(iconError, UnsavedTooltip());
    } else if (pukedFeeds.GetCount() > 0) {
        message.Printf(wxT("%i feeds puked during update (%i new articles)"),
                       pukedFeeds.GetCount(), filtered.GetCount());
        ShowTrayState(iconError, message);
    } else if (filtered.GetCount() == 0) {
        ShowTrayState(iconNone, wxT("no new articles"));
    } else {
        message.Printf(wxT("%i new articles"), filtered.GetCount());
        ShowTrayState(iconSome, message);
    }
}
