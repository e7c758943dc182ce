// QuillaneFrame: construction of the configuration window, its event table,
// the start-up sequence, closing and quitting.
#include "QuillaneFrame.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "Configuration.h"
#include "RunFolder.h"
#include "SafeFile.h"
#include "VornTaskBarIcon.h"
#include "htmlFrame.h"
#include "DialogEnd.h"
#include "ids.h"
#include "standalones.h"

// clang-format off
wxBEGIN_EVENT_TABLE(QuillaneFrame, wxFrame)
    EVT_CLOSE(QuillaneFrame::OnClose)
    EVT_TIMER(ID_TIMERFETCHSINGLE, QuillaneFrame::timerFetchSingleTimer)
    EVT_TIMER(ID_TIMERFETCH, QuillaneFrame::timerFetchTimer)
    EVT_BUTTON(ID_BUTTONFETCH, QuillaneFrame::buttonFetchClick)
    EVT_BUTTON(ID_BUTTONSHOW, QuillaneFrame::buttonShowClick)
    EVT_BUTTON(ID_BUTTONRECALL, QuillaneFrame::buttonRecallClick)
    EVT_BUTTON(ID_BUTTONNEWFEED, QuillaneFrame::buttonNewFeedClick)
    EVT_BUTTON(ID_BUTTONREMOVEFEED, QuillaneFrame::buttonRemoveFeedClick)
    EVT_CHECKBOX(ID_CHECKBOXLIMIT, QuillaneFrame::checkBoxLimitClick)
    EVT_BUTTON(ID_BUTTONQUIT, QuillaneFrame::buttonQuitClick)
    EVT_BUTTON(ID_BUTTONUBERFETCH, QuillaneFrame::buttonUberFetchClick)
    EVT_TEXT_ENTER(ID_EDITREJECT, QuillaneFrame::editRejectEnter)
    EVT_CHECKBOX(ID_CHECKBOXCREATOR, QuillaneFrame::checkBoxTitleClick)
    EVT_CHECKBOX(ID_CHECKBOXDESCRIPTION, QuillaneFrame::checkBoxTitleClick)
    EVT_CHECKBOX(ID_CHECKBOXTITLE, QuillaneFrame::checkBoxTitleClick)
    EVT_CHECKBOX(ID_CHECKBOXNOTIFY, QuillaneFrame::checkBoxNotifyClick)
    EVT_TEXT_ENTER(ID_EDITFILTER, QuillaneFrame::editFilterEnter)
    EVT_CONTEXT_MENU(QuillaneFrame::listBoxFeedsContextMenu)
    EVT_MENU(ID_MENUEXPORTOPML, QuillaneFrame::menuExportOpmlClick)
    EVT_MENU(ID_MENUIMPORTOPML, QuillaneFrame::menuImportOpmlClick)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

// Written at the first start, when the user has no feed list yet.
const char kExampleFeeds[] =
    "https://rss.arxiv.org/rss/cond-mat|cond-mat\n"
    "https://feeds.aps.org/rss/recent/prl.xml|prl\n";

// The layout: the heading row with the archive limit, the filter rows, then
// the log beside the feed list with its buttons. Sizers place the controls,
// so the window fits any font, theme and scale; the log and the feed list get
// at least these sizes.
constexpr int kGap = 6;
// Passed to memoLog's constructor as its initial size, which wxWidgets also takes as the control's
// minimum when a sizer asks for it. kFeedListMinimum works the same way for listBoxFeeds.
const wxSize kLogMinimum(360, 200);
const wxSize kFeedListMinimum(160, 150);

// Builds the font on each call. A wxFont at namespace scope would be created before the toolkit
// has started.
wxFont HeadingFont() {
    return wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false,
                  wxEmptyString, wxFONTENCODING_DEFAULT);
}

}  // namespace

// Static, so it can still be read after the frame has been destroyed. Quit sets it to 1 and never
// puts it back to 0.
int QuillaneFrame::exitStatus = 0;

