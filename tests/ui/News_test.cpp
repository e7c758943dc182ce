// What is new since the page was last looked at, with the real frame and
// passes from a feed server on 127.0.0.1: the marked rows and the "New since"
// line, when the marks go, the boundary across a restart and from a damaged
// file, passes while the page is open, undo and recall, and which passes
// tell of new matches, with the switch that turns that off.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/arrstr.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include "FeedServer.h"
#include "FrameFixture.h"
#include "HtmlPage.h"
#include "TestFrame.h"
#include "htmlFrame.h"

namespace {

namespace fs = std::filesystem;

// Tuesday 12 March 2024: the last look at 08:12, the test's now at 10:00 (UTC).
constexpr int64_t kLook = 1710231120;
constexpr int64_t kNow = 1710237600;
const std::string kOld = "http://old/1|(old) Quantum old one|d|c|enabled\n"
                         "http://old/2|(old) Quantum old two|d|c|enabled\n";

std::string Item(const std::string& link, const std::string& title) {
    return "<item><title>" + title + "</title><link>" + link + "</link></item>";
}

std::string Feed(const std::string& items) {
    return "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>T</title>" + items +
           "</channel></rss>\n";
}

// Records what the frame tells, in place of the desktop's service.
class RecordingNotifier : public Notifier {
public:
    struct Told {
        int count;
        std::vector<std::string> titles;
        bool operator==(const Told& o) const { return count == o.count && titles == o.titles; }
    };
    explicit RecordingNotifier(std::vector<Told>& into) : told(into) {}
    void TellNewMatches(int count, const std::vector<std::string>& titles) override {
        told.push_back({count, titles});
    }
    wxString Absence() const override { return wxString(); }

private:
    std::vector<Told>& told;
};

std::ostream& operator<<(std::ostream& out, const RecordingNotifier::Told& t) {
    out << t.count << ":";
    for (const std::string& title : t.titles) out << " [" << title << "]";
    return out;
}

class News : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        const char* zone = std::getenv("TZ");
        hadZone = zone != nullptr;
        if (zone) savedZone = zone;
        setenv("TZ", "UTC0", 1);
        tzset();
        served = MakeTempDir();
        Serve("");
        server = std::make_unique<FeedServer>(served);
        ASSERT_TRUE(server->Ok());
    }
    void TearDown() override {
        FrameFixture::TearDown();
        server.reset();
        RemoveTree(served);
        if (hadZone) setenv("TZ", savedZone.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

    void Serve(const std::string& items) { WriteBytes(served + "/a.xml", Feed(items)); }

    // Starts the frame on the served feed, with the test's clock and a
    // recorder for what it tells, and lets the start-up pass run.
    void Start() {
        WriteUserFile("feeds.txt", server->Url("file/a.xml") + "|a\n");
        allowUpdates = true;
        const long before = Requests();
        StartFrame();
        frame->clock = [] { return kNow; };
        frame->notifier = std::make_unique<RecordingNotifier>(told);
        paints = 0;
        frame->articleWindow->pageView->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
            ++paints;
            event.Skip();
        });
        ASSERT_TRUE(PassEnded(before));
    }
    // Two old rows, last looked at on Tuesday at 08:12; the start-up pass
    // brings the items.
    void StartAfterTheLastLook(const std::string& items) {
        WriteUserFile("master.txt", kOld);
        WriteUserFile("lastlook.txt", std::to_string(kLook) + "\nhttp://old/2\n");
        Serve(items);
        Start();
    }
    void Restart() {
        QuitFrame();
        Start();
    }

    long Requests() const { return server->Stats("/file/a.xml").requests; }
    // The server answered the pass, which then ended.
    bool PassEnded(long before) {
        return PumpUntil([&] { return Requests() > before && frame->busy == 0; }, 30000);
    }
    void Pass() {
        const long before = Requests();
        frame->Fetch();
        ASSERT_TRUE(PassEnded(before));
    }

    // Shows the page as the tray does and waits until it is drawn.
    void LookAtThePage() {
        const int before = paints;
        frame->ShowArticles();
        ASSERT_TRUE(PumpUntil([&] { return paints > before; }));
    }
    void CloseThePage() { frame->articleWindow->Close(); }

    wxString Text() { return PageText(frame->articleWindow->pageView); }
    // The lines of the page under the header, without the empty ones.
    std::vector<wxString> Rows() {
        std::vector<wxString> rows;
        const wxArrayString lines = wxSplit(Text(), wxT('\n'), wxT('\0'));
        for (size_t i = 1; i < lines.size(); ++i)
            if (!lines[i].empty()) rows.push_back(lines[i]);
        return rows;
    }

    std::string served;
    std::unique_ptr<FeedServer> server;
    std::vector<RecordingNotifier::Told> told;
    int paints = 0;
    std::string savedZone;
    bool hadZone = false;
};

