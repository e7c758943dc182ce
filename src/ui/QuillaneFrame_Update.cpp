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
#include "FeedItems.h"
#include "ItemWalk.h"
#include "ids.h"
#include "standalones.h"

namespace {

// LoadFeedStates reads this path and WriteFeedStates writes it. The two must agree, or the next
// start finds nothing of what the last run saved.
const char kFeedStatePath[] = "User/feedstate.txt";

// Takes seconds since 1970 in UTC, the same scale as clock(), and formats them in the local time
// zone, which is the default for wxDateTime::Format.
wxString TimeText(int64_t when) {
    return wxDateTime(static_cast<time_t>(when)).Format(wxDefaultDateTimeFormat);
}

// "30 seconds", "2 minutes", "3 hours".
wxString DelayText(int64_t seconds) {
    // The singular is only ever used for one second: the thresholds below hand minutes and hours
    // over from 2 upwards (120 seconds gives 2 minutes, 7200 gives 2 hours).
    auto unit = [](int64_t n, const wxChar* one, const wxChar* many) {
        return wxString::Format(wxT("%lld %s"), static_cast<long long>(n), n == 1 ? one : many);
    };
    if (seconds < 120) return unit(seconds, wxT("second"), wxT("seconds"));
    // Adding half a unit before the integer division rounds to the nearest one: 149 seconds gives
    // 179 / 60 = 2 minutes, 150 gives 180 / 60 = 3 minutes.
    if (seconds < 2 * 3600) return unit((seconds + 30) / 60, wxT("minute"), wxT("minutes"));
    // Rounded the same way: 8999 seconds gives 2 hours, 9000 gives 10800 / 3600 = 3 hours.
    return unit((seconds + 1800) / 3600, wxT("hour"), wxT("hours"));
}

}  // namespace

// Queues the pass instead of running it, so the caller returns before any download starts.
// buttonUberFetchClick turns the flag into passByHand, which lets the pass ask feeds that HeldBack
// would otherwise skip.
void QuillaneFrame::Fetch() {
    fetchByHand = true;
    wxCommandEvent request(wxEVT_BUTTON, ID_BUTTONUBERFETCH);
    AddPendingEvent(request);
}

// Queues the same event as Fetch but leaves fetchByHand alone, so the pass it starts respects the
// waits and the feeds marked gone.
void QuillaneFrame::FetchOnSchedule() {
    wxCommandEvent request(wxEVT_BUTTON, ID_BUTTONUBERFETCH);
    AddPendingEvent(request);
}

void QuillaneFrame::buttonFetchClick(wxCommandEvent& WXUNUSED(event)) { Fetch(); }
void QuillaneFrame::timerFetchTimer(wxTimerEvent& WXUNUSED(event)) { FetchOnSchedule(); }

// Builds the summary shared by the log and the tray, from pairs of name and reason: A with
// "timeout" and B with "410 Gone" give "2 feeds failed: A (timeout), B (410 Gone)". There is no
// closing full stop, because the callers add their own ending, and FinishPass searches the text
// for " failed:", so that wording must stay.
wxString QuillaneFrame::FailedFeedsText(const std::vector<std::pair<wxString, wxString>>& failed) {
    wxString text = wxString::Format(failed.size() == 1 ? wxT("%zu feed failed: ")
                                                        : wxT("%zu feeds failed: "),
                                     failed.size());
    for (size_t i = 0; i < failed.size(); ++i) {
        if (i > 0) text += wxT(", ");
        text += failed[i].first + wxT(" (") + failed[i].second + wxT(")");
    }
    return text;
}

// While the archive loads, the wanted state is put aside in imageAfterLoad and tooltipAfterLoad,
// and the tray shows the loading progress instead. Pass one of the frame's own icon members, never
// a temporary copy: the address is kept after the call, and TrayStateOf recognises the icon by its
// address.
void QuillaneFrame::ShowTrayState(const wxIcon& image, const wxString& tooltip) {
    const wxIcon* shown = &image;
    wxString text = tooltip;
    if (archiveLoad) {
        imageAfterLoad = &image;
        tooltipAfterLoad = tooltip;
        shown = &iconUpdating;
        text = LoadingTooltip(archiveLoad->Now());
    }
    // Remembered even when there is no tray icon to show it.
    trayImage = shown;
    trayTooltip = text;
    if (trayIcon) trayIcon->ShowState(*shown, text, TrayStateOf(*shown));
}