// A hook wxWidgets calls as each modal dialog starts and ends. It keeps the open dialogs as a
// stack, so that QuitOnRequest can tell whether a handler is still waiting on one, cancel them
// all, and be called again when the last has ended.
class QuillaneFrame::OpenDialogs : public wxModalDialogHook {
public:
    explicit OpenDialogs(QuillaneFrame& owner) : frame(owner) { Register(); }
    ~OpenDialogs() override { Unregister(); }
    size_t Count() const { return open.size(); }
    // The innermost first: an outer dialog's loop ends only after it.
    void CancelAll() {
        // Works on a copy, because an Exit that runs during the loop erases from open and would
        // invalidate its iterators. With A opened first and B on top of it, the order is B, then
        // A.
        const std::vector<wxDialog*> dialogs(open.rbegin(), open.rend());
        for (wxDialog* dialog : dialogs) CancelModalDialog(dialog);
    }

protected:
    // Returning wxID_NONE lets the dialog appear. Any other value would become ShowModal's result
    // without the dialog being shown.
    int Enter(wxDialog* dialog) override {
        open.push_back(dialog);
        return wxID_NONE;
    }
    // Erases by pointer, so dialogs may end in any order and an unknown one changes nothing. With
    // two open, the first Exit leaves one and queues nothing; the second empties the list and
    // queues the quit if one is pending.
    void Exit(wxDialog* dialog) override {
        open.erase(std::remove(open.begin(), open.end(), dialog), open.end());
        // The handler that asked runs on when this returns: the quit comes
        // after it, from the event loop.
        if (open.empty() && frame.quitAfterDialog) frame.CallAfter(&QuillaneFrame::QuitOnRequest);
    }

private:
    QuillaneFrame& frame;
    // In order of opening, the innermost last. The pointers are not owned; each is dropped in
    // Exit, when its dialog ends.
    std::vector<wxDialog*> open;
};

// The hook is registered before the window exists, so a dialog opened during start-up is counted
// too. The hook only stores the reference to this frame, which is not fully built at that point.
QuillaneFrame::QuillaneFrame(wxWindow* parent, wxWindowID id, const wxString& title,
                             const wxPoint& pos, const wxSize& size, long style)
    : openDialogs(std::make_unique<OpenDialogs>(*this)), windowUse(std::make_unique<WindowUse>()) {
    // The wxFrame base was default-constructed, so there is no window until this call. It must
    // come before CreateGUIControls, which creates children of it.
    Create(parent, id, title, pos, size, style, wxT("frame"));
    CreateGUIControls();
}

QuillaneFrame::~QuillaneFrame() {
    // Their threads post to this window when they end: not once it is gone.
    archiveLoad.reset();
    archiveWriter.Finish();
    filtered.Cancel();
    delete timerFetch;
    delete timerFetchSingle;
}

void QuillaneFrame::CreateGUIControls() {
    // The controls in their tab order; the steps below keep it.
    CreateFilterControls();
    CreateLogControls();
    CreateFeedButtons();
    panelMain->SetBackgroundColour(wxColour(239, 241, 250, wxALPHA_OPAQUE));
    for (wxTextCtrl* field : {editFilter, editReject, editEmail})
        field->Bind(wxEVT_TEXT, &QuillaneFrame::editFilterUpdated, this);

    timerFetch = new wxTimer(this, ID_TIMERFETCH);
    timerFetch->Start(10800000, wxTIMER_CONTINUOUS);
    timerFetchSingle = new wxTimer(this, ID_TIMERFETCHSINGLE);
    loadingTimer.SetOwner(this, ID_TIMERLOADING);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        // Only a changed text is shown: an icon host may redraw the picture too.
        if (archiveLoad && imageAfterLoad && LoadingTooltip(archiveLoad->Now()) != trayTooltip)
            ShowTrayState(*imageAfterLoad, tooltipAfterLoad);
    }, ID_TIMERLOADING);

    SetTitle(wxT("Quillane Configuration"));
    LayOutControls();

    articleWindow = new htmlFrame(this, *this, ID_HTMLFRAME, wxT("htmlFrame"), wxDefaultPosition,
                                  wxDefaultSize,
                                  wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX |
                                      wxRESIZE_BORDER);

    busy = 0;
    LoadUserFiles();
    MakeTray();
    notifier = MakeNotifier(*this);
    if (const wxString absent = notifier->Absence(); !absent.empty()) Log(absent);
    LoadConfiguration();
    FilterAndShow();
    Log(wxT("Welcome to Quillane!"));
    if (noTray) ShowWindowsWithoutTray();
    FetchOnSchedule();
    WatchFeedHealth();
}

