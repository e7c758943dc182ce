// QuillaneFrame: update passes, feed downloads, item extraction and the tray status.
#include <ctime>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/datetime.h>
#include <wx/spinctrl.h>
#include <wx/xml/xml.h>

#include "AddressText.h"
#include "FeedPass.h"
#include "QuillaneFrame.h"
#include "RssItems.h"
#include "ids.h"
#include "standalones.h"

namespace {

const char kFeedStatePath[] = "User/feedstate.txt";

wxString TimeText(int64_t when) {
    return wxDateTime(static_cast<time_t>(when)).Format(wxDefaultDateTimeFormat);
}

}  // namespace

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
    passProgress = &progress;
    StartFetches(feeds);
    for (int i; !quitRequested && (i = progress.Next(feeds)) >= 0;) {
        const Article feed = feeds[i];
        // Counted first, so that a feed whose address changes while it is
        // fetched stays counted under its new address.
        progress.Fetched(feed);
        FetchSingleFeed(feed);
    }
    passProgress = nullptr;
    EndFetches();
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
    StartFetches(retry);
    for (int i = 0; i < retry.GetCount() && !quitRequested; ++i) FetchSingleFeed(retry[i]);
    EndFetches();
    FinishPass(wxT("%i feeds still failed. Next try in 30 seconds..."));
}