// Waits until the whole archive is in memory, keeping the window responsive meanwhile. True means
// that the load is over and feeds may be merged; false means that the caller must leave the
// archive alone, because the user is quitting or the load stopped without finishing.
bool QuillaneFrame::AwaitArchive() {
    // Wait(0) only looks, so the debug line appears just when there is really something to wait
    // for.
    if (archiveLoad && !archiveLoad->Wait(0))
        Debug(wxT("Waiting for the archive to load before merging..."), 0);
    // archiveLoad is tested again in each round because ArchiveLoaded and the handlers run by
    // LetEventsThrough may change it.
    while (archiveLoad && !archiveLoad->Stopped()) {
        if (archiveLoad->Wait(20))
            ArchiveLoaded();
        else if (!LetEventsThrough())
            return false;
    }
    // A load that stopped ends the loop with archiveLoad still set, and that counts as not loaded.
    return !archiveLoad && !quitRequested;
}

// Lets pending events run in the middle of a pass; false means quit was asked for and the pass
// must unwind. Handlers run in here, so the feed list, the archive load and quitRequested may all
// differ afterwards: hold no reference into the frame's lists across this call. The flag is read
// again after the yield because the yield may be what delivers the quit.
bool QuillaneFrame::LetEventsThrough() {
    if (quitRequested) return false;
    // Only if not yielding already: a handler may itself be inside a yield.
    wxTheApp->Yield(true);
    return !quitRequested;
}

// Runs a regular pass over the whole feed list. Downloads are started together, then taken and
// merged one feed at a time in the list's order. Events get through during the pass, so a second
// click or a timer can arrive here while it runs; the busy test turns those away.
void QuillaneFrame::buttonUberFetchClick(wxCommandEvent& WXUNUSED(event)) {
    // Without a tray icon the frame is on its way out.
    if (busy || quitRequested || !trayIcon) return;
    // Stays set until FinishPass clears it, so each way out below this line must go through
    // FinishPass.
    busy = 1;
    passAdded = 0;
    // The flag is used up here, so the next scheduled pass does not count as asked for by hand.
    passByHand = fetchByHand;
    fetchByHand = false;
    ShowTrayState(iconUpdating, wxT("update process started"));
    // A regular pass goes through all the feeds, so the retry list is built anew from what happens
    // in it.
    pukedFeeds.Clear();
    passFailures.clear();
    feedStates.Rebase(clock());
    // No retry is needed while a full pass runs; FinishPass starts the timer again if feeds are
    // left to retry.
    timerFetchSingle->Stop();
    FeedPassProgress progress;
    // Lets FeedMovedPermanently tell the running loop about a changed address. The object is
    // local, so the pointer must be cleared before this method returns.
    passProgress = &progress;
    StartFetches(feeds.Records());
    // The next feed is looked up afresh in each round, since the list can be edited during a fetch
    // and an index kept from before could point at another feed. A negative index ends the pass.
    for (int i; !quitRequested && (i = progress.Next(feeds.Records())) >= 0;) {
        const Article feed = feeds[i];
        // Counted first, so that a feed whose address changes while it is
        // fetched stays counted under its new address.
        progress.Fetched(feed);
        FetchSingleFeed(feed);
    }
    passProgress = nullptr;
    EndFetches();
    FinishPass(false);
}

// Runs a retry pass over the feeds in pukedFeeds that are due. It never counts as by hand, so
// feeds that are still waiting or gone stay held back.
void QuillaneFrame::timerFetchSingleTimer(wxTimerEvent& WXUNUSED(event)) {
    if (busy || quitRequested || !trayIcon) return;
    busy = 1;
    passAdded = 0;
    passByHand = false;
    passFailures.clear();
    const int64_t now = clock();
    feedStates.Rebase(now);
    // Only the feeds whose back-off has run out; the others wait on.
    ArticleList retry;
    // Feeds are sorted by their retry time. With now at 1000, a feed due at 900 is fetched in this
    // pass, one due at 1300 is kept for later, and one with 0 has no retry planned and drops out
    // until the next regular pass.
    ArticleList later;
    for (const Article& feed : pukedFeeds.Items()) {
        const int64_t when = NextRetry(feedStates.HealthOf(feed.link), feedStates.NotBefore(feed.link));
        if (when > 0 && when <= now)
            retry.Append(feed.link, feed.title, " ", " ", "enabled");
        else if (when > 0)
            later.Append(feed.link, feed.title, " ", " ", "enabled");
    }
    message.Printf(wxT("Retrying the %i feeds that failed..."), retry.GetCount());
    Debug(message, 0);
    // Must happen before the fetches. FeedFailed takes an address already in pukedFeeds as a
    // failure counted in this pass, so the feeds about to be retried have to be out of the list,
    // or their new failures would not be recorded.
    pukedFeeds = std::move(later);
    StartFetches(retry);
    for (int i = 0; i < retry.GetCount() && !quitRequested; ++i) FetchSingleFeed(retry[i]);
    EndFetches();
    FinishPass(true);
}

