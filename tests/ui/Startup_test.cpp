// Start-up, closing and quitting of the configuration window in a fresh
// working directory, as a user meets the program the first time.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <cstdio>
#include <unistd.h>

#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "FrameFixture.h"
#include "TestFrame.h"
#include "htmlFrame.h"

namespace {

// The exact bytes a first start has to leave in User/feeds.txt. They are compared whole, so
// another separator, another order or a missing last newline fails. Each line is an address, a '|'
// and the name the list box then shows.
const char kExample[] =
    "https://rss.arxiv.org/rss/cond-mat|cond-mat\n"
    "https://feeds.aps.org/rss/recent/prl.xml|prl\n";

// One expected control. For entries with onPanel set, the place in the table counts too, because
// their names are compared in sequence with the panel's children.
struct ControlCase {
    const char* name;  // window name
    int id;
    bool onPanel;  // else a direct child of the frame
    bool shown;
};

using StartupTest = FrameFixture;

// Checks one table twice: first the names and order of the panel's children, then each control
// looked up by its id. A control added to the panel but not to the table fails the first check.
TEST_F(StartupTest, EveryControlHasItsNameIdParentAndVisibility) {
    StartFrame();
    const std::vector<ControlCase> cases = {
        {"panel", 1001, false, true},
        {"listBox", 1003, true, true},
        {"editFilter", 1006, true, true},
        {"checkBoxTitle", 1007, true, true},
        {"checkBoxDescription", 1008, true, true},
        {"checkBoxCreator", 1009, true, true},
        {"editReject", 1010, true, true},
        {"WxStaticText1", 1011, true, true},
        {"WxStaticText2", 1012, true, true},
        {"WxStaticText3", 1013, true, true},
        {"WxStaticText4", 1015, true, true},
        {"buttonUberFetch", 1026, true, true},
        {"memoLog", 1027, true, true},
        {"buttonQuit", 1045, true, true},
        {"checkBoxDebug", 1046, true, true},
        {"WxStaticText5", 1047, true, true},
        {"WxStaticText6", 1049, true, true},
        {"WxStaticText7", 1050, true, true},
        {"checkBoxLimit", 1051, true, true},
        {"wxSpinCtrl", 1055, true, true},
        {"WxStaticText8", 1056, true, true},
        {"editEmail", 1057, true, true},
        {"checkBoxNotify", 1064, true, true},
        {"checkBoxUberdebug", 1058, true, true},
        {"buttonRemoveFeed", 1060, true, true},
        {"buttonNewFeed", 1061, true, true},
        {"buttonRecall", 1039, false, false},
        {"buttonShow", 1041, false, false},
        {"buttonFetch", 1043, false, false},
    };
    // Creation order is the tab order.
    std::vector<wxString> order;
    // wxWidgets keeps children in the order they were created, and this lists direct children
    // only.
    for (wxWindow* w : frame->panelMain->GetChildren()) order.push_back(w->GetName());
    std::vector<wxString> expectedOrder;
    for (const auto& c : cases)
        if (c.onPanel) expectedOrder.push_back(c.name);
    EXPECT_EQ(order, expectedOrder);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Looks through the frame and everything below it, so a control under the wrong parent is
        // still found and fails at the parent check instead.
        wxWindow* w = frame->FindWindow(c.id);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->GetName(), c.name);
        // The casts give both branches of the conditional one common type; panel and frame are of
        // different classes.
        EXPECT_EQ(w->GetParent(), c.onPanel ? static_cast<wxWindow*>(frame->panelMain)
                                           : static_cast<wxWindow*>(frame));
        // IsShown reports the control's own flag, not whether it can be seen, so it is true here
        // although the frame itself is still hidden.
        EXPECT_EQ(w->IsShown(), c.shown);
    }
}

