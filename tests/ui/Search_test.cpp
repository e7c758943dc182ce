// Searches that run on a thread of their own while the windows go on: the
// page's notice and the busy cursor, a newer search replacing one in flight,
// disables, undos and a pass's new articles while one runs, and quitting
// in the middle of one.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/checkbox.h>
#include <wx/cursor.h>
#include <wx/textctrl.h>

#include "FeedServer.h"
#include "FrameFixture.h"
#include "HtmlPage.h"
#include "TestFrame.h"
#include "ThreadNames.h"
#include "htmlFrame.h"
#include "ids.h"

namespace {

constexpr int kRecords = 50000;

// Record i: "alpha" in every hundredth title, "beta" fifty records on.
std::string Link(int i) { return "http://127.0.0.1/" + std::to_string(i); }

std::string TestArchive() {
    std::string bytes;
    for (int i = 0; i < kRecords; ++i) {
        const char* word = i % 100 == 0 ? "alpha" : i % 100 == 50 ? "beta" : "plain";
        bytes += Link(i) + "|(t) " + word + " " + std::to_string(i) + "|d|c|enabled\n";
    }
    return bytes;
}

// An include expression that takes seconds on the archive above: matching,
// then thousands of alternatives that match nothing, each looked for in
// every field of every record.
std::string Slow(const std::string& matching, int alternatives = 3000) {
    std::string expression = matching;
    for (int i = 0; i < alternatives; ++i) expression += "|zqx" + std::to_string(i);
    return expression;
}

// The links of records i in [0, kRecords) for which keep(i) holds, in order.
template <class Keep>
std::vector<std::string> Links(Keep keep) {
    std::vector<std::string> links;
    for (int i = 0; i < kRecords; ++i)
        if (keep(i)) links.push_back(Link(i));
    return links;
}

bool Alpha(int i) { return i % 100 == 0; }
bool Beta(int i) { return i % 100 == 50; }

// The threads of this process that run searches.
int SearchThreads() { return ThreadsNamed("search"); }

class Search : public FrameFixture {
protected:
    void Start(const std::string& feeds = "") {
        WriteUserFile("master.txt", TestArchive());
        WriteUserFile("feeds.txt", feeds);
        // Include "alpha", no reject, all three fields: found at once.
        WriteUserFile("config.txt", "alpha\n\nyou@example.org\n1\n1\n1\n0\n10000");
        StartFrame();
        frame->checkBoxDebug->SetValue(true);
        ASSERT_TRUE(Settle());
        ASSERT_FALSE(frame->filtered.Searching());
        ASSERT_EQ(Rows(), Links(Alpha));
    }

    // Types include into the "Search" field and presses Enter.
    void Enter(const std::string& include) {
        frame->editFilter->ChangeValue(wxString::FromUTF8(include));
        wxCommandEvent enter(wxEVT_TEXT_ENTER, ID_EDITFILTER);
        enter.SetEventObject(frame->editFilter);
        frame->editFilter->GetEventHandler()->ProcessEvent(enter);
    }

    bool Landed() {
        const bool landed = PumpUntil([this] { return !frame->filtered.Searching(); }, 60000);
        if (!landed) ADD_FAILURE() << "the search did not land";
        return landed;
    }

    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (int i = 0; i < frame->filtered.GetCount(); ++i)
            rows.emplace_back(frame->filtered[i].link);
        return rows;
    }

    wxString Header() { return PageText(frame->articleWindow->pageView).BeforeFirst(wxT('\n')); }
    bool BusyCursors() { return frame->GetCursor().IsOk() && frame->articleWindow->GetCursor().IsOk(); }
};

TEST_F(Search, ThePageSaysSoAndBothWindowsShowABusyCursorUntilTheResultLandsAtOnce) {
    Start();
    EXPECT_EQ(Header(), wxT("500 Filtered Articles (50000 Archived) [quit] [configure] [fetch] "
                            "[recall]"));
    EXPECT_FALSE(BusyCursors());
    const int pages = frame->pageChanges;
    const wxString tooltip = frame->trayTooltip;
    Enter(Slow("beta"));
    ASSERT_TRUE(frame->filtered.Searching());
    // Meanwhile the page and the tray show the last search's articles.
    EXPECT_EQ(Header(), wxT("500 Filtered Articles (50000 Archived) [quit] [configure] [fetch] "
                            "[recall] Searching\u2026"));
    EXPECT_EQ(Rows(), Links(Alpha));
    EXPECT_TRUE(BusyCursors());
    EXPECT_EQ(frame->trayTooltip, tooltip);
    EXPECT_EQ(frame->pageChanges, pages + 1);
    ASSERT_TRUE(Landed());
    EXPECT_EQ(Rows(), Links(Beta));
    EXPECT_EQ(Header(), wxT("500 Filtered Articles (50000 Archived) [quit] [configure] [fetch] "
                            "[recall]"));
    EXPECT_FALSE(BusyCursors());
    EXPECT_EQ(frame->trayTooltip, wxT("0 new of 500 matching articles"));
    EXPECT_EQ(frame->pageChanges, pages + 2);
}