// Ends both kinds of pass: saves the feed states, carries out a deferred quit, plans the next
// retry, reports the result and refreshes what is shown. retryPass only changes the wording.
void QuillaneFrame::FinishPass(bool retryPass) {
    // Done before the quit test, so what the pass learned is written on either way out.
    SaveFeedStates();
    if (quitRequested) {
        // Quit was deferred while the pass ran; it saves and tears down now
        // that nothing uses the lists, the icon or the article window.
        timerFetchSingle->Stop();
        busy = 0;
        Quit();
        return;
    }
    // The next retry: the earliest back-off among the feeds to retry.
    const int64_t now = clock();
    // 0 stands for no retry planned, so the first real time replaces it: times of 0, 1300 and 1200
    // leave 1200.
    int64_t next = 0;
    for (const Article& feed : pukedFeeds.Items()) {
        const int64_t when = NextRetry(feedStates.HealthOf(feed.link), feedStates.NotBefore(feed.link));
        if (when > 0 && (next == 0 || when < next)) next = when;
    }
    timerFetchSingle->Stop();
    // Both lists count: a feed that was only waiting for its time is in pukedFeeds without having
    // failed in this pass.
    if (passFailures.empty() && pukedFeeds.GetCount() == 0) {
        message = wxT("Update complete with no problems!");
        Debug(message, 0);
    } else {
        // Feeds still waiting for their retry failed in an earlier pass.
        std::vector<std::pair<wxString, wxString>> failed = passFailures;
        for (const Article& feed : pukedFeeds.Items()) {
            const wxString name = ToWx(feed.title);
            bool listed = false;
            // Compared by title, so feeds that share a title appear once, with the reason found
            // first.
            for (const auto& f : failed) listed = listed || f.first == name;
            if (!listed) failed.emplace_back(name, ToWx(feedStates.HealthOf(feed.link).reason));
        }
        wxString list = FailedFeedsText(failed);
        // The last argument limits the change to the first match, which is the one in the heading,
        // so a feed name or reason containing the same words is left as it is.
        if (retryPass) list.Replace(wxT(" failed:"), wxT(" still failed:"), false);
        message = (retryPass ? wxString() : wxString(wxT("Finished. "))) + list + wxT(".");
        if (next > 0) {
            // A retry time that has already passed would give zero or less; at least one second
            // keeps the timer interval positive.
            const int64_t wait = std::max<int64_t>(next - now, 1);
            // The timer takes milliseconds and is capped at the length of a regular pass, while
            // the message tells the full wait. A wait of 90 starts it with 90000, if the cap is
            // not lower, and reads "90 seconds". If the cap makes it fire early, feeds that are
            // not yet due are simply kept for later.
            timerFetchSingle->Start(static_cast<int>(std::min<int64_t>(wait, kRegularPassSeconds) * 1000),
                                    wxTIMER_ONE_SHOT);
            message += (retryPass ? wxT(" Next try in ") : wxT(" Retry in ")) + DelayText(wait) +
                       wxT("...");
        } else {
            message += wxT(" Not retried before the next regular update.");
        }
        // Failures are shown whatever the debug switches say.
        Log(message);
    }
    // Cleared before the refresh, because Status does nothing while busy is set and the tray would
    // keep the icon of the pass.
    busy = 0;
    FilterAndShow();
    TellOfNewMatches();
}