const std::string kNews = Item("https://n/1", "Quantum n1") + Item("https://n/2", "Quantum n2");
// The page's rows once kNews arrived after the last look.
const std::vector<wxString> kMarkedNews = {
    L"\u25B8 (old) Quantum old one [more] [email]", L"\u25B8 (old) Quantum old two [more] [email]",
    L"New since Tue 08:12", L"\u25B8 NEW (a) Quantum n1 [more] [email]",
    L"\u25B8 NEW (a) Quantum n2 [more] [email]"};

TEST_F(News, RowsThatArrivedAreMarkedUntilThePageIsClosedAfterItWasSeen) {
    StartAfterTheLastLook(kNews);
    EXPECT_EQ(Rows(), kMarkedNews);
    EXPECT_EQ(frame->trayTooltip, wxT("2 new of 4 matching articles"));

    LookAtThePage();
    EXPECT_EQ(frame->trayTooltip, wxT("2 new of 4 matching articles")) << "seen, not yet put away";
    CloseThePage();
    EXPECT_FALSE(frame->articleWindow->IsShown());
    EXPECT_EQ(Text().Find(wxT("NEW")), wxNOT_FOUND) << Text();
    EXPECT_EQ(Text().Find(wxT("New since")), wxNOT_FOUND) << Text();
    EXPECT_EQ(frame->trayTooltip, wxT("0 new of 4 matching articles"));
    EXPECT_EQ(ReadFile("User/lastlook.txt"), std::to_string(kNow) + "\nhttps://n/2\n");
}

TEST_F(News, TheSelectionOutlinesTheFirstNewRowNotTheLineAboveIt) {
    StartAfterTheLastLook(kNews);
    LookAtThePage();
    PageView* page = frame->articleWindow->pageView;
    // Down selects the first row in view, then the next: the third row is
    // the first new one, under its "New since" line.
    for (int i = 0; i < 3; ++i) {
        wxKeyEvent down(wxEVT_KEY_DOWN);
        down.m_keyCode = WXK_DOWN;
        page->GetEventHandler()->ProcessEvent(down);
    }
    ASSERT_EQ(page->GetSelection(), 3);
    const int before = paints;
    page->Refresh();
    ASSERT_TRUE(PumpUntil([&] { return paints > before; }));
    const wxRect item = page->GetItemRect(3);
    const wxImage shot = ScreenPixels(wxRect(page->ClientToScreen(item.GetTopLeft()), item.GetSize()));
    // The outline is drawn, round the row alone: the item's top lines,
    // where the "New since" line stands, have none of its colour.
    EXPECT_GT(PixelsNear(shot, 0x35, 0x84, 0xE4), item.width);
    EXPECT_EQ(PixelsNear(shot.GetSubImage(wxRect(0, 0, item.width, 4)), 0x35, 0x84, 0xE4), 0);
}

TEST_F(News, APageClosedBeforeItWasDrawnKeepsItsMarks) {
    StartAfterTheLastLook(kNews);
    frame->ShowArticles();
    CloseThePage();  // before the event loop could draw it
    ASSERT_TRUE(Settle());
    EXPECT_EQ(frame->trayTooltip, wxT("2 new of 4 matching articles"));
    EXPECT_NE(Text().Find(wxT("NEW (a) Quantum n1")), wxNOT_FOUND) << Text();
    EXPECT_EQ(ReadFile("User/lastlook.txt"), std::to_string(kLook) + "\nhttp://old/2\n");
}