TEST_F(Search, ANewerSearchReplacesOneStillRunningWhoseResultNeverShows) {
    Start();
    const int pages = frame->pageChanges;
    Enter(Slow("beta"));
    ASSERT_TRUE(frame->filtered.Searching());
    // Before the event loop could land the first; a shorter one.
    Enter(Slow("alpha|beta", 100));
    ASSERT_TRUE(frame->filtered.Searching());
    ASSERT_TRUE(Landed());
    EXPECT_EQ(Rows(), Links([](int i) { return Alpha(i) || Beta(i); }));
    // The notice, then the newer search's rows: no page in between.
    EXPECT_EQ(frame->pageChanges, pages + 2);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Rows(), Links([](int i) { return Alpha(i) || Beta(i); }));
    EXPECT_EQ(frame->pageChanges, pages + 2);
}

TEST_F(Search, DisablesAndUndosDuringASearchHoldOnThePageItLands) {
    Start();
    Enter(Slow("alpha|beta"));
    ASSERT_TRUE(frame->filtered.Searching());
    // On the page (alpha 0), not on it yet (beta 50), disabled and undone
    // (beta 150): the clicks land on the rows shown meanwhile.
    EXPECT_FALSE(frame->DisableArticle(Link(0)));
    frame->DisableArticle(Link(50));
    frame->DisableArticle(Link(150));
    frame->UndoDisable();
    EXPECT_EQ(Rows(), Links([](int i) { return Alpha(i) && i != 0; }));
    ASSERT_TRUE(frame->filtered.Searching());
    ASSERT_TRUE(Landed());
    EXPECT_EQ(Rows(), Links([](int i) { return (Alpha(i) || Beta(i)) && i != 0 && i != 50; }));
    EXPECT_EQ(frame->archive[50].state, "disabled");
    EXPECT_EQ(frame->archive[150].state, "enabled");
}

TEST_F(Search, QuitDuringASearchQuitsWithoutWaitingForItAndLeavesNoThread) {
    Start();
    ASSERT_EQ(SearchThreads(), 0);
    // Seconds of search.
    Enter(Slow("beta", 6000));
    ASSERT_TRUE(PumpUntil([] { return SearchThreads() > 0; }));
    frame->Quit();
    // The threads went with Quit, before the windows are deleted: the
    // system only needs a moment to take them off its list (a loaded
    // machine, longer).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (SearchThreads() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(SearchThreads(), 0);
    QuitFrame();
}

class SearchDuringAPass : public Search {
protected:
    static void SetUpTestSuite() {
        root = MakeTempDir();
        WriteBytes(root + "/new.xml",
                   "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>T</title>"
                   "<item><title>beta new</title><link>https://example.org/n1</link></item>"
                   "<item><title>plain new</title><link>https://example.org/n2</link></item>"
                   "<item><title>Beta newer</title><link>https://example.org/n3</link></item>"
                   "</channel></rss>\n");
        server = std::make_unique<FeedServer>(root);
    }
    static void TearDownTestSuite() {
        server.reset();
        RemoveTree(root);
    }
    static std::string root;
    static std::unique_ptr<FeedServer> server;
};

std::string SearchDuringAPass::root;
std::unique_ptr<FeedServer> SearchDuringAPass::server;

TEST_F(SearchDuringAPass, ThePassesNewArticlesAreOnThePageTheSearchLands) {
    ASSERT_TRUE(server->Ok());
    Start(server->Url("file/new.xml") + "|f\n");
    // Seconds of search, to outlast a pass of one small local feed.
    Enter(Slow("beta", 6000));
    ASSERT_TRUE(frame->filtered.Searching());
    allowUpdates = true;
    frame->Fetch();
    ASSERT_TRUE(PumpUntil([this] {
        return frame->memoLog->GetValue().Contains(wxT("Update complete with no problems!")) &&
               frame->busy == 0;
    }, 60000));
    ASSERT_EQ(frame->archive.GetCount(), kRecords + 3);
    // What this test is about: the pass ended before the search.
    ASSERT_TRUE(frame->filtered.Searching());
    ASSERT_TRUE(Landed());
    std::vector<std::string> expected = Links(Beta);
    expected.push_back("https://example.org/n1");
    expected.push_back("https://example.org/n3");
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(frame->trayTooltip, wxT("2 new of 502 matching articles"));
}

}  // namespace