// The common path for a feed that failed: logs the line, records the failure in feedStates, adds
// the feed to the summary of the pass and updates the tray. With retry the feed joins pukedFeeds
// for the retry timer; without it the next try is left to a regular pass. gone marks the address
// so that only a pass by hand asks it again.
void QuillaneFrame::FeedFailed(const Article& feed, const wxString& line,
                               const std::string& reason, bool retry, bool gone) {
    Log(line);
    // The same address listed twice fails once per pass.
    if (!(retry && pukedFeeds.Find(feed.link) >= 0)) feedStates.Failed(feed.link, clock(), reason, gone);
    // The summary names each title once and keeps the first reason given for it.
    const wxString name = ToWx(feed.title);
    bool listed = false;
    for (const auto& failure : passFailures) listed = listed || failure.first == name;
    if (!listed) passFailures.emplace_back(name, ToWx(reason));
    // Adding the feed comes after the test above, which relies on the address not being listed yet
    // when its first failure is recorded.
    if (retry)
        AddToPuked(feed);
    else
        ShowTrayState(iconError, name + wxT(" puked."));
}

// Tells whether to leave a feed unasked in this pass. StartFetches uses it to start no download,
// and ReadyToFetch tests the same two conditions to report why. Keep them in step: a feed that
// passes ReadyToFetch without a queued download gets one from AwaitFetch.
bool QuillaneFrame::HeldBack(const Article& feed) const {
    return !passByHand && (IsWaiting(feed) || feedStates.HealthOf(feed.link).gone);
}

// The validators let a server answer that nothing has changed, which comes back as NotModified
// without any items. That helps only if the archive already holds the items from before.
FeedFetchRequest QuillaneFrame::FetchRequestFor(const Article& feed) const {
    FeedFetchRequest request;
    request.download.address = feed.link;
    // An empty archive was started afresh (or lost): ask for everything again.
    // One still loading is asked for as what its file holds.
    if (archive.GetCount() > 0 || (archiveLoad && archiveLoad->FileSize() > 0))
        request.download.validators = feedStates.ValidatorsOf(feed.link);
    request.feedName = std::string(feed.title);
    return request;
}

// The callback holds this frame's pointer, so a fetcher must not outlive the frame. It reads the
// checkbox at each call, not once here.
std::unique_ptr<FeedFetcher> QuillaneFrame::MakeFetcher() {
    auto fetcher = std::make_unique<FeedFetcher>(downloadOptions, downloadLimits);
    fetcher->traceWanted = [this] { return checkBoxUberdebug->IsChecked(); };
    return fetcher;
}

// At the exact second the feed is no longer waiting. KeepFetched sets the time to 0, which ends
// any wait.
bool QuillaneFrame::IsWaiting(const Article& feed) const {
    return feedStates.NotBefore(feed.link) > clock();
}

// Queues the downloads of a pass before the first feed is handled, and keeps each id under address
// and title so that AwaitFetch can find it when the feed's turn comes.
void QuillaneFrame::StartFetches(const ArticleList& list) {
    passFetcher = MakeFetcher();
    passFetches.clear();
    for (const Article& feed : list.Items()) {
        // Skipped without a word here; ReadyToFetch explains it when the loop reaches the feed.
        if (IsSillyAddress(feed.link) || HeldBack(feed)) continue;
        passFetches.emplace(std::make_pair(std::string(feed.link), std::string(feed.title)),
                            passFetcher->Add(FetchRequestFor(feed)));
    }
}

// The ids mean something only to the fetcher that gave them, so both go together.
void QuillaneFrame::EndFetches() {
    // Downloads of feeds removed during the pass are dropped unread.
    passFetches.clear();
    passFetcher.reset();
}

// Waits for one feed's download and hands it over in fetch. False means that quit was asked for,
// and fetch is then left as it was.
bool QuillaneFrame::AwaitFetch(const Article& feed, FeedFetch& fetch) {
    // Owns the fetcher when no pass has one; it must live as long as the raw pointer below is
    // used.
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
        // An id is used up once taken. When FetchSingleFeed asks again for a feed, the lookup
        // fails and a new request is built from the present state of the archive.
        passFetches.erase(queued);
    } else {
        id = fetcher->Add(FetchRequestFor(feed));  // added to the list during the pass
    }
    // Without waiting: downloads that finished while the feeds before were
    // merged free their places for the next ones.
    fetcher->Run(0);
    // Short turns of downloading alternate with events, so the window answers and a quit is
    // noticed between them.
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

