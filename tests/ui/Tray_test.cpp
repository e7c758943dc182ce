// The tray icon: its first image, its state images and tooltips, clicks
// through a real notification area host, and its removal at quit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <wx/textctrl.h>

#include "FrameFixture.h"
#include "TestFrame.h"
#include "Autostart.h"
#include "VornTaskBarIcon.h"
#include "htmlFrame.h"

namespace {

using TrayTest = FrameFixture;

TEST_F(TrayTest, StartUpShowsTheRestingStateInTheNotificationArea) {
    // The title matches the default search "quantum|magnet+spin", so the icon with matches is
    // expected, not the empty one.
    WriteUserFile("master.txt", "http://a/1|(x) quantum dots|d|c|enabled\n");
    StartFrame();
    // The icon docks through the X server some time after the start, so the test has to wait for
    // it.
    EXPECT_TRUE(PumpUntil([] { return TrayIconCentres().size() == 1; }));
    EXPECT_FALSE(frame->noTray);
    // Without a StatusNotifier watcher on the bus, the XEmbed tray is used.
    EXPECT_NE(frame->memoLog->GetValue().Find("X11 notification area (XEmbed)"), wxNOT_FOUND);
    // trayImage points at one of the frame's own icons, so comparing addresses tells which state
    // is shown.
    EXPECT_TRUE(frame->trayImage == &frame->iconSome);
    // No page was looked at before: what the archive holds is old.
    EXPECT_EQ(frame->trayTooltip, "0 new of 1 matching article");
}

// Feeds the tray its inputs directly: failures, search expression and busy count. FilterAndShow
// then has to choose the image and the text from them.
TEST_F(TrayTest, StatusMapsEachStateToItsImageAndTooltip) {
    WriteUserFile("master.txt", "http://a/1|(x) quantum dots|d|c|enabled\n"
                                "http://a/2|(x) spin magnets|d|c|enabled\n");
    StartFrame();
    // Two more arrive after the start: new, the two before old.
    frame->archive.Append("http://a/3", "(x) quantum wells", "d", "c", "enabled");
    frame->archive.Append("http://a/4", "(x) spin waves", "d", "c", "enabled");
    struct Case {
        int busy;
        std::vector<std::pair<wxString, wxString>> failed;  // in the last pass
        const char* include;
        const wxIcon* icon;
        const char* tooltip;
    };
    // Of the four articles, dots and magnets are old, wells and waves new. So "quantum" finds dots
    // and wells, 1 new of 2, and "dots" alone gives 0 new of 1, in the singular. A failure takes
    // the image even when articles match, and with no match the tooltip names only the failures.
    const Case cases[] = {
        {0, {}, "quantum|spin", &frame->iconSome, "2 new of 4 matching articles"},
        {0, {}, "quantum", &frame->iconSome, "1 new of 2 matching articles"},
        {0, {}, "wells", &frame->iconSome, "1 new of 1 matching article"},
        {0, {}, "dots", &frame->iconSome, "0 new of 1 matching article"},
        {0, {}, "nothing", &frame->iconNone, "no matching articles"},
        {0,
         {{wxT("prl"), wxT("404 Not Found")}, {wxT("cond-mat"), wxT("the connection was refused")}},
         "quantum",
         &frame->iconError,
         "2 feeds failed: prl (404 Not Found), cond-mat (the connection was refused); 1 new of 2 "
         "matching articles"},
        {0, {{wxT("prl"), wxT("410 Gone")}}, "nothing", &frame->iconError, "1 feed failed: prl (410 Gone)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tooltip);
        frame->passFailures = c.failed;
        frame->editFilter->ChangeValue(c.include);
        frame->busy = c.busy;
        // Reads the expression from the field, so no Enter is needed. Showing the results again
        // does not make the new articles old: wells still counts as new in the third round.
        frame->FilterAndShow();
        EXPECT_TRUE(frame->trayImage == c.icon);
        EXPECT_EQ(frame->trayTooltip, c.tooltip);
    }
    // While a pass runs the progress image stays whatever the page does.
    frame->ShowTrayState(frame->iconUpdating, "update process started");
    frame->busy = 1;
    frame->FilterAndShow();
    EXPECT_TRUE(frame->trayImage == &frame->iconUpdating);
    // Ends the pretended pass and drops the made-up failures before the frame is taken down.
    frame->busy = 0;
    frame->passFailures.clear();
}

TEST_F(TrayTest, AFeedThatFailedBeforeARestartStillShows) {
    WriteUserFile("feeds.txt", "http://f/ok|fine\nhttp://f/bad|prl\nhttp://f/old|gone\n");
    // Lines are matched to feeds by address, and the tooltip takes the names from feeds.txt;
    // "gone" there is the third feed's name. The line for the first feed carries no error text, so
    // that feed is not counted.
    WriteUserFile("feedstate.txt",
                  "http://f/bad\t\t\t\t\t\t100\t200\t3\t\tthe server did not answer within 10 s\n"
                  "http://f/old\t\t\t\t\t\t100\t100\t1\tgone\t410 Gone\n"
                  "http://f/ok\t\"e\"\t\t\n");
    StartFrame();
    frame->FilterAndShow();
    EXPECT_TRUE(frame->trayImage == &frame->iconError);
    EXPECT_EQ(frame->trayTooltip,
              wxT("2 feeds failed: prl (the server did not answer within 10 s), gone (410 Gone)"));
}

TEST_F(TrayTest, ClickHandlersRefilterThenShowAndRaiseTheirWindow) {
    WriteUserFile("master.txt", "http://a/1|(x) quantum dots|d|c|enabled\n");
    StartFrame();
    // Set without an event, so the rows stay those of the old search until a click filters again.
    // The count then goes from 1 to 0 and back to 1, which proves a new search for each click.
    frame->editFilter->ChangeValue("nothing matches this");
    // The backend can be of another kind; only the XEmbed one has the icon object that the events
    // are sent to.
    auto* xembed = dynamic_cast<XEmbedTray*>(frame->TrayBackend());
    ASSERT_NE(xembed, nullptr);
    wxTaskBarIconEvent left(wxEVT_TASKBAR_LEFT_DOWN, xembed->icon);
    // ProcessEvent runs the handler before it returns, so the checks need no pumping.
    xembed->icon->ProcessEvent(left);
    EXPECT_TRUE(frame->articleWindow->IsShown());
    EXPECT_FALSE(frame->IsShown());
    EXPECT_EQ(frame->filtered.GetCount(), 0);  // refiltered with the new expression

    frame->editFilter->ChangeValue("quantum");
    wxTaskBarIconEvent right(wxEVT_TASKBAR_RIGHT_DOWN, xembed->icon);
    xembed->icon->ProcessEvent(right);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(frame->articleWindow->IsShown());  // neither handler hides the other window
    EXPECT_EQ(frame->filtered.GetCount(), 1);
}

TEST_F(TrayTest, EveryClickAndMenuChoiceReachesItsAction) {
    StartFrame();
    // Lets the update request queued by the start arrive first, or the first case would count it
    // as its own.
    Pump(50);
    struct Case {
        TrayRequest request;
        bool page;           // the article window is shown
        bool configuration;  // the configuration window is shown
        int updates;         // update requests queued
    };
    const Case cases[] = {
        {TrayRequest::Activate, true, false, 0},
        {TrayRequest::ShowArticles, true, false, 0},
        {TrayRequest::ContextMenu, false, true, 0},
        {TrayRequest::Configuration, false, true, 0},
        {TrayRequest::SecondaryActivate, false, false, 1},
        {TrayRequest::FetchNow, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.request));
        // Both windows are hidden before each request, so what is visible afterwards comes from
        // this request alone.
        frame->Show(false);
        frame->articleWindow->Show(false);
        const int before = updateRequests;
        frame->TrayRequested(c.request);
        // A fetch is only queued by the request, so the queue has to drain before the count is
        // read.
        ASSERT_TRUE(Settle());
        EXPECT_EQ(frame->articleWindow->IsShown(), c.page);
        EXPECT_EQ(frame->IsShown(), c.configuration);
        EXPECT_EQ(updateRequests - before, c.updates);
    }
    // Keeps the address for the lookup only. The fixture's pointer is cleared because the frame is
    // about to be destroyed.
    wxWindow* window = frame;
    frame->TrayRequested(TrayRequest::Quit);
    frame = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return !wxTopLevelWindows.Find(window); }));
}