// Creates panelMain first, as the parent of the other controls here. The texts and ticks given are
// the defaults that stand until LoadConfiguration runs.
void QuillaneFrame::CreateFilterControls() {
    panelMain = new wxPanel(this, ID_PANELMAIN, wxDefaultPosition, wxDefaultSize,
                            wxTAB_TRAVERSAL | wxNO_BORDER, wxT("panel"));
    listBoxFeeds = new wxListBox(panelMain, ID_LISTBOXFEEDS, wxDefaultPosition, kFeedListMinimum,
                                 0, nullptr, wxLB_SINGLE, wxDefaultValidator, wxT("listBox"));
    // Without wxTE_PROCESS_ENTER the field would send no EVT_TEXT_ENTER and editFilterEnter would
    // never run. The same holds for editReject and editRejectEnter.
    editFilter = new wxTextCtrl(panelMain, ID_EDITFILTER, wxT("quantum|magnet+spin"),
                                wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER,
                                wxDefaultValidator, wxT("editFilter"));
    checkBoxTitle = new wxCheckBox(panelMain, ID_CHECKBOXTITLE, wxT("Title"), wxDefaultPosition,
                                   wxDefaultSize, 0, wxDefaultValidator, wxT("checkBoxTitle"));
    // SetValue sends no checkbox event, so checkBoxTitleClick does not run here, before there is
    // anything to filter.
    checkBoxTitle->SetValue(true);
    checkBoxDescription =
        new wxCheckBox(panelMain, ID_CHECKBOXDESCRIPTION, wxT("Description"), wxDefaultPosition,
                       wxDefaultSize, 0, wxDefaultValidator, wxT("checkBoxDescription"));
    checkBoxDescription->SetValue(true);
    checkBoxCreator = new wxCheckBox(panelMain, ID_CHECKBOXCREATOR, wxT("Creator"),
                                     wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                     wxT("checkBoxCreator"));
    checkBoxCreator->SetValue(true);
    editReject = new wxTextCtrl(panelMain, ID_EDITREJECT, wxT("updated"), wxDefaultPosition,
                                wxDefaultSize, wxTE_PROCESS_ENTER, wxDefaultValidator,
                                wxT("editReject"));
    WxStaticText1 = new wxStaticText(panelMain, ID_WXSTATICTEXT1, wxT("Search"), wxDefaultPosition,
                                     wxDefaultSize, 0, wxT("WxStaticText1"));
    WxStaticText2 = new wxStaticText(panelMain, ID_WXSTATICTEXT2, wxT("Reject"), wxDefaultPosition,
                                     wxDefaultSize, 0, wxT("WxStaticText2"));
    WxStaticText3 = new wxStaticText(panelMain, ID_WXSTATICTEXT3, wxT("Include"), wxDefaultPosition,
                                     wxDefaultSize, 0, wxT("WxStaticText3"));
    WxStaticText4 = new wxStaticText(panelMain, ID_WXSTATICTEXT4, wxT("Email"), wxDefaultPosition,
                                     wxDefaultSize, 0, wxT("WxStaticText4"));
}