// Takes one feed from download to archive: check, wait for the answer, report a failure or merge.
// Each step that lets events through can end in a quit, and the feed is then dropped without being
// recorded as failed or updated.
void QuillaneFrame::FetchSingleFeed(Article listed) {
    // The feed list may change (or be replaced) while events get through
    // during the fetch: the feed's fields are kept in a list of its own.
    ArticleList own;
    own.Append(listed.link, listed.title, listed.description, listed.creator, listed.state);
    const Article& feed = own[0];
    if (!ReadyToFetch(feed) || !LetEventsThrough()) return;
    FeedFetch fetch;
    if (!AwaitFetch(feed, fetch) || !LetEventsThrough()) return;
    // Failures are settled before waiting for the archive, since they merge nothing into it.
    if (ReportFailedDownload(feed, fetch.download)) return;
    // Feeds are merged into the whole archive alone, in the list's order.
    if (!AwaitArchive()) return;
    // The load is over at this point and the archive is empty, so FetchRequestFor now leaves the
    // validators out and the server has to send the full feed.
    if (fetch.download.outcome == DownloadOutcome::NotModified && archive.GetCount() == 0) {
        // Asked for as the file held it, which did not load: everything again.
        if (!AwaitFetch(feed, fetch) || !LetEventsThrough()) return;
        // The second download is a new one and can fail on its own.
        if (ReportFailedDownload(feed, fetch.download)) return;
    }
    KeepFetched(feed, fetch);
}

// Shows the feed as being updated, then decides whether to ask it at all. False means that the
// feed is finished for this pass and the reason has been given.
bool QuillaneFrame::ReadyToFetch(const Article& feed) {
    const wxString name = ToWx(feed.title);
    Debug(wxT("Updating ") + name + wxT(" ..."), 0);
    ShowTrayState(iconUpdating, wxT("updating ") + name);
    if (IsSillyAddress(feed.link)) {
        Log(SillyAddressNote(feed));
        return false;
    }
    if (!passByHand && feedStates.HealthOf(feed.link).gone) {
        Debug(LoggedAddress(feed.link) +
                  wxT(" is gone: not asked again until you fetch it by hand or change its "
                      "address."),
              0);
        // Entered directly and not through FeedFailed: the feed belongs in the summary, but it was
        // not asked, so no further failure is recorded for it.
        passFailures.emplace_back(name, wxT("410 Gone"));
        return false;
    }
    if (!passByHand && IsWaiting(feed)) {
        Debug(wxString::Format(wxT("Not asking %s again before %s, as its server asked."),
                               LoggedAddress(feed.link), TimeText(feedStates.NotBefore(feed.link))),
              0);
        // Back on the retry list, so FinishPass includes its time when it sets the timer. Waiting
        // is not recorded as a failure either.
        AddToPuked(feed);
        return false;
    }
    return true;
}

