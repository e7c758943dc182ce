// QuillaneFrame: construction of the configuration window, its event table,
// the start-up sequence, closing and quitting.
#include "QuillaneFrame.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "SafeFile.h"
#include "VornTaskbarIcon.h"
#include "htmlFrame.h"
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
    EVT_TEXT_ENTER(ID_EDITFILTER, QuillaneFrame::editFilterEnter)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

// Written at the first start, when the user has no feed list yet.
const char kExampleFeeds[] =
    "https://rss.arxiv.org/rss/cond-mat|cond-mat\n"
    "https://feeds.aps.org/rss/recent/prl.xml|prl\n";

// Shared by the "Log", "Feeds" and "Filter Configuration" headings.
wxFont HeadingFont() {
    return wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false,
                  wxEmptyString, wxFONTENCODING_DEFAULT);
}

}  // namespace

// Two-step creation: the window itself has to exist before CreateGUIControls can use it as the
// parent of the controls.
QuillaneFrame::QuillaneFrame(wxWindow* parent, wxWindowID id, const wxString& title,
                             const wxPoint& pos, const wxSize& size, long style) {
    Create(parent, id, title, pos, size, style, wxT("frame"));
    CreateGUIControls();
}

// Timers are not windows, so the frame does not delete them along with its child controls.
// Deleting a running timer also stops it.
QuillaneFrame::~QuillaneFrame() {
    delete timerFetch;
    delete timerFetchSingle;
}