// Sizers place the controls; the arrangement stays: the heading row with the
// archive limit at its right, the labelled filter rows, the log's heading row,
// then the log beside the feed list with Add and Remove, then Fetch and Quit.
TEST_F(StartupTest, TheControlsKeepTheirArrangement) {
    StartFrame();
    TestFrame& f = *frame;
    // GetRight is the last pixel inside the rectangle, so touching neighbours pass and an overlap
    // of one pixel fails: a control at x 10, 20 wide, ends at 29 and may have its neighbour at 30.
    const auto left = [](wxWindow* a, wxWindow* b) { return a->GetRect().GetRight() < b->GetRect().GetLeft(); };
    const auto above = [](wxWindow* a, wxWindow* b) { return a->GetRect().GetBottom() < b->GetRect().GetTop(); };
    // Tests the middle of a against the height of b, so controls of different heights can share a
    // row. A label at top 12, 17 high, has its centre at 20 and fits a field from 5 to 34. The
    // test is not symmetric.
    const auto sameRow = [](wxWindow* a, wxWindow* b) {
        const int centre = a->GetRect().GetTop() + a->GetRect().GetHeight() / 2;
        return centre >= b->GetRect().GetTop() && centre <= b->GetRect().GetBottom();
    };
    EXPECT_TRUE(left(f.WxStaticText7, f.checkBoxLimit) && left(f.checkBoxLimit, f.spinLimit) &&
                left(f.spinLimit, f.WxStaticText8));
    EXPECT_TRUE(sameRow(f.WxStaticText7, f.checkBoxLimit) && sameRow(f.WxStaticText8, f.spinLimit));
    const std::pair<wxWindow*, wxWindow*> rows[] = {{f.WxStaticText1, f.editFilter},
                                                    {f.WxStaticText2, f.editReject},
                                                    {f.WxStaticText3, f.checkBoxTitle},
                                                    {f.WxStaticText4, f.editEmail}};
    // Starts from the heading row, so the first filter row must lie below it and each later field
    // below the one before.
    wxWindow* previous = f.spinLimit;
    for (const auto& [label, field] : rows) {
        SCOPED_TRACE(label->GetLabel().ToStdString());
        EXPECT_TRUE(left(label, field));
        EXPECT_TRUE(sameRow(label, field));
        EXPECT_TRUE(above(previous, field));
        previous = field;
    }
    EXPECT_TRUE(left(f.checkBoxTitle, f.checkBoxDescription) &&
                left(f.checkBoxDescription, f.checkBoxCreator));
    EXPECT_TRUE(left(f.editEmail, f.checkBoxNotify) && sameRow(f.checkBoxNotify, f.editEmail));
    EXPECT_TRUE(above(f.editEmail, f.checkBoxDebug) && sameRow(f.WxStaticText5, f.checkBoxDebug) &&
                left(f.WxStaticText5, f.checkBoxDebug) && left(f.checkBoxDebug, f.checkBoxUberdebug));
    EXPECT_TRUE(above(f.WxStaticText5, f.memoLog) && above(f.WxStaticText6, f.listBoxFeeds));
    EXPECT_TRUE(left(f.memoLog, f.listBoxFeeds) && left(f.checkBoxUberdebug, f.WxStaticText6));
    EXPECT_TRUE(above(f.listBoxFeeds, f.buttonNewFeed) && left(f.buttonNewFeed, f.buttonRemoveFeed));
    EXPECT_TRUE(above(f.buttonNewFeed, f.buttonUberFetch) && left(f.buttonUberFetch, f.buttonQuit));
    // The log ends left of Fetch, which is what lets it reach down beside the bottom row without
    // covering the buttons.
    EXPECT_TRUE(left(f.memoLog, f.buttonUberFetch));
    // The log reaches down to the bottom row; the window is at least as big
    // as the fixed layout was.
    EXPECT_GE(f.memoLog->GetRect().GetBottom(), f.buttonQuit->GetRect().GetBottom());
    // The client size leaves out title bar and borders, which depend on the window manager.
    EXPECT_GE(f.GetClientSize().x, 560);
    EXPECT_GE(f.GetClientSize().y, 430);
}