void QuillaneFrame::FinishPass(const wxString& failedFormat) {
    SaveFeedStates();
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

FeedFetchRequest QuillaneFrame::FetchRequestFor(const Article& feed) const {
    FeedFetchRequest request;
    request.download.address = feed.link;
    // An empty archive was started afresh (or lost): ask for everything again.
    if (archive.GetCount() > 0) request.download.validators = feedStates.ValidatorsOf(feed.link);
    request.feedName = ToWx(feed.title);
    return request;
}

std::unique_ptr<FeedFetcher> QuillaneFrame::MakeFetcher() {
    auto fetcher = std::make_unique<FeedFetcher>(downloadOptions, downloadLimits);
    fetcher->traceWanted = [this] { return checkBoxUberdebug->IsChecked(); };
    return fetcher;
}

bool QuillaneFrame::IsWaiting(const Article& feed) const {
    return feedStates.NotBefore(feed.link) > static_cast<int64_t>(std::time(nullptr));
}

void QuillaneFrame::StartFetches(const ArticleList& list) {
    passFetcher = MakeFetcher();
    passFetches.clear();
    for (const Article& feed : list.Items()) {
        if (IsSillyAddress(feed.link) || IsWaiting(feed)) continue;
        passFetches.emplace(std::make_pair(std::string(feed.link), std::string(feed.title)),
                            passFetcher->Add(FetchRequestFor(feed)));
    }
}

void QuillaneFrame::EndFetches() {
    // Downloads of feeds removed during the pass are dropped unread.
    passFetches.clear();
    passFetcher.reset();
}

bool QuillaneFrame::AwaitFetch(const Article& feed, FeedFetch& fetch) {
    std::unique_ptr<FeedFetcher> own;
    FeedFetcher* fetcher = passFetcher.get();
    if (!fetcher) {
        own = MakeFetcher();
        fetcher = own.get();
    }
    int id = -1;
    auto queued = passFetches.find(std::make_pair(std::string(feed.link), std::string(feed.title)));
    if (fetcher == passFetcher.get() && queued != passFetches.end()) {
        id = queued->second;
        passFetches.erase(queued);
    } else {
        id = fetcher->Add(FetchRequestFor(feed));  // added to the list during the pass
    }
    // Without waiting: downloads that finished while the feeds before were
    // merged free their places for the next ones.
    fetcher->Run(0);
    while (!fetcher->Ready(id)) {
        if (!LetEventsThrough()) return false;
        fetcher->Run(20);
    }
    fetch = fetcher->Take(id);
    return true;
}

namespace {

// The feed's address as the log shows it: without any user name or password.
wxString LoggedAddress(std::string_view address) {
    return ToWx(AddressWithoutCredentials(address));
}

wxString SillyAddressNote(const Article& feed) {
    return LoggedAddress(feed.link) + wxT("is a silly address. SILLY.");
}

}  // namespace

void QuillaneFrame::FetchSingleFeed(Article listed) {
    // The feed list may change (or be replaced) while events get through
    // during the fetch: the feed's fields are kept in a list of its own.
    ArticleList own;
    own.Append(listed.link, listed.title, listed.description, listed.creator, listed.state);
    const Article& feed = own[0];
    if (!ReadyToFetch(feed) || !LetEventsThrough()) return;
    FeedFetch fetch;
    if (!AwaitFetch(feed, fetch) || !LetEventsThrough()) return;
    if (ReportFailedDownload(feed, fetch.download)) return;
    KeepFetched(feed, fetch);
}

bool QuillaneFrame::ReadyToFetch(const Article& feed) {
    const wxString name = ToWx(feed.title);
    Debug(wxT("Updating ") + name + wxT(" ..."), 0);
    ShowTrayState(iconUpdating, wxT("updating ") + name);
    if (IsSillyAddress(feed.link)) {
        Log(SillyAddressNote(feed));
        return false;
    }
    if (IsWaiting(feed)) {
        Debug(wxString::Format(wxT("Not asking %s again before %s, as its server asked."),
                               LoggedAddress(feed.link), TimeText(feedStates.NotBefore(feed.link))),
              0);
        AddToPuked(feed);
        return false;
    }
    return true;
}

bool QuillaneFrame::ReportFailedDownload(const Article& feed, const DownloadResult& download) {
    const wxString address = LoggedAddress(feed.link);
    const wxString redirectedTo = LoggedAddress(download.redirectedTo);
    switch (download.outcome) {
        case DownloadOutcome::Ok:
        case DownloadOutcome::NotModified:
            return false;
        case DownloadOutcome::Aborted:
            return true;
        case DownloadOutcome::SillyAddress:
            Log(SillyAddressNote(feed));
            return true;
        case DownloadOutcome::AddressTooLong:
            if (download.redirectedTo.empty())
                Log(wxString::Format(wxT("Not fetching %s: the address is longer than %zu "
                                         "bytes."),
                                     address, kMaxAddressBytes));
            else
                Log(wxString::Format(wxT("Refused the redirect of %s to an address longer than "
                                         "%zu bytes."),
                                     address, kMaxAddressBytes));
            return true;
        case DownloadOutcome::TooLarge:
            Log(wxString::Format(wxT("Stopped downloading %s: it is larger than %lu MiB."),
                                 address,
                                 static_cast<unsigned long>(downloadOptions.maxBytes >> 20)));
            return true;
        case DownloadOutcome::Gone:
            Log(address + wxT(" is gone: its server answered 410 Gone, so it is not retried. "
                              "Remove it from the feed list, or add the feed's new address."));
            return true;
        case DownloadOutcome::InsecureRedirect:
            Log(wxT("Refused the redirect of ") + address + wxT(" to ") + redirectedTo +
                wxT(": it leaves HTTPS for an address that is not encrypted."));
            return true;
        case DownloadOutcome::RedirectRefused:
            Log(wxT("Refused the redirect of ") + address + wxT(" to ") + redirectedTo +
                wxT(": only http, https and ftp addresses are followed."));
            return true;
        case DownloadOutcome::TooManyRedirects:
            Log(wxString::Format(wxT("%s redirects more than %d times; not followed past %s."),
                                 address, downloadOptions.maxRedirects, redirectedTo));
            return true;
        case DownloadOutcome::TooSlow:
            Log(wxString::Format(wxT("Stopped downloading %s: it took longer than %li seconds."),
                                 address, downloadOptions.totalSeconds));
            Debug(wxT("Could not connect."), 0);
            AddToPuked(feed);
            return true;
        case DownloadOutcome::CouldNotConnect:
            if (download.retryAt > 0) {
                feedStates.SetNotBefore(feed.link, download.retryAt);
                Debug(wxString::Format(wxT("%s answered %ld and asked not to be asked again "
                                           "before %s."),
                                       address, download.status, TimeText(download.retryAt)),
                      0);
            }
            Debug(wxT("Could not connect."), 0);
            AddToPuked(feed);
            return true;
    }
    return true;
}

void QuillaneFrame::KeepFetched(const Article& feed, FeedFetch& fetch) {
    const DownloadResult& download = fetch.download;
    const bool fresh = download.outcome == DownloadOutcome::Ok;
    if (fresh) {
        if (!fetch.parsed) {
            Log(wxT("Invalid XML file at ") + LoggedAddress(feed.link) +
                wxT(". Try checking the address in your browser (and make sure it's not "
                    "automatically redirecting you)."));
            return;
        }
        for (const wxString& line : fetch.items.trace) Debug(line, 1);
        MergeFetchedItems(fetch.items);
        SaveArchive();
    } else {
        Debug(wxT("Unchanged since the last update."), 0);
    }
    std::string kept(feed.link);
    if (!download.movedTo.empty() && download.movedTo != feed.link &&
        FeedMovedPermanently(kept, download.movedTo))
        kept = ListableAddress(download.movedTo);
    feedStates.SetNotBefore(kept, 0);
    if (fresh) KeepValidatorsOnceSaved(kept, download.validators);
}

void QuillaneFrame::KeepValidatorsOnceSaved(const std::string& address,
                                            const FeedValidators& validators) {
    validatorsAwaitingSave.emplace_back(address, validators);
    RecordSavedValidators();
}

bool QuillaneFrame::ArchiveOnDisk() const {
    return !archiveWriter.Busy() && !saveArchiveAgain && !unsaved.archive &&
           !archiveGuard.keepUnread;
}

void QuillaneFrame::RecordSavedValidators() {
    if (validatorsAwaitingSave.empty() || !ArchiveOnDisk()) return;
    for (const auto& [address, validators] : validatorsAwaitingSave)
        feedStates.SetValidators(address, validators);
    validatorsAwaitingSave.clear();
}

bool QuillaneFrame::FeedMovedPermanently(const std::string& from, const std::string& movedTo) {
    const std::string to = ListableAddress(movedTo);
    if (to.size() > kMaxAddressBytes) {
        Log(LoggedAddress(from) + wxT(" moved permanently to an address longer than ") +
            wxString::Format(wxT("%zu"), kMaxAddressBytes) +
            wxT(" bytes; the feed list keeps the old address."));
        return false;
    }
    ArticleList moved;
    for (const Article& f : feeds.Items())
        moved.Append(f.link == from ? to : f.link, f.title, f.description, f.creator, f.state);
    feeds = std::move(moved);
    SaveFeeds();
    feedStates.Move(from, to);
    for (auto& awaiting : validatorsAwaitingSave)
        if (awaiting.first == from) awaiting.first = to;
    if (passProgress) passProgress->Moved(from, to);
    Log(LoggedAddress(from) + wxT(" moved permanently to ") + LoggedAddress(to) +
        wxT("; the feed list now uses the new address."));
    return true;
}

void QuillaneFrame::AddToPuked(Article feed) {
    if (pukedFeeds.Find(feed.link) < 0)
        pukedFeeds.Append(feed.link, feed.title, " ", " ", "enabled");
    ShowTrayState(iconError, ToWx(feed.title) + wxT(" puked."));
}

int QuillaneFrame::ArchiveLimit() const {
    return checkBoxLimit->IsChecked() ? spinLimit->GetValue() : -1;
}

void QuillaneFrame::MergeFetchedItems(FeedItems& found) {
    const int before = archive.GetCount();
    const int added = MergeFeedItems(found.items, archive, [this] { return ArchiveLimit(); });
    // The rows must lose trimmed records now: the page may be read before the
    // pass ends. The new records are filtered when the page is next shown,
    // after the save has made their text what the file holds.
    filtered.Trimmed(before + added - archive.GetCount());
}

void QuillaneFrame::RecursivelyLoopOverNodes(wxXmlNode* node, wxString& feedName) {
    ItemWalkOptions options;
    // The trace is only shown with "Überdebug", which cannot change during a walk.
    options.trace = checkBoxUberdebug->IsChecked();
    FeedItems found = ExtractItems(node, feedName, options);
    for (const wxString& line : found.trace) Debug(line, 1);
    MergeFetchedItems(found);
}

wxString QuillaneFrame::GetNodeContent(wxXmlNode* node, wxString childName) {
    return ItemChildText(node, childName);
}

void QuillaneFrame::LoadFeedStates() { feedStates = FeedStates::Load(kFeedStatePath); }

FileResult QuillaneFrame::WriteFeedStates() {
    RecordSavedValidators();
    // Only the listed feeds are worth keeping.
    std::vector<std::string> listed;
    for (const Article& feed : feeds.Items()) listed.emplace_back(feed.link);
    feedStates.KeepOnly(listed);
    if (!feedStates.Changed()) return FileResult();
    return feedStates.Save(kFeedStatePath);
}

void QuillaneFrame::SaveFeedStates() {
    const FileResult saved = WriteFeedStates();
    if (!saved) Log(ToWx(saved.error));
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