TEST_F(TrayTest, StartAtLoginSwitchesTheAutostartEntryAndSaysSo) {
    // Points the autostart folder into the test's own directory, so the real login entries of the
    // user stay untouched.
    setenv("XDG_CONFIG_HOME", (workDir + "/config").c_str(), 1);
    StartFrame();
    frame->TrayRequested(TrayRequest::StartAtLogin);
    const std::string entry = ReadFile(workDir + "/config/autostart/quillane.desktop");
    // Path is the entry's working directory. The program finds User and Images relative to it, so
    // a start at login has to run there.
    EXPECT_NE(entry.find("Path=" + workDir + "\n"), std::string::npos) << entry;
    EXPECT_NE(frame->memoLog->GetValue().Find("will start at login"), wxNOT_FOUND);
    // The same request is a switch: with the entry in place it removes it.
    frame->TrayRequested(TrayRequest::StartAtLogin);
    EXPECT_FALSE(FileExists(workDir + "/config/autostart/quillane.desktop"));
    EXPECT_NE(frame->memoLog->GetValue().Find("will no longer start at login"), wxNOT_FOUND);

    // A failure reaches the log with the folder's name.
    std::filesystem::remove_all(workDir + "/config");
    // A plain file where a folder is needed makes the creation fail for every user, even root,
    // which permission bits would not.
    WriteFile(workDir + "/config", "a file where the folder should be");
    frame->TrayRequested(TrayRequest::StartAtLogin);
    EXPECT_NE(frame->memoLog->GetValue().Find("Could not create the folder '" + workDir),
              wxNOT_FOUND);
    // The variable belongs to the whole process and would otherwise carry over into later tests.
    unsetenv("XDG_CONFIG_HOME");
}