// Turns the outcome of a download into log text and a recorded failure. False means that there is
// an answer to keep, True that the feed is finished for this pass. The last arguments to
// FeedFailed decide about a retry: outcomes that would repeat at the same address pass false,
// while unreadable answers and failed connections leave it to IsRetryable.
bool QuillaneFrame::ReportFailedDownload(const Article& feed, const DownloadResult& download) {
    const wxString name = ToWx(feed.title);
    const wxString address = LoggedAddress(feed.link);
    const wxString redirectedTo = LoggedAddress(download.redirectedTo);
    const std::string reason = FailureReason(download, downloadOptions);
    const wxString because = wxT(" ") + name + wxT(" (") + address + wxT("): ") + ToWx(reason) +
                             wxT(".");
    switch (download.outcome) {
        case DownloadOutcome::Ok:
        case DownloadOutcome::NotModified:
            return false;
        // Only logged: it is not recorded in feedStates and does not appear in the summary.
        case DownloadOutcome::SillyAddress:
            Log(SillyAddressNote(feed));
            return true;
        // An empty redirectedTo means that the listed address itself was too long; otherwise a
        // redirect led to the long one.
        case DownloadOutcome::AddressTooLong:
            FeedFailed(feed,
                       download.redirectedTo.empty()
                           ? wxString::Format(wxT("Not fetching %s: the address is longer than "
                                                  "%zu bytes."),
                                              address, kMaxAddressBytes)
                           : wxString::Format(wxT("Refused the redirect of %s to an address "
                                                  "longer than %zu bytes."),
                                              address, kMaxAddressBytes),
                       reason, false);
            return true;
        // The shift by 20 turns bytes into whole MiB for the message: 8388608 gives 8.
        case DownloadOutcome::TooLarge:
            FeedFailed(feed,
                       wxString::Format(wxT("Stopped downloading %s: it is larger than %lu MiB."),
                                        address,
                                        static_cast<unsigned long>(downloadOptions.maxBytes >> 20)),
                       reason, false);
            return true;
        // The final true marks the feed as gone, so HeldBack keeps later scheduled passes from
        // asking it.
        case DownloadOutcome::Gone:
            FeedFailed(feed,
                       address + wxT(" is gone: its server answered 410 Gone, so it is not "
                                     "retried. Remove it from the feed list, or add the feed's "
                                     "new address."),
                       reason, false, true);
            return true;
        case DownloadOutcome::InsecureRedirect:
            FeedFailed(feed,
                       wxT("Refused the redirect of ") + address + wxT(" to ") + redirectedTo +
                           wxT(": it leaves HTTPS for an address that is not encrypted."),
                       reason, false);
            return true;
        // Without a detail the refusal was about the kind of address, and the target is named;
        // with one, the detail is the explanation.
        case DownloadOutcome::RedirectRefused:
            FeedFailed(feed,
                       wxT("Refused the redirect of ") + address +
                           (download.detail.empty()
                                ? wxT(" to ") + redirectedTo +
                                      wxT(": only http, https and ftp addresses are followed.")
                                : wxT(": ") + ToWx(download.detail) + wxT(".")),
                       reason, false);
            return true;
        case DownloadOutcome::TooManyRedirects:
            FeedFailed(feed,
                       wxString::Format(wxT("%s redirects more than %d times; not followed past %s."),
                                        address, downloadOptions.maxRedirects, redirectedTo),
                       reason, false);
            return true;
        case DownloadOutcome::Unreadable:
            FeedFailed(feed,
                       wxT("Could not read ") + name + wxT(" (") + address + wxT("): ") +
                           ToWx(download.detail) + wxT("."),
                       reason, IsRetryable(download));
            return true;
        case DownloadOutcome::TooSlow:
        case DownloadOutcome::CouldNotConnect:
            // The server named a time to wait. It arrives as a number of seconds from now and is
            // stored as a point in time, which IsWaiting and NextRetry can use in later passes.
            if (download.retryAfter > 0) {
                const int64_t retryAt = clock() + download.retryAfter;
                feedStates.SetNotBefore(feed.link, retryAt);
                // Only a request beyond the limit is logged here; one of exactly the limit is not.
                if (download.retryAfterAsked > kMaxRetryAfterSeconds)
                    Log(wxString::Format(wxT("%s asked not to be asked again for %lld seconds; it "
                                             "is asked again after %s."),
                                         address, static_cast<long long>(download.retryAfterAsked),
                                         DelayText(kMaxRetryAfterSeconds)));
                Debug(wxString::Format(wxT("%s answered %ld and asked not to be asked again "
                                           "before %s."),
                                       address, download.status, TimeText(retryAt)),
                      0);
            }
            FeedFailed(feed, wxT("Could not connect.") + because, reason, IsRetryable(download));
            return true;
    }
    // Each outcome above returns by itself; any other value counts as failed, so nothing is merged
    // from it.
    return true;
}