TEST_F(StartupTest, ControlsStartWithTheirInitialValuesFontsAndColours) {
    StartFrame();
    EXPECT_EQ(frame->GetTitle(), "Quillane Configuration");
    EXPECT_EQ(frame->GetName(), "frame");
    EXPECT_EQ(frame->GetId(), 1);
    EXPECT_FALSE(frame->HasFlag(wxRESIZE_BORDER));
    EXPECT_FALSE(frame->HasFlag(wxMAXIMIZE_BOX));
    EXPECT_TRUE(frame->HasFlag(wxMINIMIZE_BOX) && frame->HasFlag(wxCLOSE_BOX));

    // Nothing has written a config.txt at this point, so these are the built-in values. The quit
    // test below expects the same ones in the saved file.
    EXPECT_EQ(frame->editFilter->GetValue(), "quantum|magnet+spin");
    EXPECT_EQ(frame->editReject->GetValue(), "updated");
    EXPECT_EQ(frame->editEmail->GetValue(), "you@example.org");
    EXPECT_TRUE(frame->checkBoxTitle->IsChecked());
    EXPECT_TRUE(frame->checkBoxDescription->IsChecked());
    EXPECT_TRUE(frame->checkBoxCreator->IsChecked());
    EXPECT_FALSE(frame->checkBoxLimit->IsChecked());
    EXPECT_FALSE(frame->checkBoxDebug->IsChecked());
    EXPECT_FALSE(frame->checkBoxUberdebug->IsChecked());
    EXPECT_TRUE(frame->checkBoxNotify->IsChecked());
    EXPECT_EQ(frame->spinLimit->GetValue(), 10000);
    EXPECT_EQ(frame->spinLimit->GetMin(), 100);
    EXPECT_EQ(frame->spinLimit->GetMax(), 1000000);

    // In the Ü label the literal is split after \x9C because a hex escape takes in every hex digit
    // that follows, and the b and e of "berdebug" are hex digits.
    const std::vector<std::pair<wxWindow*, wxString>> labels = {
        {frame->checkBoxTitle, "Title"},          {frame->checkBoxDescription, "Description"},
        {frame->checkBoxCreator, "Creator"},      {frame->WxStaticText1, "Search"},
        {frame->WxStaticText2, "Reject"},         {frame->WxStaticText3, "Include"},
        {frame->WxStaticText4, "Email"},          {frame->buttonUberFetch, "Fetch"},
        {frame->buttonQuit, "Quit"},              {frame->checkBoxDebug, "Debug"},
        {frame->WxStaticText5, "Log"},            {frame->WxStaticText6, "Feeds"},
        {frame->WxStaticText7, "Filter Configuration"},
        {frame->checkBoxLimit, "Archive Limit:"}, {frame->WxStaticText8, "Articles"},
        {frame->checkBoxUberdebug, wxString::FromUTF8("\xC3\x9C" "berdebug")},
        {frame->buttonRemoveFeed, "Remove"},      {frame->buttonNewFeed, "Add"},
        {frame->checkBoxNotify, "Notify on New Matches"},
        {frame->buttonRecall, "Recall"},          {frame->buttonShow, "Show"},
        {frame->buttonFetch, "oldFetch"}};
    for (const auto& [w, label] : labels) EXPECT_EQ(w->GetLabel(), label);

    for (wxStaticText* heading : {frame->WxStaticText5, frame->WxStaticText6, frame->WxStaticText7}) {
        const wxFont f = heading->GetFont();
        EXPECT_EQ(f.GetWeight(), wxFONTWEIGHT_BOLD);
        EXPECT_EQ(f.GetPointSize(), 8);
        EXPECT_FALSE(f.GetUnderlined());
    }
    // An ordinary label must not be bold, or the loop above would also pass with a bold default
    // font.
    EXPECT_NE(frame->WxStaticText1->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(frame->panelMain->GetBackgroundColour(), wxColour(239, 241, 250));

    // Without this flag a text control sends no wxEVT_TEXT_ENTER, so Enter can start a search from
    // these two fields but not from the email field.
    EXPECT_TRUE(frame->editFilter->HasFlag(wxTE_PROCESS_ENTER));
    EXPECT_TRUE(frame->editReject->HasFlag(wxTE_PROCESS_ENTER));
    EXPECT_FALSE(frame->editEmail->HasFlag(wxTE_PROCESS_ENTER));
    EXPECT_TRUE(frame->memoLog->IsMultiLine());
}

TEST_F(StartupTest, FirstStartWritesTheExampleFeedsAndQueuesTheFirstUpdate) {
    StartFrame();
    EXPECT_FALSE(frame->IsShown());
    EXPECT_FALSE(frame->articleWindow->IsShown());
    EXPECT_EQ(ReadFile("User/feeds.txt"), kExample);
    // Stops the test on a wrong count, since the lines below read items by index.
    ASSERT_EQ(frame->listBoxFeeds->GetCount(), 2u);
    EXPECT_EQ(frame->listBoxFeeds->GetString(0), "cond-mat");
    EXPECT_EQ(frame->listBoxFeeds->GetString(1), "prl");
    EXPECT_EQ(frame->feeds.GetCount(), 2);
    // A feed that was never fetched has a single space as its description, not an empty string.
    EXPECT_EQ(frame->feeds[0].description, " ");
    EXPECT_EQ(frame->archive.GetCount(), 0);
    EXPECT_EQ(frame->busy, 0);

    const wxString log = frame->memoLog->GetValue();
    // Find gives a position or wxNOT_FOUND, which is -1. The positions show the order of the
    // messages, but a missing example message would pass the comparison alone, so it has its own
    // check.
    const int example = log.Find("File 'User/feeds.txt' does not exist. Creating a simple example file...");
    const int welcome = log.Find("Welcome to Quillane!");
    EXPECT_NE(example, wxNOT_FOUND);
    EXPECT_GT(welcome, example);

    EXPECT_TRUE(frame->timerFetch->IsRunning());
    // The interval is in milliseconds: 3 hours * 60 * 60 * 1000 = 10800000. The timer repeats,
    // while the single-shot one is not started yet.
    EXPECT_EQ(frame->timerFetch->GetInterval(), 10800000);
    EXPECT_FALSE(frame->timerFetch->IsOneShot());
    EXPECT_EQ(frame->timerFetch->GetId(), 1022);
    EXPECT_FALSE(frame->timerFetchSingle->IsRunning());
    EXPECT_EQ(frame->timerFetchSingle->GetId(), 1044);

    // The first update waits in the queue until the event loop runs; it is
    // one button event with the Fetch button's id.
    EXPECT_EQ(updateRequests, 0);
    // Wait for the first request, then let the queue drain. Without the Settle a second request
    // still waiting would be missed by the count.
    EXPECT_TRUE(PumpUntil([&] { return updateRequests > 0; }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(updateRequests, 1);
}

TEST_F(StartupTest, TheFirstLogEntrySaysWhichFolderHoldsTheFilesAndPictures) {
    StartFrame();
    const wxString log = frame->memoLog->GetValue();
    const int folder = log.Find("Running in '" + wxGetCwd() + "', which holds the pictures");
    // Checked before the comparison below, which a result of -1 would pass.
    EXPECT_NE(folder, wxNOT_FOUND) << log;
    EXPECT_LT(folder, log.Find("File 'User/feeds.txt' does not exist."));
    EXPECT_LT(log.Find("-----"), log.Find("File 'User/feeds.txt'")) << "it is the first entry";
}

TEST_F(StartupTest, AnExistingFeedListIsNeverRewritten) {
    // An empty file still counts as existing and must not be replaced by the example. The second
    // input mixes a CRLF ending, a line without fields and a last line without a newline, all of
    // which a rewrite would be likely to tidy up.
    for (const std::string& bytes :
         {std::string(), std::string("http://127.0.0.1:9/a.xml|one\r\nbroken line\nhttp://127.0.0.1:9/b|two|")}) {
        WriteUserFile("feeds.txt", bytes);
        StartFrame();
        EXPECT_EQ(ReadFile("User/feeds.txt"), bytes);
        EXPECT_EQ(frame->memoLog->GetValue().Find("does not exist"), wxNOT_FOUND);
        QuitFrame();
        // Compared again after quitting, because the quit saves files too.
        EXPECT_EQ(ReadFile("User/feeds.txt"), bytes);
    }
}

TEST_F(StartupTest, FeedNamesFillTheListBoxInFileOrder) {
    WriteUserFile("feeds.txt", "http://127.0.0.1:9/a|alpha\nhttp://127.0.0.1:9/b|beta\nhttp://127.0.0.1:9/c|gamma\n");
    StartFrame();
    ASSERT_EQ(frame->listBoxFeeds->GetCount(), 3u);
    EXPECT_EQ(frame->listBoxFeeds->GetString(2), "gamma");
}

TEST_F(StartupTest, ArchiveIsLoadedAndTrimmedWhenTheSavedLimitIsOn) {
    std::string master;
    // 150 records against a limit of 100: the first 50 go, so record 50 becomes index 0.
    for (int i = 0; i < 150; ++i)
        master += "http://a/" + std::to_string(i) + "|(x) t|d|c|enabled\n";
    WriteUserFile("master.txt", master);
    // The fourth of the single-digit lines switches the limit on and the last line is the limit
    // itself.
    WriteUserFile("config.txt", "q\nr\nme@example.org\n1\n1\n1\n1\n100");
    StartFrame();
    EXPECT_TRUE(frame->checkBoxLimit->IsChecked());
    ASSERT_EQ(frame->archive.GetCount(), 100);
    EXPECT_EQ(frame->archive[0].link, "http://a/50");
}

TEST_F(StartupTest, AnArchiveLineCutShortBySaveIsDroppedLoggedAndWrittenAway) {
    // The second record stops inside its fields and has no newline. Its 18 bytes are 10 of
    // address, a '|', 5 of title, a '|' and the "d", the number the log has to name.
    WriteUserFile("master.txt", "http://a/1|(x) t|d|c|enabled\nhttp://a/2|(x) t|d");
    StartFrame();
    ASSERT_EQ(frame->archive.GetCount(), 1);
    EXPECT_TRUE(frame->memoLog->GetValue().Contains(
        wxT("Dropped an incomplete last line of 'User/master.txt' (18 bytes), left by an "
            "interrupted save.")));
    // The loaded archive no longer holds the partial record, so an ordinary save removes it from
    // the file and keeps the whole one.
    frame->SaveArchive();
    EXPECT_EQ(ReadFile("User/master.txt"), "http://a/1|(x) t|d|c|enabled\n");
}

TEST_F(StartupTest, ShowingTheConfigurationWindowMakesGtkWarnOfNothing) {
    StartFrame();
    // GTK writes its warnings to standard error; catch them in a file.
    fflush(stderr);
    // The redirect works on the descriptor, so it also catches what libraries write past this
    // file's own code. The copy keeps the old target open so that it can be put back.
    const int saved = dup(STDERR_FILENO);
    FILE* caught = tmpfile();
    ASSERT_NE(caught, nullptr);
    dup2(fileno(caught), STDERR_FILENO);
    frame->Show();
    // Time for the window to be laid out and drawn, as warnings may come only then.
    Pump(300);
    frame->Show(false);
    Pump(50);
    // Anything still buffered must reach the temporary file before the descriptor points back to
    // the old target.
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    // The duplicated descriptor shares its file offset with caught, so after the writes the
    // position is at the end.
    rewind(caught);
    // c is an int so that EOF stays distinct from a byte of value 0xFF.
    for (int c; (c = fgetc(caught)) != EOF;) text += static_cast<char>(c);
    fclose(caught);
    EXPECT_EQ(text.find("Gtk-"), std::string::npos) << text;
}

TEST_F(StartupTest, CloseBoxHidesSavesSettingsAndKeepsRunning) {
    StartFrame();
    frame->Show();
    Pump(100);
    // ChangeValue sends no event, so the new text can reach config.txt only if closing reads the
    // field itself.
    frame->editFilter->ChangeValue("graphene");
    frame->Close();
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(frame->IsShown());
    // A frame in this list has not been destroyed; closing only hid it.
    EXPECT_TRUE(wxTopLevelWindows.Find(frame));
    // rfind with position 0 can match only at the start, so this is a "begins with" test.
    EXPECT_EQ(ReadFile("User/config.txt").rfind("graphene\nupdated\n", 0), 0u);
}

TEST_F(StartupTest, QuitSavesSettingsBeforeTheArchiveAndEndsTheEventLoop) {
    WriteUserFile("master.txt", "http://a/1|(x) t|d|c|enabled\n");
    StartFrame();
    // Changes the archive in memory, so the "disabled" read back at the end proves that quitting
    // saved it.
    frame->archive.Disable("http://a/1");

    // Non-blocking, so the read loop below ends once the queue is empty instead of waiting for
    // more.
    const int fd = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(fd, 0);
    // Watching both events catches a file written in place as well as one written under another
    // name and renamed. The watch begins after the start, so only later writes are recorded.
    ASSERT_GE(inotify_add_watch(fd, "User", IN_CLOSE_WRITE | IN_MOVED_TO), 0);

    TestFrame* f = frame;
    bool loopEnded = false;
    // Queued now and run by the loop that OnRun starts, since Quit has to end a loop that is
    // really running.
    f->CallAfter([f] { f->Quit(); });
    // A guard in case Quit never ends the loop: fail rather than hang.
    wxTimer guardTimer;
    guardTimer.Bind(wxEVT_TIMER, [](wxTimerEvent&) { wxTheApp->ExitMainLoop(); });
    guardTimer.StartOnce(10000);
    wxTheApp->OnRun();
    // Only the address is looked up; f may be deleted by now and must not be dereferenced. If the
    // guard ended the loop, the frame is still listed and the result is false.
    loopEnded = !wxTopLevelWindows.Find(f);
    guardTimer.Stop();
    frame = nullptr;
    EXPECT_TRUE(loopEnded);

    std::vector<std::string> written;
    // One read can return several events, and the cast below needs the buffer aligned for them.
    alignas(inotify_event) char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) {
        for (char* p = buf; p < buf + n;) {
            auto* ev = reinterpret_cast<inotify_event*>(p);
            const std::string name = ev->len ? ev->name : "";
            // Repeated events for one file fold into one entry, so config, config, master gives
            // two names. Config, master, config would give three and fail.
            if ((name == "config.txt" || name == "master.txt") &&
                (written.empty() || written.back() != name))
                written.push_back(name);
            // Each event is a fixed header followed by len bytes of padded name, so the step
            // differs from event to event.
            p += sizeof(inotify_event) + ev->len;
        }
    }
    close(fd);
    EXPECT_EQ(written, (std::vector<std::string>{"config.txt", "master.txt"}));
    EXPECT_EQ(ReadFile("User/master.txt"), "http://a/1|(x) t|d|c|disabled\n");
    EXPECT_EQ(ReadFile("User/config.txt"),
              "quantum|magnet+spin\nupdated\nyou@example.org\n1\n1\n1\n0\n10000");
}

// Sets busy by hand instead of running a pass. Quit may then only hide the window and note the
// request; the missing config.txt shows that saving has not begun.
TEST_F(StartupTest, QuitDuringAPassIsDeferredUntilThePassLetsGo) {
    StartFrame();
    frame->Show();
    Pump(100);
    frame->busy = 1;  // as while a pass waits at a yield point
    frame->Quit();
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(wxTopLevelWindows.Find(frame));
    EXPECT_TRUE(frame->quitRequested);
    EXPECT_FALSE(frame->IsShown());
    EXPECT_FALSE(FileExists("User/config.txt"));
    // Ends the pretended pass before the fixture takes the frame down, because a quit is put off
    // while busy is set.
    frame->busy = 0;
}

}  // namespace