void QuillaneFrame::CreateLogControls() {
    buttonUberFetch = new wxButton(panelMain, ID_BUTTONUBERFETCH, wxT("Fetch"), wxDefaultPosition,
                                   wxDefaultSize, 0, wxDefaultValidator, wxT("buttonUberFetch"));
    memoLog = new wxTextCtrl(panelMain, ID_MEMOLOG, wxEmptyString, wxDefaultPosition,
                             kLogMinimum, wxTE_MULTILINE, wxDefaultValidator, wxT("memoLog"));
#ifndef __WXGTK__
    // GTK's multi-line text has no length limit to lift (and asserts on the call).
    memoLog->SetMaxLength(0);
#endif
    memoLog->SetFocus();
    memoLog->SetInsertionPointEnd();
    buttonQuit = new wxButton(panelMain, ID_BUTTONQUIT, wxT("Quit"), wxDefaultPosition,
                              wxDefaultSize, 0, wxDefaultValidator, wxT("buttonQuit"));
    checkBoxDebug = new wxCheckBox(panelMain, ID_CHECKBOXDEBUG, wxT("Debug"), wxDefaultPosition,
                                   wxDefaultSize, 0, wxDefaultValidator, wxT("checkBoxDebug"));
    WxStaticText5 = new wxStaticText(panelMain, ID_WXSTATICTEXT5, wxT("Log"), wxDefaultPosition,
                                     wxDefaultSize, 0, wxT("WxStaticText5"));
    WxStaticText5->SetFont(HeadingFont());
    WxStaticText6 = new wxStaticText(panelMain, ID_WXSTATICTEXT6, wxT("Feeds"), wxDefaultPosition,
                                     wxDefaultSize, 0, wxT("WxStaticText6"));
    WxStaticText6->SetFont(HeadingFont());
    WxStaticText7 = new wxStaticText(panelMain, ID_WXSTATICTEXT7, wxT("Filter Configuration"),
                                     wxDefaultPosition, wxDefaultSize, 0, wxT("WxStaticText7"));
    WxStaticText7->SetFont(HeadingFont());
    checkBoxLimit = new wxCheckBox(panelMain, ID_CHECKBOXLIMIT, wxT("Archive Limit:"),
                                   wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                   wxT("checkBoxLimit"));
    spinLimit = new wxSpinCtrl(panelMain, ID_SPINLIMIT, wxT("10000"), wxDefaultPosition,
                               wxDefaultSize, wxSP_ARROW_KEYS, kArchiveLimitMin,
                               kArchiveLimitMax, 10000, wxT("wxSpinCtrl"));
    WxStaticText8 = new wxStaticText(panelMain, ID_WXSTATICTEXT8, wxT("Articles"), wxDefaultPosition,
                                     wxDefaultSize, 0, wxT("WxStaticText8"));
    editEmail = new wxTextCtrl(panelMain, ID_EDITEMAIL, wxT("you@example.org"), wxDefaultPosition,
                               wxDefaultSize, 0, wxDefaultValidator, wxT("editEmail"));
    // On unless "User/notify.txt" says otherwise (LoadUserFiles).
    checkBoxNotify = new wxCheckBox(panelMain, ID_CHECKBOXNOTIFY, wxT("Notify on New Matches"),
                                    wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                    wxT("checkBoxNotify"));
    checkBoxNotify->SetValue(true);
    checkBoxUberdebug = new wxCheckBox(panelMain, ID_CHECKBOXUBERDEBUG, wxT("\u00DCberdebug"),
                                       wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                       wxT("checkBoxUberdebug"));
}

void QuillaneFrame::CreateFeedButtons() {
    buttonRemoveFeed = new wxButton(panelMain, ID_BUTTONREMOVEFEED, wxT("Remove"),
                                    wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                    wxT("buttonRemoveFeed"));
    buttonNewFeed = new wxButton(panelMain, ID_BUTTONNEWFEED, wxT("Add"), wxDefaultPosition,
                                 wxDefaultSize, 0, wxDefaultValidator, wxT("buttonNewFeed"));
    buttonRecall = new wxButton(this, ID_BUTTONRECALL, wxT("Recall"), wxDefaultPosition,
                                wxDefaultSize, 0, wxDefaultValidator, wxT("buttonRecall"));
    // This button and the two below are children of the frame, not of panelMain. They are hidden
    // and in no sizer, so they take no room in the layout.
    buttonRecall->Show(false);
    buttonShow = new wxButton(this, ID_BUTTONSHOW, wxT("Show"), wxDefaultPosition, wxDefaultSize,
                              0, wxDefaultValidator, wxT("buttonShow"));
    buttonShow->Show(false);
    buttonFetch = new wxButton(this, ID_BUTTONFETCH, wxT("oldFetch"), wxDefaultPosition,
                               wxDefaultSize, 0, wxDefaultValidator, wxT("buttonFetch"));
    buttonFetch->Show(false);
}