TEST_F(News, APageTheProgramShowedAndPutAwayUntouchedKeepsItsMarks) {
    StartAfterTheLastLook(kNews);
    // No notification area yet (a panel that comes just after the program):
    // both windows are shown, and the page is drawn.
    const int before = paints;
    frame->ShowWindowsWithoutTray();
    ASSERT_TRUE(PumpUntil([&] { return paints > before; }));
    // The panel comes: the untouched windows go away again.
    frame->TrayHostChanged();
    EXPECT_FALSE(frame->articleWindow->IsShown());
    EXPECT_EQ(frame->trayTooltip, wxT("2 new of 4 matching articles"));
    EXPECT_EQ(Rows(), kMarkedNews);
    EXPECT_EQ(ReadFile("User/lastlook.txt"), std::to_string(kLook) + "\nhttp://old/2\n");
    QuitFrame();
    EXPECT_EQ(ReadFile("User/lastlook.txt"), std::to_string(kLook) + "\nhttp://old/2\n");
}

TEST_F(News, APassWhileThePageIsOpenAddsMarkedRowsThatCountAsSeenOnceDrawn) {
    StartAfterTheLastLook(Item("https://n/1", "Quantum n1"));
    LookAtThePage();
    Serve(kNews);
    const int before = paints;
    Pass();
    EXPECT_EQ(Rows(), kMarkedNews);
    EXPECT_EQ(frame->trayTooltip, wxT("2 new of 4 matching articles"));
    ASSERT_TRUE(PumpUntil([&] { return paints > before; })) << "the open page shows the pass";

    // One more arrives and the page is put away before it is drawn again:
    // that one stays new, the rest are old.
    frame->archive.Append("https://n/3", "(a) Quantum n3", "d", "c", "enabled");
    frame->FilterAndShow();
    CloseThePage();
    EXPECT_EQ(frame->trayTooltip, wxT("1 new of 5 matching articles"));
    EXPECT_EQ(Rows().back(), wxT("\u25B8 NEW (a) Quantum n3 [more] [email]"));
    EXPECT_EQ(Rows().at(4), wxT("New since Tue 10:00"));
    EXPECT_EQ(ReadFile("User/lastlook.txt"), std::to_string(kNow) + "\nhttps://n/2\n");
}

TEST_F(News, AnArticleMergedButNotYetOnTheDrawnPageStaysNew) {
    StartAfterTheLastLook(Item("https://n/1", "Quantum n1"));
    LookAtThePage();
    // A pass merges a feed's item; the page gets it only when the pass ends.
    // Meanwhile a row is disabled, and the page drawn without the new item.
    frame->archive.Append("https://n/2", "(a) Quantum n2", "d", "c", "enabled");
    const int before = paints;
    frame->DisableArticle("http://old/1");
    ASSERT_TRUE(PumpUntil([&] { return paints > before; }));
    CloseThePage();
    frame->FilterAndShow();
    EXPECT_EQ(frame->trayTooltip, wxT("1 new of 3 matching articles"));
    EXPECT_EQ(Rows().back(), wxT("\u25B8 NEW (a) Quantum n2 [more] [email]"));
}

TEST_F(News, TheBoundaryOutlivesARestartAndQuittingCountsAsPuttingThePageAway) {
    StartAfterTheLastLook(kNews);
    Restart();  // the page was never seen
    EXPECT_EQ(frame->trayTooltip, wxT("2 new of 4 matching articles"));
    EXPECT_NE(Text().Find(wxT("New since Tue 08:12")), wxNOT_FOUND) << Text();

    LookAtThePage();
    Restart();  // quitting with the page open after it was seen
    EXPECT_EQ(frame->trayTooltip, wxT("0 new of 4 matching articles"));
    EXPECT_EQ(ReadFile("User/lastlook.txt"), std::to_string(kNow) + "\nhttps://n/2\n");

    Serve(kNews + Item("https://n/3", "Quantum n3"));
    Pass();
    EXPECT_EQ(frame->trayTooltip, wxT("1 new of 5 matching articles"));
    EXPECT_EQ(Rows().at(4), wxT("New since Tue 10:00"));
    EXPECT_EQ(Rows().at(5), wxT("\u25B8 NEW (a) Quantum n3 [more] [email]"));
}