// Stores a good answer, either new content or NotModified. Both count as a success and end any
// wait; only new content is merged, saved and followed by new validators.
void QuillaneFrame::KeepFetched(const Article& feed, FeedFetch& fetch) {
    const wxString name = ToWx(feed.title);
    const wxString address = LoggedAddress(feed.link);
    const DownloadResult& download = fetch.download;
    const bool fresh = download.outcome == DownloadOutcome::Ok;
    int added = 0;
    if (fresh) {
        // An answer that could not be parsed returns early: no success is recorded and its
        // validators are not kept. It is not put on the retry list.
        if (!fetch.parsed) {
            if (fetch.unknownEncoding)
                FeedFailed(feed,
                           name + wxT(" (") + address + wxT(") is in an encoding this program "
                                                        "does not know: ") +
                               ToWx(fetch.parseError) + wxT("."),
                           "unknown encoding", false);
            else
                FeedFailed(feed,
                           wxT("Invalid XML file at ") + address +
                               wxT(". Try checking the address in your browser (and make sure "
                                   "it's not automatically redirecting you). ") +
                               name + wxT(": the answer is not a feed: ") +
                               ToWx(fetch.parseError) + wxT("."),
                           "not a feed: " + fetch.parseError, false);
            return;
        }
        for (const std::string& line : fetch.items.trace) Debug(ToWx(line), 1);
        // The order matters: merge, save, and only then hand over the validators. Validators
        // recorded without their articles on disk would make the server answer "unchanged" after a
        // restart, and those articles would never arrive.
        added = MergeFetchedItems(fetch.items);
        SaveArchive();
    } else {
        Debug(wxT("Unchanged since the last update."), 0);
    }
    // The address under which the result is recorded. It becomes the new one only if the feed list
    // really took the move, so the state and the list keep the same key.
    std::string kept(feed.link);
    if (!download.movedTo.empty() && download.movedTo != feed.link &&
        FeedMovedPermanently(kept, download.movedTo))
        kept = ListableAddress(download.movedTo);
    feedStates.SetNotBefore(kept, 0);
    feedStates.Succeeded(kept, clock(), added > 0);
    // NotModified leaves the stored validators as they are.
    if (fresh) KeepValidatorsOnceSaved(kept, download.validators);
}

// Queues the validators and tries at once, in case the archive is already on disk; otherwise they
// wait for a later call of RecordSavedValidators.
void QuillaneFrame::KeepValidatorsOnceSaved(const std::string& address,
                                            const FeedValidators& validators) {
    validatorsAwaitingSave.emplace_back(address, validators);
    RecordSavedValidators();
}

// True only if no write is running, no further save is due, no archive changes are marked unsaved
// and saves are not refused. Any one of these means that the file may lack articles that are in
// memory.
bool QuillaneFrame::ArchiveOnDisk() const {
    return !archiveWriter.Busy() && !saveArchiveAgain && !unsaved.archive &&
           !archiveGuard.savesRefused;
}

// Hands over all the waiting validators or none of them. If the archive is not on disk yet they
// stay queued, and WriteFeedStates tries again.
void QuillaneFrame::RecordSavedValidators() {
    if (validatorsAwaitingSave.empty() || !ArchiveOnDisk()) return;
    // Goes in order of arrival, so for an address queued twice the newer validators are set last.
    for (const auto& [address, validators] : validatorsAwaitingSave)
        feedStates.SetValidators(address, validators);
    validatorsAwaitingSave.clear();
}

// Moves a feed to its new address; false means that the list keeps the old one. KeepFetched
// repeats the ListableAddress conversion to get the same key, so both places must use it.
bool QuillaneFrame::FeedMovedPermanently(const std::string& from, const std::string& movedTo) {
    const std::string to = ListableAddress(movedTo);
    if (to.size() > kMaxAddressBytes) {
        Log(LoggedAddress(from) + wxT(" moved permanently to an address longer than ") +
            wxString::Format(wxT("%zu"), kMaxAddressBytes) +
            wxT(" bytes; the feed list keeps the old address."));
        return false;
    }
    // The address is the key in the feed list, the feed states, the queued validators and the
    // progress of the pass. All four must change together, or the feed would lose its history or
    // be counted under the wrong address.
    feeds.MoveAddress(from, to);
    SaveFeeds();
    feedStates.Move(from, to);
    for (auto& awaiting : validatorsAwaitingSave)
        if (awaiting.first == from) awaiting.first = to;
    // Null outside a regular pass, for example during a retry pass.
    if (passProgress) passProgress->Moved(from, to);
    Log(LoggedAddress(from) + wxT(" moved permanently to ") + LoggedAddress(to) +
        wxT("; the feed list now uses the new address."));
    return true;
}

// Puts a feed on the retry list once, judged by its address; the tray shows the error even if it
// was listed already.
void QuillaneFrame::AddToPuked(Article feed) {
    if (pukedFeeds.Find(feed.link) < 0)
        pukedFeeds.Append(feed.link, feed.title, " ", " ", "enabled");
    ShowTrayState(iconError, ToWx(feed.title) + wxT(" puked."));
}

// -1 stands for no limit.
int QuillaneFrame::ArchiveLimit() const {
    return checkBoxLimit->IsChecked() ? spinLimit->GetValue() : -1;
}