void QuillaneFrame::LayOutControls() {
    const int label = wxALIGN_CENTER_VERTICAL;
    auto* heading = new wxBoxSizer(wxHORIZONTAL);
    heading->Add(WxStaticText7, 0, label);
    heading->AddStretchSpacer();
    heading->Add(checkBoxLimit, 0, label | wxRIGHT, kGap);
    heading->Add(spinLimit, 0, label | wxRIGHT, kGap);
    heading->Add(WxStaticText8, 0, label);

    auto* fields = new wxBoxSizer(wxHORIZONTAL);
    for (wxCheckBox* box : {checkBoxTitle, checkBoxDescription, checkBoxCreator})
        fields->Add(box, 0, label | wxRIGHT, kGap);
    auto* filter = new wxFlexGridSizer(2, kGap, kGap);
    filter->AddGrowableCol(1);
    filter->Add(WxStaticText1, 0, label);
    filter->Add(editFilter, 1, wxEXPAND);
    filter->Add(WxStaticText2, 0, label);
    filter->Add(editReject, 1, wxEXPAND);
    filter->Add(WxStaticText3, 0, label);
    filter->Add(fields, 1, wxEXPAND);
    // The switch takes room from the address, so no other control moves.
    auto* email = new wxBoxSizer(wxHORIZONTAL);
    email->Add(editEmail, 1, wxEXPAND | wxRIGHT, kGap);
    email->Add(checkBoxNotify, 0, label);
    filter->Add(WxStaticText4, 0, label);
    filter->Add(email, 1, wxEXPAND);

    auto* logHeading = new wxBoxSizer(wxHORIZONTAL);
    logHeading->Add(WxStaticText5, 0, label | wxRIGHT, 3 * kGap);
    logHeading->Add(checkBoxDebug, 0, label | wxRIGHT, kGap);
    logHeading->Add(checkBoxUberdebug, 0, label);
    auto* buttons = new wxGridSizer(2, kGap, kGap);
    for (wxButton* button : {buttonNewFeed, buttonRemoveFeed, buttonUberFetch, buttonQuit})
        buttons->Add(button, 1, wxEXPAND);
    auto* feedColumn = new wxBoxSizer(wxVERTICAL);
    feedColumn->Add(listBoxFeeds, 1, wxEXPAND | wxBOTTOM, kGap);
    feedColumn->Add(buttons, 0, wxEXPAND);
    auto* lower = new wxFlexGridSizer(2, kGap, kGap);
    lower->AddGrowableCol(0);
    lower->AddGrowableRow(1);
    lower->Add(logHeading, 0, wxEXPAND);
    lower->Add(WxStaticText6, 0, wxALIGN_BOTTOM);
    lower->Add(memoLog, 1, wxEXPAND);
    lower->Add(feedColumn, 1, wxEXPAND);

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(heading, 0, wxEXPAND | wxALL, kGap);
    all->Add(filter, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kGap);
    all->Add(lower, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kGap);
    panelMain->SetSizer(all);
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(panelMain, 1, wxEXPAND);
    SetSizerAndFit(frameSizer);
    Center();
}

void QuillaneFrame::LoadUserFiles() {
    Log(DescribeRunFolder(CurrentRunFolder()));
    if (!wxDirExists(wxT("User"))) wxMkdir(wxT("User"), 0777);

    LoadArchive();

    if (!wxFileExists(wxT("User/feeds.txt"))) {
        Log(wxT("File 'User/feeds.txt' does not exist. Creating a simple example file..."));
        const FileResult written = WriteFileAtomically("User/feeds.txt", kExampleFeeds);
        if (!written) Log(ToWx(written.error));
    }
    LoadFeeds();
    RefillFeedList();
    LoadFeedStates();
    LoadNotifySwitch();
}

void QuillaneFrame::MakeTray() {
    // Without a GIF handler every LoadFile below would fail and all four pictures would become
    // plain discs. The test skips the registration when it has already been done.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_GIF)) wxInitAllImageHandlers();
    LoadTrayImage(iconSome, PicturePath(wxT("some.gif")), wxColour(46, 158, 62));
    LoadTrayImage(iconNone, PicturePath(wxT("none.gif")), wxColour(176, 180, 188));
    LoadTrayImage(iconUpdating, PicturePath(wxT("updating.gif")), wxColour(47, 111, 214));
    LoadTrayImage(iconError, PicturePath(wxT("error.gif")), wxColour(211, 47, 47));

    trayIcon = MakeTrayIcon(*this);
    // Read at the end of start-up, to show the windows, and in OnClose, to choose between
    // iconising and hiding.
    noTray = !trayIcon->Visible();
    Log(trayIcon->Describe());
}

// Leaves icon filled either way, with the picture or with a disc in the given colour, so callers
// need not check for failure.
void QuillaneFrame::LoadTrayImage(wxIcon& icon, const wxString& path, const wxColour& colour) {
    wxLogNull quiet;  // a missing picture is reported once, below, not by the toolkit
    if (icon.LoadFile(path, wxBITMAP_TYPE_GIF) && icon.IsOk()) return;
    Log(wxT("Could not load the tray picture '") + path + wxT("'; using a plain disc instead."));
    icon = DrawnTrayIcon(colour);
}

// Keeps row i of the list box equal to feeds[i], which is what lets a row number stand for a feed,
// as in FeedHealthText. It must be called after a change to feeds that moves, adds or drops
// entries. Clearing also drops the selection.
void QuillaneFrame::RefillFeedList() {
    listBoxFeeds->Clear();
    for (int i = 0; i < feeds.GetCount(); ++i) listBoxFeeds->Append(ToWx(feeds[i].title));
}