TEST_F(News, AMissingDamagedOrStaleFileMeansEverythingIsOldWithoutAWord) {
    struct Case {
        const char* name;
        const char* bytes;  // nullptr: none; "/": a folder in its place
    };
    const Case cases[] = {
        {"missing", nullptr},
        {"empty", ""},
        {"garbage", "\x01\x02 not a time\nhttp://old/2\n"},
        {"torn", "17102"},
        {"naming an article the archive lost", "1710231120\nhttp://trimmed/9\n"},
        {"a folder", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(workDir + "/User");
        WriteUserFile("master.txt", kOld);
        if (c.bytes && std::string(c.bytes) == "/") fs::create_directory(workDir + "/User/lastlook.txt");
        else if (c.bytes) WriteUserFile("lastlook.txt", c.bytes);
        Start();
        EXPECT_EQ(frame->trayTooltip, wxT("0 new of 2 matching articles"));
        EXPECT_EQ(Text().Find(wxT("NEW")), wxNOT_FOUND) << Text();
        EXPECT_EQ(frame->memoLog->GetValue().Find(wxT("lastlook")), wxNOT_FOUND);
        // What arrives from now on is new.
        Serve(Item("https://n/1", "Quantum n1"));
        Pass();
        EXPECT_EQ(frame->trayTooltip, wxT("1 new of 3 matching articles"));
        Serve("");
        QuitFrame();
    }
}

TEST_F(News, UndoAndRecallBringNoArticleBackAsNew) {
    StartAfterTheLastLook(Item("https://n/1", "Quantum n1"));
    frame->DisableArticle("http://old/1");
    frame->UndoDisable();
    frame->DisableArticle("http://old/2");
    frame->DisableArticle("https://n/1");
    frame->Recall();
    EXPECT_EQ(Rows(), (std::vector<wxString>{
                          L"\u25B8 (old) Quantum old one [more] [email]",
                          L"\u25B8 (old) Quantum old two [more] [email]",
                          "New since Tue 08:12",
                          L"\u25B8 NEW (a) Quantum n1 [more] [email]",
                      }));
    EXPECT_EQ(frame->trayTooltip, wxT("1 new of 3 matching articles"));
    EXPECT_EQ(told.size(), 1u) << "the start-up pass told of n1, undo and recall of nothing";
}

TEST_F(News, OnlyAPassThatBringsANewMatchingArticleTellsOfIt) {
    StartAfterTheLastLook("");
    // The feed's title holds markup and an entity that the page shows as text.
    const std::string hostile =
        "&lt;b&gt;x&lt;/b&gt; &amp;amp; &lt;a href='http://127.0.0.1/evil'&gt; quantum";
    std::string items = Item("https://n/1", "Quantum n1") + Item("https://n/h", hostile);
    const auto pass = [&](const std::string& more) {
        items += more;
        Serve(items);
        Pass();
    };
    using Told = RecordingNotifier::Told;
    pass("");
    EXPECT_EQ(told, (std::vector<Told>{
                        {2, {"(a) Quantum n1", "(a) x & <a href='http://127.0.0.1/evil'> quantum"}}}));
    pass(Item("https://n/b", "Boring b1"));  // matches nothing
    pass(Item("https://n/r", "Quantum updated"));  // rejected
    pass("");  // nothing new
    frame->DisableArticle("http://old/1");
    frame->Recall();
    pass("");
    EXPECT_EQ(told.size(), 1u);
    pass(Item("https://n/3", "Quantum n3") + Item("https://n/4", "Quantum n4"));
    ASSERT_EQ(told.size(), 2u);
    // Every new row counts, as the tray counts them: the first three are named.
    EXPECT_EQ(told[1], (Told{4,
                             {"(a) Quantum n1", "(a) x & <a href='http://127.0.0.1/evil'> quantum",
                              "(a) Quantum n3"}}));
    EXPECT_EQ(frame->trayTooltip, wxT("4 new of 6 matching articles"));

    // Seen and put away, the next pass tells only of what came since.
    LookAtThePage();
    CloseThePage();
    pass(Item("https://n/5", "Quantum n5"));
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[2], (Told{1, {"(a) Quantum n5"}}));
}

