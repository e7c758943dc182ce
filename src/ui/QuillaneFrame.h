// QuillaneFrame: the configuration window. Its controls hold the settings, and
// it owns every piece of shared state: the article lists, timers, tray icon
// and article window. Member definitions are split by concern:
//   QuillaneFrame.cpp           construction, controls, event table, start-up, close, quit
//   QuillaneFrame_Log.cpp       the log pane
//   QuillaneFrame_Settings.cpp  settings and list files, failed saves, feed list editing,
//                               archive limit switch
//   QuillaneFrame_Update.cpp    downloads, item extraction, update passes, tray status
//   QuillaneFrame_Health.cpp    each feed's health in the feed list
//   QuillaneFrame_Tray.cpp      clicks and menu choices of the tray icon
//   QuillaneFrame_Page.cpp      filtering and the HTML page, the page's commands
//   QuillaneFrame_News.cpp      what is new since the page was last looked at, its
//                               notification and the switch for it
// Its state is private: the article window reaches it through
// ArticleCommands, the application through the few members public here.
#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/frame.h>
#include <wx/icon.h>
#include <wx/timer.h>

#include "ArchiveLoad.h"
#include "ArchiveWriter.h"
#include "Article.h"
#include "Configuration.h"
#include "ArticleCommands.h"
#include "Downloads.h"
#include "FeedFetcher.h"
#include "FeedList.h"
#include "FeedState.h"
#include "LiveFilter.h"
#include "NewSince.h"
#include "Notifier.h"
#include "TrayIcon.h"
#include "WindowUse.h"
#include "gui_Prompts.h"

class FeedPassProgress;
class htmlFrame;
class wxButton;
class wxCheckBox;
class wxContextMenuEvent;
class wxListBox;
class wxPanel;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;
class wxXmlNode;

// Set for a list file that could not be read at start-up and could not be
// moved aside either: saves to it are refused, with one log line.
struct ListFileGuard {
    bool savesRefused = false;
    bool refusalLogged = false;
};