// The event is not skipped, so the default handling, which would destroy the frame, does not run
// and the program goes on. Closing also applies the settings: filter text typed without pressing
// Enter takes effect here.
void QuillaneFrame::OnClose(wxCloseEvent& WXUNUSED(event)) {
    if (noTray)
        Iconize(true);
    else
        Show(false);
    SaveConfiguration();
    FilterAndShow();
}

void QuillaneFrame::editFilterUpdated(wxCommandEvent& event) {
    event.Skip();
    auto* field = wxDynamicCast(event.GetEventObject(), wxTextCtrl);
    if (!field) return;
    const wxString value = field->GetValue();
    if (value.find_first_of(wxT("\r\n")) == wxString::npos) return;
    const long at = field->GetInsertionPoint();
    const wxString single = WithoutLineBreaks(value);
    // ChangeValue sends no wxEVT_TEXT, where SetValue would call this handler again from within
    // itself.
    field->ChangeValue(single);
    // Replacing the text moves the cursor, so it is put back, but no further than the new end: if
    // 12 characters become 11 and the cursor stood at 12, it goes to 11.
    field->SetInsertionPoint(std::min<long>(at, static_cast<long>(single.length())));
}

void QuillaneFrame::buttonQuitClick(wxCommandEvent& WXUNUSED(event)) { Quit(); }

void QuillaneFrame::QuitOnRequest() {
    if (closed) return;
    sessionEnding = true;
    quitAfterDialog = false;
    if (openDialogs->Count() > 0) {
        // The handler that opened the dialog still runs and uses this
        // window; it must not go under it. Save now, in case the session
        // manager does not wait, then end the dialogs: the handler returns
        // and the quit follows.
        SaveConfiguration();
        SaveArchiveAtOnce();
        SaveFeedStates();
        SaveLastLook();
        quitAfterDialog = true;
        openDialogs->CancelAll();
        return;
    }
    Quit();
}

void QuillaneFrame::Quit() {
    if (closed) return;
    if (busy) {
        // A pass is waiting in the event loop and still uses the lists, the
        // tray icon and the article window: it aborts the download at hand
        // when it gets control back, fetches no further feed and then calls
        // Quit itself. Hide the windows so the user sees the quit.
        quitRequested = true;
        Show(false);
        if (articleWindow) articleWindow->Show(false);
        return;
    }
    SaveConfiguration();
    SaveArchiveAtOnce();
    if (unsaved.feeds) SaveFeeds();
    SaveFeedStates();
    if (unsaved.Any() && sessionEnding) {
        // No one is there to answer, and the log goes with the windows:
        // standard error and the exit status tell.
        fprintf(stderr, "quillane: %s; quitting as the session ends\n",
                static_cast<const char*>(UnsavedTooltip().BeforeFirst(wxT(':')).utf8_str()));
    } else if (unsaved.Any()) {
        const int answer = prompts->ShowMessage(
            UnsavedTooltip().BeforeFirst(wxT(':')) +
                wxT(" (the log says why). If you quit now, every change since the last good "
                    "save is lost: fetched articles, disabled articles, settings. Free some "
                    "disk space or make the folder 'User' writable, then quit again.\n\n"
                    "Quit anyway?"),
            wxT("Quillane could not save"), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING | wxCENTRE);
        // A session that ended while the question was open closed it.
        if (answer != wxYES && !sessionEnding) {
            // Kept running: the configuration window shows the log.
            quitRequested = false;
            Show(true);
            Raise();
            return;
        }
    }
    if (unsaved.Any()) exitStatus = 1;
    // Quitting puts the page away: what the user saw there is old next time.
    newSince.PageLeft(clock());
    SaveLastLook();
    // A search in flight is not waited for.
    filtered.Cancel();
    closed = true;
    // An archive still loading is left as its file holds it; its thread ends
    // at its next slice of the file.
    if (archiveLoad) archiveLoad->Stop();
    if (articleWindow) {
        articleWindow->Show(false);
        // Deferred: Quit may run inside the article window's own link handler.
        articleWindow->Destroy();
        articleWindow = nullptr;
    }
    if (trayIcon) {
        trayIcon->Remove();
        trayIcon.reset();
    }
    Destroy();
}