// Merges items into the archive, which may drop old records to keep to the limit, and returns how
// many were added. The limit is passed as a function, so the merge reads the controls when it
// asks.
int QuillaneFrame::MergeFetchedItems(FeedItems& found) {
    // Needed to work out how many records were trimmed: 100 before, 7 added and 100 afterwards
    // means 100 + 7 - 100 = 7 dropped.
    const int before = archive.GetCount();
    const int added = MergeFeedItems(found.items, archive, [this] { return ArchiveLimit(); });
    // The rows must lose trimmed records now: the page may be read before the
    // pass ends. The new records are filtered when the page is next shown,
    // after the save has made their text what the file holds.
    filtered.Trimmed(before + added - archive.GetCount());
    newSince.Trimmed(before + added - archive.GetCount());
    passAdded += added;
    return added;
}

// Extracts the items below a node that is already parsed and merges them. Unlike KeepFetched it
// does not save the archive.
void QuillaneFrame::RecursivelyLoopOverNodes(wxXmlNode* node, wxString& feedName) {
    ItemWalkOptions options;
    // The trace is only shown with "Überdebug", which cannot change during a walk.
    options.trace = checkBoxUberdebug->IsChecked();
    FeedItems found = ExtractItems(node, ToUtf8(feedName), options);
    for (const std::string& line : found.trace) Debug(ToWx(line), 1);
    MergeFetchedItems(found);
}

wxString QuillaneFrame::GetNodeContent(wxXmlNode* node, wxString childName) {
    return ToWx(ItemChildText(node, childName));
}

void QuillaneFrame::LoadFeedStates() { feedStates = FeedStates::Load(kFeedStatePath); }

// Writes the feed states only if they changed. Validators whose archive save has finished by now
// are taken in first, so that they go out with this write.
FileResult QuillaneFrame::WriteFeedStates() {
    RecordSavedValidators();
    // Only the listed feeds are worth keeping.
    std::vector<std::string> listed;
    for (const Article& feed : feeds.Items()) listed.emplace_back(feed.link);
    feedStates.KeepOnly(listed);
    if (!feedStates.Changed()) return FileResult();
    return feedStates.Save(kFeedStatePath);
}

// A failed write is logged and the pass goes on.
void QuillaneFrame::SaveFeedStates() {
    const FileResult saved = WriteFeedStates();
    if (!saved) Log(ToWx(saved.error));
}

// Chooses the tray state while no pass is running, in order of weight: unsaved work, a first
// search still under way, failing feeds, then the number of matches. During a pass it does
// nothing, so the progress shown there is not overwritten.
void QuillaneFrame::Status() {
    if (busy || !trayIcon) return;
    // Failing feeds as the feed state knows them, so the tray tells after a
    // restart too; feeds of the last pass first, with that pass's reasons.
    std::vector<std::pair<wxString, wxString>> failing = passFailures;
    for (const Article& feed : feeds.Items()) {
        const FeedHealth health = feedStates.HealthOf(feed.link);
        if (!health.Failing()) continue;
        const wxString name = ToWx(feed.title);
        bool listed = false;
        // A title already listed from the last pass keeps that reason, and the feed is not named
        // twice.
        for (const auto& f : failing) listed = listed || f.first == name;
        if (!listed) failing.emplace_back(name, health.gone ? wxString(wxT("410 Gone"))
                                                            : ToWx(health.reason));
    }
    if (unsaved.Any()) {
        // Work that cannot reach the disk outweighs any news.
        ShowTrayState(iconError, UnsavedTooltip());
    } else if (filtered.Searching() && filtered.Cleared()) {
        // The first search of an archive just loaded: there is nothing to
        // count yet, and "no matching articles" would be wrong.
        const uint64_t articles = static_cast<uint64_t>(archive.GetCount());
        ShowTrayState(iconUpdating,
                      wxT("Searching ") + ToWx(GroupedNumber(articles)) + wxT(" articles\u2026"));
    } else if (!failing.empty()) {
        // Matches are added after the failures, so an error does not hide them; with none, the
        // failures stand alone.
        message = FailedFeedsText(failing);
        if (filtered.GetCount() > 0) message += wxT("; ") + MatchesText();
        ShowTrayState(iconError, message);
    } else {
        ShowTrayState(filtered.GetCount() == 0 ? iconNone : iconSome, MatchesText());
    }
}