class QuillaneFrame : public wxFrame,
                      public TrayListener,
                      public ArticleCommands,
                      public NotifierListener {
public:
    QuillaneFrame(wxWindow* parent, wxWindowID id = 1, const wxString& title = wxT("Quillane"),
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                  long style = wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX);
    virtual ~QuillaneFrame();

    // The article window's commands (QuillaneFrame_Page.cpp, and Quit, Fetch,
    // SaveArchive and Log below).
    bool DisableArticle(std::string_view link) override;
    void UndoDisable() override;
    void Recall() override;
    void Configure() override;
    void ArticlesFocused(const htmlFrame* window) override;
    bool HasTray() const override;
    void PageSeen(const htmlFrame* window) override;
    void PagePutAway(const htmlFrame* window) override;

    // Quit asked for from outside (a quit signal, the end of the session):
    // the files are saved at once, every dialog open is closed as cancelled,
    // and the same Quit follows once no handler waits on one; it asks nothing.
    void QuitOnRequest();
    // Writes the settings and the archive without touching any window, for
    // when the display is gone; failures go to standard error.
    void SaveWithoutTheDisplay();
    // The process's exit status as the last Quit left it: 1 when the user
    // quit although the archive, the settings or the feed list could not be
    // saved, else 0.
    static int exitStatus;
    void Quit() override;
    // Refilters, then shows and raises the configuration window: the right
    // click, and a second start of the program in this folder. Nothing once
    // the program quit.
    void ShowConfiguration();

    // The log pane; each entry's text at most kMaxLogEntry characters.
    static constexpr size_t kMaxLogEntry = 2000;
    void Log(wxString text) override;

private:
    // The tests' seam (tests/support/TestFrame.h) reaches the state.
    friend class TestFrame;

    // Start-up and closing.
    void CreateGUIControls();
    void OnClose(wxCloseEvent& event);
    void buttonQuitClick(wxCommandEvent& event);

    void Debug(wxString text, int level);

    // Settings file, feed list editing and the archive limit switch.
    void LoadConfiguration();
    void SaveConfiguration();
    // The settings as the controls hold them. The controls keep their values
    // in this process, so reading them needs no display.
    Configuration SettingsInControls() const;
    void buttonNewFeedClick(wxCommandEvent& event);
    void buttonRemoveFeedClick(wxCommandEvent& event);
    void checkBoxLimitClick(wxCommandEvent& event);
    // The feed list's context menu: the feed list as OPML, out and in.
    void listBoxFeedsContextMenu(wxContextMenuEvent& event);
    void menuExportOpmlClick(wxCommandEvent& event);
    void menuImportOpmlClick(wxCommandEvent& event);
    // Write archive to "User/master.txt" / feeds to "User/feeds.txt"; every
    // part of the program saves through these so a failure reaches the log
    // and the tray. A whole rewrite of a large archive is written on
    // archiveWriter's thread and reported when it ends (ArchiveWritten); a
    // save asked for meanwhile follows it.
    void SaveArchive() override;
    void SaveFeeds();
    // Waits for a write in flight, then saves the rest on this thread: for
    // quitting, when the result must be known before going on.
    void SaveArchiveAtOnce();
    void ArchiveWritten(ArchiveWriter::WriteId id);
    ArchiveWriter archiveWriter;
    bool saveArchiveAgain = false;
    // An archive of this many records or more is written whole on the
    // writer's thread; a smaller one here, in a few milliseconds.
    int writerThreadMinRecords = 20000;

    // Downloading one feed and merging its items.
    void FetchSingleFeed(Article feed);
    void AddToPuked(Article feed);
    void RecursivelyLoopOverNodes(wxXmlNode* node, wxString& feedName);
    wxString GetNodeContent(wxXmlNode* node, wxString childName);

    // Update passes and the tray status. Fetch is a person's request (the
    // button, the tray menu, the page's link): it also asks feeds that are
    // gone or whose servers asked for a wait. FetchOnSchedule is the
    // start-up's and the timer's.
    void Fetch() override;
    void FetchOnSchedule();
    void Status();
    void buttonUberFetchClick(wxCommandEvent& event);
    void buttonFetchClick(wxCommandEvent& event);
    void timerFetchTimer(wxTimerEvent& event);
    void timerFetchSingleTimer(wxTimerEvent& event);

    // Filtering and the page. FilterAndShow trims the archive to its limit,
    // brings the filtered rows up to date with the controls (a full filter
    // only when the settings differ or the archive changed wholesale) and
    // shows them. ShowFiltered hands the rows to the article window, unless
    // the page it shows was built from the same rows, count, undo link and
    // mail address.
    int FilterString(wxString text, wxString expression);
    void FilterAndShow();
    void ShowFiltered();
    FilterSettings CurrentFilterSettings() const;
    // Trims the archive to limit records and drops the trimmed rows.
    void TrimArchive(int limit);
    // A search reported ended: its rows are shown, unless a newer one
    // replaced it.
    void LandSearch(uint64_t search);
    // Both windows show the busy cursor while a search runs.
    void ShowSearching(bool searching);
    bool searchCursor = false;
    void checkBoxTitleClick(wxCommandEvent& event);
    void editFilterEnter(wxCommandEvent& event);
    void editRejectEnter(wxCommandEvent& event);
    void buttonRecallClick(wxCommandEvent& event);
    void buttonShowClick(wxCommandEvent& event);

    // Shared state, in the order the rest of the program knows it.
    wxString message;
    htmlFrame* articleWindow = nullptr;
    ArticleList archive;
    // The articles on the page; reads its rows from archive. A search that
    // ended on its own thread lands from the event loop.
    LiveFilter filtered{archive, [this](uint64_t search) {
                            CallAfter([this, search] { LandSearch(search); });
                        }};
    FeedList feeds;
    ArticleList pukedFeeds;
    wxArrayString undoStack;
    wxIcon iconSome;
    wxIcon iconNone;
    wxIcon iconUpdating;
    wxIcon iconError;
    // The notification area's icon, whichever kind the desktop shows.
    std::unique_ptr<TrayIcon> trayIcon;
    // No notification area on this desktop now: the windows stay reachable
    // (shown, iconised instead of hidden on close).
    bool noTray = false;
    wxTimer* timerFetchSingle = nullptr;
    wxTimer* timerFetch = nullptr;

    wxButton* buttonFetch = nullptr;
    wxButton* buttonShow = nullptr;
    wxButton* buttonRecall = nullptr;
    wxButton* buttonNewFeed = nullptr;
    wxButton* buttonRemoveFeed = nullptr;
    wxCheckBox* checkBoxUberdebug = nullptr;
    wxTextCtrl* editEmail = nullptr;
    wxStaticText* WxStaticText8 = nullptr;
    wxSpinCtrl* spinLimit = nullptr;
    wxCheckBox* checkBoxLimit = nullptr;
    wxStaticText* WxStaticText7 = nullptr;
    wxStaticText* WxStaticText6 = nullptr;
    wxStaticText* WxStaticText5 = nullptr;
    wxCheckBox* checkBoxDebug = nullptr;
    wxButton* buttonQuit = nullptr;
    wxTextCtrl* memoLog = nullptr;
    wxButton* buttonUberFetch = nullptr;
    wxStaticText* WxStaticText4 = nullptr;
    wxStaticText* WxStaticText3 = nullptr;
    wxStaticText* WxStaticText2 = nullptr;
    wxStaticText* WxStaticText1 = nullptr;
    wxTextCtrl* editReject = nullptr;
    wxCheckBox* checkBoxCreator = nullptr;
    wxCheckBox* checkBoxDescription = nullptr;
    wxCheckBox* checkBoxTitle = nullptr;
    wxCheckBox* checkBoxNotify = nullptr;
    wxTextCtrl* editFilter = nullptr;
    wxListBox* listBoxFeeds = nullptr;
    wxPanel* panelMain = nullptr;

    int busy = 0;

    // Set when Quit is asked for while a pass runs: the pass stops at its next
    // safe point and quits itself, so nothing it uses is freed under it.
    bool quitRequested = false;

    // The questions of adding a feed and of the limit switch: real dialogs in
    // the program, answered by tests in their place.
    std::unique_ptr<UserPrompts> prompts = MakeDialogPrompts();

    // Start-up loading of "User/master.txt" and "User/feeds.txt". A file that
    // exists but cannot be read, or holds damaged lines, is logged and moved
    // aside under a name the log gives, so no later save replaces its bytes.
    // The archive is read on a thread of its own (archiveLoad), so that the
    // icon and the windows are up at once however large it is; ArchiveLoaded
    // moves it into archive once read. Until then nothing merges, trims,
    // filters or saves the archive: the icon and the page say it is loading.
    void LoadArchive();
    void ArchiveLoaded();
    // Waits for the archive, letting events through: false when the program
    // quits first.
    bool AwaitArchive();
    std::unique_ptr<ArchiveLoad> archiveLoad;
    // "Loading about 1,000,000 articles… 42%": how far a load got.
    static wxString LoadingTooltip(const ArchiveLoad::Progress& progress);
    // The tooltip follows the load's progress at this rate.
    wxTimer loadingTimer;
    void LoadFeeds();

    ListFileGuard archiveGuard;
    ListFileGuard feedsGuard;
    // Reports a status of ArticleList::Load or FeedList::Load; moves an
    // unreadable or damaged file aside.
    void ReportListLoad(const LoadResult& loaded, const wxString& path, const wxString& what,
                        ListFileGuard& guard);

    // Files whose last save failed. The tray shows the failure until a save
    // succeeds, and Quit asks before their changes are lost.
    struct UnsavedFiles {
        bool archive = false;
        bool settings = false;
        bool feeds = false;
        bool Any() const { return archive || settings || feeds; }
    };
    UnsavedFiles unsaved;
    // Records the outcome of a save of one file; logs a failure and shows it
    // on the tray.
    void NoteSave(bool& unsavedFlag, const FileResult& result);
    // The tray tooltip while saves fail.
    wxString UnsavedTooltip() const;

    // Clicks and menu choices of the tray icon.
    void TrayRequested(TrayRequest request) override;
    // A notification area came (the windows that no-tray mode opened and
    // the user has not touched since are put away) or went (no-tray mode).
    void TrayHostChanged() override;
    // Enters no-tray mode: shows both windows.
    void ShowWindowsWithoutTray();
    void ShowArticles();

    // Every change of the tray image goes through here; the last image and
    // tooltip are kept so that the windows and the tests can read them.
    void ShowTrayState(const wxIcon& image, const wxString& tooltip);
    // Which of the four pictures image is.
    TrayState TrayStateOf(const wxIcon& image) const;
    const wxIcon* trayImage = nullptr;
    wxString trayTooltip;
    // While the archive loads the icon tells so; the last state asked for
    // meanwhile is shown when the load ends during a pass.
    const wxIcon* imageAfterLoad = nullptr;
    wxString tooltipAfterLoad;
    // Limits of every feed download, and how many run at once.
    DownloadOptions downloadOptions;
    DownloadLimits downloadLimits;
    // What is known about each feed between updates ("User/feedstate.txt"):
    // validators for conditional requests, and waits servers asked for.
    FeedStates feedStates;
    void LoadFeedStates();
    // Writes "User/feedstate.txt" when it changed; SaveFeedStates logs a failure.
    FileResult WriteFeedStates();
    void SaveFeedStates();
    // The time the update cycle goes by (Unix time); tests drive it.
    std::function<int64_t()> clock = [] { return static_cast<int64_t>(std::time(nullptr)); };
    // The feeds of the running or last pass that failed, were gone, refused
    // or were no feed: (name, reason), in the order they failed.
    std::vector<std::pair<wxString, wxString>> passFailures;
    // "2 feeds failed: prl (404 Not Found), cond-mat (timed out)".
    static wxString FailedFeedsText(const std::vector<std::pair<wxString, wxString>>& failed);
    // The health of the listed feed at row, as its tooltip in the feed list shows it.
    wxString FeedHealthText(int row) const;

    // What the page in the article window was built from.
    struct PageInputs {
        uint64_t rowsGeneration = 0;  // LiveFilter::Generation
        int archived = -1;  // -1 before the first page
        bool offerUndo = false;
        std::string email;
        int firstNew = 0;  // rows from here on are marked new
        std::string lookTime;
        std::string notice;  // FilteredPage's
        bool operator==(const PageInputs& o) const {
            return rowsGeneration == o.rowsGeneration && archived == o.archived && offerUndo == o.offerUndo &&
                   email == o.email && firstNew == o.firstNew && lookTime == o.lookTime &&
                   notice == o.notice;
        }
    };
    PageInputs shownPage;
    // Times ShowFiltered gave the article window a changed page.
    int pageChanges = 0;

    // What is new: the records that arrived since the page was last looked
    // at ("User/lastlook.txt"), the first row among them, and what the tray
    // and the notification say of them.
    NewSince newSince;
    int FirstNewRow() const;
    // "3 new of 41 matching articles", "no matching articles".
    wxString MatchesText() const;
    // The switch at start-up; the boundary once the archive is whole, as it
    // names one of its articles.
    void LoadNotifySwitch();
    void LoadWhatIsNew();
    // The page was put away: if it was seen, its rows are old now, and the
    // file says so.
    void LeavePage();
    // Writes "User/lastlook.txt" when it changed; SaveLastLook logs a failure.
    FileResult WriteLastLook();
    void SaveLastLook();
    // After a pass: tells of the new matching rows when the pass brought
    // one of them and the switch is on. passAdded counts the records the
    // pass appended.
    void TellOfNewMatches();
    int passAdded = 0;
    std::unique_ptr<Notifier> notifier;
    void NotificationChosen() override;
    // "Notify on New Matches": the check box holds it, "User/notify.txt"
    // keeps it, and the tray's menu shows it.
    bool NotifiesOnNewMatches() const override;
    void SetNotifyOnNewMatches(bool on);
    void checkBoxNotifyClick(wxCommandEvent& event);

    // The steps of CreateGUIControls.
    void CreateFilterControls();
    void CreateLogControls();
    void CreateFeedButtons();
    void LayOutControls();
    void LoadUserFiles();
    void MakeTray();
    void RefillFeedList();
    // Any change of editFilter, editReject or editEmail: line breaks pasted
    // into these one-line fields become blanks, as the settings file stores them.
    void editFilterUpdated(wxCommandEvent& event);
    // Counts the dialogs open on the screen, so that a quit request waits
    // for the handler that asked.
    class OpenDialogs;
    std::unique_ptr<OpenDialogs> openDialogs;
    // Which windows no-tray mode opened and the user has not used since.
    std::unique_ptr<WindowUse> windowUse;
    bool quitAfterDialog = false;
    // The session ends: no question may hold the quit.
    bool sessionEnding = false;
    // Quit has torn the windows down; a quit queued before does nothing.
    bool closed = false;
    void LoadTrayImage(wxIcon& icon, const wxString& path, const wxColour& colour);
    // Update cycle: lets events through during a download, false once a quit
    // waits for the pass; and the common end of both kinds of pass.
    bool LetEventsThrough();
    void FinishPass(bool retryPass);
    // Records a failed fetch: one log line, the feed state, the pass's
    // summary, and the retry list when retry is set.
    void FeedFailed(const Article& feed, const wxString& line, const std::string& reason,
                    bool retry, bool gone = false);
    // Whether this pass leaves the feed alone: gone, or its server asked for
    // a wait, and the pass was not asked for by a person.
    bool HeldBack(const Article& feed) const;
    bool passByHand = false;
    bool fetchByHand = false;
    // The feed list's tooltip follows the row under the pointer.
    void WatchFeedHealth();
    // A pass queues the downloads of all its feeds at its start; each feed's
    // turn, in list order, then waits for its own download and merges it.
    void StartFetches(const ArticleList& list);
    void EndFetches();
    bool AwaitFetch(const Article& feed, FeedFetch& fetch);
    std::unique_ptr<FeedFetcher> MakeFetcher();
    FeedFetchRequest FetchRequestFor(const Article& feed) const;
    bool IsWaiting(const Article& feed) const;
    // The steps of one feed's turn in a pass: refusing what cannot be
    // fetched now, reporting a download that brought nothing, and keeping
    // what it brought.
    bool ReadyToFetch(const Article& feed);
    bool ReportFailedDownload(const Article& feed, const DownloadResult& download);
    void KeepFetched(const Article& feed, FeedFetch& fetch);
    // Validators say "the program has this feed's articles": they go into
    // feedStates only once a save has put the articles merged with them into
    // the archive's file, and are dropped if the program ends before.
    void KeepValidatorsOnceSaved(const std::string& address, const FeedValidators& validators);
    bool ArchiveOnDisk() const;
    void RecordSavedValidators();
    // After every save of the archive: records and writes what it made true.
    void ArchiveSaved();
    std::vector<std::pair<std::string, FeedValidators>> validatorsAwaitingSave;
    int ArchiveLimit() const;
    int MergeFetchedItems(FeedItems& found);
    // Puts the feed's new address into the feed list (in the form the list
    // keeps); false, with the reason logged, when it cannot be listed.
    bool FeedMovedPermanently(const std::string& from, const std::string& movedTo);
    std::unique_ptr<FeedFetcher> passFetcher;
    std::multimap<std::pair<std::string, std::string>, int> passFetches;  // (link, title) -> id
    FeedPassProgress* passProgress = nullptr;

    wxDECLARE_EVENT_TABLE();
};