// Builds the controls, then runs the start-up sequence down to the first fetch. The order matters:
// later steps read the controls, write to the log and show the page, so each of those has to exist
// by then.
void QuillaneFrame::CreateGUIControls() {
    // Parent of the visible controls; their coordinates are relative to this panel.
    panelMain = new wxPanel(this, ID_PANELMAIN, wxPoint(0, 0), wxSize(394, 370),
                            wxTAB_TRAVERSAL | wxNO_BORDER, wxT("panel"));
    listBoxFeeds = new wxListBox(panelMain, ID_LISTBOXFEEDS, wxPoint(308, 140), wxSize(83, 167),
                                 0, nullptr, wxLB_SINGLE, wxDefaultValidator, wxT("listBox"));
    // The starting text shows the filter syntax: '|' separates alternatives and '+' joins terms
    // that must all occur, so this matches "quantum", or "magnet" together with "spin". Without
    // wxTE_PROCESS_ENTER the control would not send the event that editFilterEnter handles.
    editFilter = new wxTextCtrl(panelMain, ID_EDITFILTER, wxT("quantum|magnet+spin"),
                                wxPoint(50, 29), wxSize(341, 19), wxTE_PROCESS_ENTER,
                                wxDefaultValidator, wxT("editFilter"));
    checkBoxTitle = new wxCheckBox(panelMain, ID_CHECKBOXTITLE, wxT("Title"), wxPoint(50, 73),
                                   wxSize(41, 17), 0, wxDefaultValidator, wxT("checkBoxTitle"));
    // SetValue sends no checkbox event, so checkBoxTitleClick, which needs the article window,
    // does not run this early.
    checkBoxTitle->SetValue(true);
    checkBoxDescription =
        new wxCheckBox(panelMain, ID_CHECKBOXDESCRIPTION, wxT("Description"), wxPoint(92, 73),
                       wxSize(71, 17), 0, wxDefaultValidator, wxT("checkBoxDescription"));
    checkBoxDescription->SetValue(true);
    checkBoxCreator = new wxCheckBox(panelMain, ID_CHECKBOXCREATOR, wxT("Creator"),
                                     wxPoint(166, 73), wxSize(57, 17), 0, wxDefaultValidator,
                                     wxT("checkBoxCreator"));
    checkBoxCreator->SetValue(true);
    // Uses the same syntax as the search field, but a match removes the article. An empty field
    // rejects nothing.
    editReject = new wxTextCtrl(panelMain, ID_EDITREJECT, wxT("updated"), wxPoint(50, 51),
                                wxSize(341, 19), wxTE_PROCESS_ENTER, wxDefaultValidator,
                                wxT("editReject"));
    WxStaticText1 = new wxStaticText(panelMain, ID_WXSTATICTEXT1, wxT("Search"), wxPoint(4, 31),
                                     wxDefaultSize, 0, wxT("WxStaticText1"));
    WxStaticText2 = new wxStaticText(panelMain, ID_WXSTATICTEXT2, wxT("Reject"), wxPoint(4, 53),
                                     wxDefaultSize, 0, wxT("WxStaticText2"));
    WxStaticText3 = new wxStaticText(panelMain, ID_WXSTATICTEXT3, wxT("Include"), wxPoint(4, 75),
                                     wxDefaultSize, 0, wxT("WxStaticText3"));
    WxStaticText4 = new wxStaticText(panelMain, ID_WXSTATICTEXT4, wxT("Email"), wxPoint(4, 97),
                                     wxDefaultSize, 0, wxT("WxStaticText4"));
    buttonUberFetch = new wxButton(panelMain, ID_BUTTONUBERFETCH, wxT("Fetch"), wxPoint(308, 347),
                                   wxSize(45, 20), 0, wxDefaultValidator, wxT("buttonUberFetch"));
    memoLog = new wxTextCtrl(panelMain, ID_MEMOLOG, wxEmptyString, wxPoint(4, 140),
                             wxSize(301, 227), wxTE_MULTILINE, wxDefaultValidator, wxT("memoLog"));
#ifndef __WXGTK__
    // GTK's multi-line text has no length limit to lift (and asserts on the call).
    memoLog->SetMaxLength(0);
#endif
    memoLog->SetFocus();
    memoLog->SetInsertionPointEnd();
    buttonQuit = new wxButton(panelMain, ID_BUTTONQUIT, wxT("Quit"), wxPoint(354, 347),
                              wxSize(37, 20), 0, wxDefaultValidator, wxT("buttonQuit"));
    checkBoxDebug = new wxCheckBox(panelMain, ID_CHECKBOXDEBUG, wxT("Debug"), wxPoint(50, 120),
                                   wxSize(49, 17), 0, wxDefaultValidator, wxT("checkBoxDebug"));
    WxStaticText5 = new wxStaticText(panelMain, ID_WXSTATICTEXT5, wxT("Log"), wxPoint(4, 122),
                                     wxDefaultSize, 0, wxT("WxStaticText5"));
    WxStaticText5->SetFont(HeadingFont());
    WxStaticText6 = new wxStaticText(panelMain, ID_WXSTATICTEXT6, wxT("Feeds"), wxPoint(308, 122),
                                     wxDefaultSize, 0, wxT("WxStaticText6"));
    WxStaticText6->SetFont(HeadingFont());
    WxStaticText7 = new wxStaticText(panelMain, ID_WXSTATICTEXT7, wxT("Filter Configuration"),
                                     wxPoint(4, 7), wxDefaultSize, 0, wxT("WxStaticText7"));
    WxStaticText7->SetFont(HeadingFont());
    checkBoxLimit = new wxCheckBox(panelMain, ID_CHECKBOXLIMIT, wxT("Archive Limit:"),
                                   wxPoint(189, 7), wxSize(83, 17), 0, wxDefaultValidator,
                                   wxT("checkBoxLimit"));
    // The range of 100 to 1000000 keeps the limit passed to TrimOldArticles from being zero or
    // negative. The value counts only while checkBoxLimit is ticked.
    spinLimit = new wxSpinCtrl(panelMain, ID_SPINLIMIT, wxT("10000"), wxPoint(272, 4),
                               wxSize(79, 22), wxSP_ARROW_KEYS, 100, 1000000, 10000,
                               wxT("wxSpinCtrl"));
    WxStaticText8 = new wxStaticText(panelMain, ID_WXSTATICTEXT8, wxT("Articles"), wxPoint(354, 8),
                                     wxDefaultSize, 0, wxT("WxStaticText8"));
    editEmail = new wxTextCtrl(panelMain, ID_EDITEMAIL, wxT("you@example.org"), wxPoint(50, 94),
                               wxSize(341, 19), 0, wxDefaultValidator, wxT("editEmail"));
    checkBoxUberdebug = new wxCheckBox(panelMain, ID_CHECKBOXUBERDEBUG, wxT("\u00DCberdebug"),
                                       wxPoint(104, 120), wxSize(97, 17), 0, wxDefaultValidator,
                                       wxT("checkBoxUberdebug"));
    buttonRemoveFeed = new wxButton(panelMain, ID_BUTTONREMOVEFEED, wxT("Remove"),
                                    wxPoint(340, 310), wxSize(51, 21), 0, wxDefaultValidator,
                                    wxT("buttonRemoveFeed"));
    buttonNewFeed = new wxButton(panelMain, ID_BUTTONNEWFEED, wxT("Add"), wxPoint(308, 310),
                                 wxSize(31, 21), 0, wxDefaultValidator, wxT("buttonNewFeed"));
    // This button and the next two are children of the frame rather than the panel and are hidden
    // as soon as they are made. Their handlers stay in the event table.
    buttonRecall = new wxButton(this, ID_BUTTONRECALL, wxT("Recall"), wxPoint(236, 276),
                                wxSize(45, 21), 0, wxDefaultValidator, wxT("buttonRecall"));
    buttonRecall->Show(false);
    buttonShow = new wxButton(this, ID_BUTTONSHOW, wxT("Show"), wxPoint(174, 276), wxSize(49, 21),
                              0, wxDefaultValidator, wxT("buttonShow"));
    buttonShow->Show(false);
    buttonFetch = new wxButton(this, ID_BUTTONFETCH, wxT("oldFetch"), wxPoint(142, 256),
                               wxSize(59, 20), 0, wxDefaultValidator, wxT("buttonFetch"));
    buttonFetch->Show(false);
    panelMain->SetBackgroundColour(wxColour(239, 241, 250, wxALPHA_OPAQUE));

    // The frame is the owner, so ticks arrive through the event table under this ID.
    timerFetch = new wxTimer(this, ID_TIMERFETCH);
    // 10800000 ms is 3 hours (3 x 60 x 60 x 1000), repeated until the timer is stopped or deleted.
    timerFetch->Start(10800000, wxTIMER_CONTINUOUS);
    // Only created here; unlike timerFetch it is not started in this method.
    timerFetchSingle = new wxTimer(this, ID_TIMERFETCHSINGLE);

    SetTitle(wxT("Quillane Configuration"));
    SetIcon(wxNullIcon);
    SetSize(402, 404);
    Center();

    // Has to exist before FilterAndShow below, because ShowFiltered writes the page into it
    // without testing the pointer.
    articleWindow = new htmlFrame(this, ID_HTMLFRAME, wxT("htmlFrame"), wxDefaultPosition,
                                  wxDefaultSize,
                                  wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX |
                                      wxRESIZE_BORDER);

    // Quit reads this to tell whether a pass is under way, so it is set before Fetch can start
    // one.
    busy = 0;

    // The path is relative to the working directory. The feed list below is written into this
    // directory, so it has to be there first.
    if (!wxDirExists(wxT("User"))) wxMkdir(wxT("User"), 0777);

    LoadArchive();

    // Only a missing file is replaced by the example; an existing one is left as it is, even if
    // empty.
    if (!wxFileExists(wxT("User/feeds.txt"))) {
        Log(wxT("File 'User/feeds.txt' does not exist. Creating a simple example file..."));
        // A failed write is logged and start-up carries on to LoadFeeds.
        const FileResult written = WriteFileAtomically("User/feeds.txt", kExampleFeeds);
        if (!written) Log(ToWx(written.error));
    }
    LoadFeeds();
    // Follows LoadFeeds because it copies the titles out of feeds.
    RefillFeedList();

    // wxWidgets can decode GIF files only once their handler is registered, so this precedes the
    // four LoadFile calls.
    wxInitAllImageHandlers();
    iconSome.LoadFile(wxT("Images/some.gif"), wxBITMAP_TYPE_GIF);
    iconNone.LoadFile(wxT("Images/none.gif"), wxBITMAP_TYPE_GIF);
    iconUpdating.LoadFile(wxT("Images/updating.gif"), wxBITMAP_TYPE_GIF);
    iconError.LoadFile(wxT("Images/error.gif"), wxBITMAP_TYPE_GIF);

    trayIcon = new VornTaskBarIcon();
    // Gives the tray icon its way back to this frame.
    trayIcon->owner = this;

    // The configuration is loaded before the limit and filter controls are read below.
    LoadConfiguration();
    // With the box ticked and a limit of 10000, an archive of 12000 records loses its first 2000.
    if (checkBoxLimit->IsChecked()) archive.TrimOldArticles(spinLimit->GetValue());
    // Shows the matches already in the archive before the first fetch begins.
    FilterAndShow();
    Log(wxT("Welcome to Quillane!"));
    // Comes last, when the lists, images, tray icon and article window are all set up.
    Fetch();
}