TEST_F(TrayTest, RealClicksOnTheIconOpenTheWindows) {
    StartFrame();
    ASSERT_TRUE(PumpUntil([] { return !TrayIconCentres().empty(); }));
    // Button 1 is the left and 3 the right. These clicks travel through the X server and the tray
    // host, unlike the events made by hand above.
    ASSERT_TRUE(ClickTrayIcon(1));
    EXPECT_TRUE(PumpUntil([&] { return frame->articleWindow->IsShown(); }));
    EXPECT_FALSE(frame->IsShown());
    ASSERT_TRUE(ClickTrayIcon(3));
    EXPECT_TRUE(PumpUntil([&] { return frame->IsShown(); }));
}

TEST_F(TrayTest, MissingPicturesAreReplacedByDrawnIcons) {
    // Removed before the start, when the pictures are loaded.
    std::remove("Images/some.gif");
    std::remove("Images/error.gif");
    StartFrame();
    EXPECT_TRUE(frame->iconSome.IsOk());
    EXPECT_TRUE(frame->iconError.IsOk());
    EXPECT_NE(frame->memoLog->GetValue().Find("Images/some.gif"), wxNOT_FOUND);
    // A picture that is present must not be reported along with the missing ones.
    EXPECT_EQ(frame->memoLog->GetValue().Find("Images/none.gif"), wxNOT_FOUND);
}

TEST_F(TrayTest, QuitTakesTheIconOutOfTheNotificationArea) {
    StartFrame();
    // Without first seeing the icon, the empty area at the end would also pass if it had never
    // docked.
    ASSERT_TRUE(PumpUntil([] { return TrayIconCentres().size() == 1; }));
    QuitFrame();
    EXPECT_TRUE(PumpUntil([] { return TrayIconCentres().empty(); }));
}

}  // namespace