TEST_F(News, TheSwitchTurnsTheNotificationOffAcrossARestartFromTheMenuOrTheCheckBox) {
    WriteUserFile("master.txt", kOld);
    Start();
    EXPECT_TRUE(frame->checkBoxNotify->IsChecked());
    EXPECT_TRUE(frame->NotifiesOnNewMatches());
    frame->TrayRequested(TrayRequest::NotifyOnNewMatches);
    EXPECT_FALSE(frame->checkBoxNotify->IsChecked());
    EXPECT_EQ(ReadFile("User/notify.txt"), "off\n");
    Serve(Item("https://n/1", "Quantum n1"));
    Pass();
    EXPECT_EQ(frame->trayTooltip, wxT("1 new of 3 matching articles"));
    EXPECT_TRUE(told.empty());

    Restart();
    EXPECT_FALSE(frame->checkBoxNotify->IsChecked());
    EXPECT_FALSE(frame->NotifiesOnNewMatches());
    Serve(Item("https://n/1", "Quantum n1") + Item("https://n/2", "Quantum n2"));
    Pass();
    EXPECT_TRUE(told.empty());

    // The configuration window's check box is the same switch.
    frame->checkBoxNotify->SetValue(true);
    wxCommandEvent click(wxEVT_CHECKBOX, frame->checkBoxNotify->GetId());
    click.SetEventObject(frame->checkBoxNotify);
    click.SetInt(1);
    frame->checkBoxNotify->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(ReadFile("User/notify.txt"), "on\n");
    EXPECT_TRUE(frame->NotifiesOnNewMatches());
    Serve(Item("https://n/1", "Quantum n1") + Item("https://n/2", "Quantum n2") +
          Item("https://n/3", "Quantum n3"));
    Pass();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].count, 3);

    // A switch that cannot be kept says why.
    fs::remove(workDir + "/User/notify.txt");
    fs::create_directory(workDir + "/User/notify.txt");
    frame->TrayRequested(TrayRequest::NotifyOnNewMatches);
    EXPECT_NE(frame->memoLog->GetValue().Find(wxT("User/notify.txt")), wxNOT_FOUND);
}

TEST_F(News, WithoutANotificationServiceTheLogSaysSoOnceAndPassesSayNothing) {
    // The window tests run without a session bus: the real notifier finds
    // no service.
    WriteUserFile("feeds.txt", server->Url("file/a.xml") + "|a\n");
    WriteUserFile("master.txt", kOld);
    Serve(kNews);
    allowUpdates = true;
    long before = Requests();
    StartFrame();
    ASSERT_TRUE(PassEnded(before));
    Serve(kNews + Item("https://n/3", "Quantum n3"));
    before = Requests();
    frame->Fetch();
    ASSERT_TRUE(PassEnded(before));
    EXPECT_EQ(frame->trayTooltip, wxT("3 new of 5 matching articles"));
    const wxString log = frame->memoLog->GetValue();
    const wxString line = wxT("No notification service is on the session bus: new matching articles "
                              "are told only by the tray icon. A service that starts later is used.");
    EXPECT_NE(log.Find(line), wxNOT_FOUND) << log;
    // Said once, and nothing else about notifications (the tray's line
    // names the notification area).
    const auto count = [&log](const wxString& piece) {
        int n = 0;
        for (size_t at = log.find(piece); at != wxString::npos; at = log.find(piece, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(wxT("otification")) - count(wxT("notification area")), 1) << log;
}

}  // namespace