// Rebuilds the box from scratch. The box is not sorted, so row i stands for feeds[i]; call this
// again after changing feeds to keep the two in step.
void QuillaneFrame::RefillFeedList() {
    listBoxFeeds->Clear();
    for (int i = 0; i < feeds.GetCount(); ++i) listBoxFeeds->Append(ToWx(feeds[i].title));
}

// Closing only hides the window: the event is not skipped and nothing is destroyed, so the program
// keeps running until Quit. Filtering again applies text typed into the search or reject field
// without pressing Enter.
void QuillaneFrame::OnClose(wxCloseEvent& WXUNUSED(event)) {
    Show(false);
    SaveConfiguration();
    FilterAndShow();
}

void QuillaneFrame::buttonQuitClick(wxCommandEvent& WXUNUSED(event)) { Quit(); }

// Ends the program in one of two ways. While busy is non-zero it only records the request and
// returns, with nothing saved or destroyed yet; the later call, made when the pass is over, does
// the real work.
void QuillaneFrame::Quit() {
    if (busy) {
        // A pass is waiting in the event loop and still uses the lists, the
        // tray icon and the article window: it finishes the feed at hand and
        // then calls Quit itself. Hide the windows so the user sees the quit.
        quitRequested = true;
        Show(false);
        if (articleWindow) articleWindow->Show(false);
        return;
    }
    // Both saves run before any window is torn down, while the controls and lists are intact.
    SaveConfiguration();
    SaveArchive();
    if (articleWindow) {
        articleWindow->Show(false);
        // Deferred: Quit may run inside the article window's own link handler.
        articleWindow->Destroy();
        // Destroy only schedules the deletion, so the pointer is cleared at once to keep the tests
        // in this method from using a window that is about to go.
        articleWindow = nullptr;
    }
    // The tray icon is not a child window of the frame, so destroying the frame would not remove
    // it.
    if (trayIcon) {
        trayIcon->RemoveIcon();
        trayIcon->Destroy();
        trayIcon = nullptr;
    }
    // A frame is deleted later, from the event loop, so Quit can still return normally to a
    // handler of this frame. The destructor then releases the timers.
    Destroy();
}
