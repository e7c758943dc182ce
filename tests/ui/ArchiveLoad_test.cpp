// The archive loads on a thread of its own while the windows and the icon
// are up: what the icon and the page say meanwhile, an update pass started
// during the load (its downloads at once, its merges after the load, in the
// feed list's order), what is safe meanwhile, quitting during the load, and a
// load that fails.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "FakePrompts.h"
#include "FeedServer.h"
#include "FrameFixture.h"
#include "HtmlPage.h"
#include "SlowFifoWriter.h"
#include "TestFrame.h"
#include "htmlFrame.h"
#include "ids.h"
#include "standalones.h"

namespace fs = std::filesystem;

namespace {

const wxString kLoadingNotice = wxT("Loading the archive\u2026");

// About 256 MB of records of about 1 KB each, as real articles are: a load
// of many slices, which takes a while.
std::string LargeArchive() {
    const std::string description(1000, 'd');
    std::string block;
    for (int i = 0; i < 1000; ++i)
        block += "http://127.0.0.1/" + std::to_string(i) + "|quantum " + std::to_string(i) + "|" +
                 description + "|c|enabled\n";
    std::string bytes;
    while (bytes.size() < (size_t{256} << 20)) bytes += block;
    return bytes;
}

std::string Feed(const std::vector<std::pair<std::string, std::string>>& items) {
    std::string xml = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>T</title>";
    for (const auto& [link, title] : items)
        xml += "<item><title>" + title + "</title><link>" + link + "</link></item>";
    return xml + "</channel></rss>\n";
}

// Whether the file at path starts with the bytes of the file at prefix.
bool StartsWithFile(const std::string& path, const std::string& prefix) {
    std::ifstream a(path, std::ios::binary), b(prefix, std::ios::binary);
    std::vector<char> x(1 << 20), y(1 << 20);
    while (b.read(y.data(), static_cast<std::streamsize>(y.size())) || b.gcount() > 0) {
        const std::streamsize n = b.gcount();
        if (!a.read(x.data(), n) || !std::equal(x.begin(), x.begin() + n, y.begin())) return false;
    }
    return true;
}

class ArchiveLoading : public FrameFixture {
protected:
    static void SetUpTestSuite() {
        served = MakeTempDir();
        large = served + "/large.txt";
        WriteBytes(large, LargeArchive());
        // One item of a is in the archive already.
        WriteBytes(served + "/a.xml", Feed({{"http://127.0.0.1/5", "quantum 5"},
                                            {"http://127.0.0.1/new/a1", "Quantum a1"},
                                            {"http://127.0.0.1/new/a2", "Boring a2"}}));
        WriteBytes(served + "/b.xml", Feed({{"http://127.0.0.1/new/b1", "Quantum b1"}}));
        server = std::make_unique<FeedServer>(served);
    }
    static void TearDownTestSuite() {
        server.reset();
        RemoveTree(served);
    }
    void SetUp() override {
        FrameFixture::SetUp();
        ASSERT_TRUE(server->Ok());
    }

    // The large archive as "User/master.txt", without copying its bytes: for
    // tests in which nothing may write it.
    void UseLargeArchive() {
        fs::create_directories("User");
        fs::create_hard_link(large, "User/master.txt");
    }
    wxString LogText() const { return frame->memoLog->GetValue(); }
    wxString PageShown() { return PageText(frame->articleWindow->pageView); }
    bool Loaded() { return PumpUntil([&] { return !frame->archiveLoad; }, 60000); }

    static std::string served;
    static std::string large;
    static std::unique_ptr<FeedServer> server;
};

std::string ArchiveLoading::served;
std::string ArchiveLoading::large;
std::unique_ptr<FeedServer> ArchiveLoading::server;

TEST_F(ArchiveLoading, TheIconAndThePageSayItLoadsUntilTheArticlesAreThere) {
    WriteUserFile("master.txt", SimpleArchive(3));
    StartFrameLoading();
    // The constructor has shown both; the load's end reaches the frame only
    // through its event loop.
    EXPECT_EQ(frame->trayImage, &frame->iconUpdating);
    EXPECT_TRUE(frame->trayTooltip.StartsWith(wxT("Loading "))) << frame->trayTooltip;
    EXPECT_NE(PageShown().Find(kLoadingNotice), wxNOT_FOUND) << PageShown();
    EXPECT_EQ(frame->archive.GetCount(), 0);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(frame->archive.GetCount(), 3);
    EXPECT_EQ(frame->filtered.GetCount(), 3);
    EXPECT_EQ(frame->trayImage, &frame->iconSome);
    EXPECT_EQ(frame->trayTooltip, wxT("0 new of 3 matching articles"));
    EXPECT_EQ(PageShown().Find(wxT("Loading")), wxNOT_FOUND) << PageShown();
}

TEST_F(ArchiveLoading, TheTooltipTellsHowManyArticlesAndHowFar) {
    struct Case {
        ArchiveLoad::Progress progress;  // bytes read, file size, records
        const wchar_t* tooltip;
    };
    const Case cases[] = {
        {{0, 0, 0}, L"Loading the archive\u2026"},
        {{0, 1200000000, 0}, L"Loading the archive\u2026"},
        // A pipe has no size to measure against.
        {{4096, 0, 30}, L"Loading the archive\u2026"},
        {{600000000, 1200000000, 500000}, L"Loading about 1,000,000 articles\u2026 50%"},
        // The first slice's lines, to two figures.
        {{8388608, 1234567890, 7013}, L"Loading about 1,000,000 articles\u2026 0%"},
        {{300, 1000, 12}, L"Loading about 40 articles\u2026 30%"},
        {{1000, 3000, 1234}, L"Loading about 3,700 articles\u2026 33%"},
        {{1000, 1000, 37}, L"Loading 37 articles\u2026 100%"},
        {{123456789, 123456789, 1234567}, L"Loading 1,234,567 articles\u2026 100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wxString(c.tooltip));
        EXPECT_EQ(TestFrame::LoadingTooltip(c.progress), wxString(c.tooltip));
    }
}

TEST_F(ArchiveLoading, TheTooltipFollowsTheLoadWhileTheIconShowsTheUpdatingPicture) {
    UseLargeArchive();
    StartFrameLoading();
    ASSERT_TRUE(frame->archiveLoad);
    EXPECT_TRUE(frame->loadingTimer.IsRunning());
    // Once the load has read its first slice, the timer's next tick shows how far it got.
    while (frame->archiveLoad->Now().records == 0 && !frame->archiveLoad->Wait(0)) {
    }
    wxTimerEvent tick(frame->loadingTimer);
    frame->GetEventHandler()->ProcessEvent(tick);
    EXPECT_EQ(frame->trayImage, &frame->iconUpdating);
    const wxString tooltip = frame->trayTooltip;
    long percent = -1;
    EXPECT_TRUE(tooltip.StartsWith(wxT("Loading about ")) && tooltip.Contains(wxT(" articles\u2026 ")))
        << tooltip;
    EXPECT_TRUE(tooltip.AfterLast(' ').BeforeLast('%').ToLong(&percent)) << tooltip;
    EXPECT_GE(percent, 0);
    EXPECT_LT(percent, 100);
    ASSERT_TRUE(Loaded());
    EXPECT_FALSE(frame->loadingTimer.IsRunning());
    // A large archive's first search runs on its own thread: until it lands
    // there is nothing to count, and the icon says so.
    ASSERT_TRUE(frame->filtered.Searching());
    EXPECT_EQ(frame->trayImage, &frame->iconUpdating);
    EXPECT_EQ(frame->trayTooltip,
              wxT("Searching ") + ToWx(GroupedNumber(static_cast<uint64_t>(frame->archive.GetCount()))) +
                  wxT(" articles\u2026"));
    ASSERT_TRUE(PumpUntil([&] { return !frame->filtered.Searching(); }, 60000));
    EXPECT_EQ(frame->trayImage, &frame->iconSome);
    EXPECT_TRUE(frame->trayTooltip.EndsWith(wxT(" matching articles"))) << frame->trayTooltip;
}

TEST_F(ArchiveLoading, APassDuringTheLoadDownloadsAtOnceAndMergesAfterItInListOrder) {
    fs::create_directories("User");
    fs::copy_file(large, "User/master.txt");  // appended to below
    const uintmax_t size = fs::file_size(large);
    WriteUserFile("feeds.txt", server->Url("file/a.xml") + "|A\n" + server->Url("file/b.xml") + "|B\n");
    const long askedA = server->Stats("/file/a.xml").requests;
    const long askedB = server->Stats("/file/b.xml").requests;
    allowUpdates = true;
    StartFrameLoading();
    frame->checkBoxDebug->SetValue(true);
    ASSERT_TRUE(PumpUntil([&] { return !frame->archiveLoad && frame->busy == 0; }, 60000));
    const wxString log = LogText();
    // Both downloads were asked for while the archive loaded; the first
    // feed's merge waited for it.
    EXPECT_NE(log.Find(wxT("Waiting for the archive to load before merging...")), wxNOT_FOUND) << log;
    EXPECT_NE(log.Find(wxT("Update complete with no problems!")), wxNOT_FOUND) << log;
    size_t records = 0;
    {
        std::ifstream in(large, std::ios::binary);
        std::vector<char> chunk(1 << 20);
        while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0)
            records += static_cast<size_t>(std::count(chunk.begin(), chunk.begin() + in.gcount(), '\n'));
    }
    ASSERT_EQ(static_cast<size_t>(frame->archive.GetCount()), records + 3);
    EXPECT_EQ(frame->archive[static_cast<int>(records)].title, "(A) Quantum a1");
    EXPECT_EQ(frame->archive[static_cast<int>(records) + 1].title, "(A) Boring a2");
    EXPECT_EQ(frame->archive[static_cast<int>(records) + 2].title, "(B) Quantum b1");
    // The file was only ever appended to: what the load read, then the new lines.
    EXPECT_TRUE(StartsWithFile("User/master.txt", large));
    std::ifstream saved("User/master.txt", std::ios::binary);
    saved.seekg(static_cast<std::streamoff>(size));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}),
              "http://127.0.0.1/new/a1|(A) Quantum a1|(no description)|(no dc:creator)|enabled\n"
              "http://127.0.0.1/new/a2|(A) Boring a2|(no description)|(no dc:creator)|enabled\n"
              "http://127.0.0.1/new/b1|(B) Quantum b1|(no description)|(no dc:creator)|enabled\n");
    EXPECT_EQ(server->Stats("/file/a.xml").requests, askedA + 1);
    EXPECT_EQ(server->Stats("/file/b.xml").requests, askedB + 1);
}

TEST_F(ArchiveLoading, QuitDuringTheLoadEndsAtOnceAndLeavesTheArchiveAsItWas) {
    const uintmax_t original = fs::file_size(large);
    const fs::file_time_type written = fs::last_write_time(large);
    struct Way {
        const char* what;
        std::function<void(TestFrame*)> quit;
    };
    const Way ways[] = {
        {"the Quit button",
         [](TestFrame* f) {
             wxCommandEvent click(wxEVT_BUTTON, ID_BUTTONQUIT);
             f->GetEventHandler()->ProcessEvent(click);
         }},
        {"the tray menu", [](TestFrame* f) { f->TrayRequested(TrayRequest::Quit); }},
        {"a quit signal", [](TestFrame* f) { f->QuitOnRequest(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        UseLargeArchive();
        allowUpdates = true;  // a pass is queued behind the start, as in the program
        StartFrameLoading();
        ASSERT_TRUE(frame->archiveLoad);
        const uint64_t size = frame->archiveLoad->FileSize();
        wxWindow* window = frame;
        way.quit(frame);
        // Quit has stopped the load and waited for its thread; the archive
        // was neither taken nor written.
        ASSERT_TRUE(frame->archiveLoad);
        EXPECT_TRUE(frame->archiveLoad->Stopped());
        EXPECT_LT(frame->archiveLoad->Now().bytesRead, size);
        EXPECT_EQ(frame->archive.GetCount(), 0);
        frame = nullptr;
        EXPECT_TRUE(PumpUntil([&] { return !wxTopLevelWindows.Find(window); }));
        // The same file, of the same size, never written since.
        EXPECT_TRUE(fs::equivalent("User/master.txt", large));
        EXPECT_EQ(fs::file_size("User/master.txt"), original);
        EXPECT_TRUE(fs::last_write_time("User/master.txt") == written);
        EXPECT_TRUE(FileExists("User/config.txt"));
        fs::remove_all("User");
    }
}

TEST_F(ArchiveLoading, QuitWhileAPassWaitsForTheLoadEndsBothAndWritesNoArchive) {
    UseLargeArchive();
    const uintmax_t original = fs::file_size(large);
    const fs::file_time_type written = fs::last_write_time(large);
    WriteUserFile("feeds.txt", server->Url("file/a.xml") + "|A\n");
    const long asked = server->Stats("/file/a.xml").requests;
    allowUpdates = true;
    StartFrameLoading();
    frame->checkBoxDebug->SetValue(true);
    TestFrame* f = frame;
    wxWindow* window = frame;
    // Once the log says the pass waits for the archive, Quit is clicked,
    // from the event loop that the pass turns while it waits.
    bool waited = false;
    bool clicked = false;
    frame->memoLog->Bind(wxEVT_TEXT, [&](wxCommandEvent& event) {
        event.Skip();
        if (clicked || !f->memoLog->GetValue().Contains(wxT("Waiting for the archive to load before merging...")))
            return;
        clicked = true;
        f->CallAfter([&] {
            waited = f->busy == 1 && f->archiveLoad != nullptr;
            wxCommandEvent click(wxEVT_BUTTON, ID_BUTTONQUIT);
            f->GetEventHandler()->ProcessEvent(click);
        });
    });
    frame = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return !wxTopLevelWindows.Find(window); }, 60000));
    EXPECT_TRUE(waited);
    EXPECT_TRUE(fs::equivalent("User/master.txt", large));
    EXPECT_EQ(fs::file_size("User/master.txt"), original);
    EXPECT_TRUE(fs::last_write_time("User/master.txt") == written);
    EXPECT_EQ(server->Stats("/file/a.xml").requests, asked + 1);
}

TEST_F(ArchiveLoading, SettingsFetchTheLimitAndClosingTheWindowsAreSafeMeanwhile) {
    std::string master;
    for (int i = 0; i < 150; ++i)
        master += "http://127.0.0.1/" + std::to_string(i) + "|" + (i % 2 ? "odd " : "even ") +
                  std::to_string(i) + "|d|c|" + (i == 149 ? "disabled" : "enabled") + "\n";
    WriteUserFile("master.txt", master);
    StartFrameLoading();
    auto fake = std::make_unique<FakePrompts>();
    FakePrompts* prompts = fake.get();
    frame->prompts = std::move(fake);
    // All of it before the load's end reaches the frame.
    frame->editFilter->ChangeValue(wxT("odd"));
    frame->editReject->ChangeValue(wxT(""));
    wxCommandEvent enter(wxEVT_TEXT_ENTER, ID_EDITFILTER);
    frame->GetEventHandler()->ProcessEvent(enter);
    frame->spinLimit->SetValue(100);
    prompts->buttons.push_back(wxYES);
    prompts->buttons.push_back(wxOK);
    ClickLimitBox(frame, true);
    frame->Recall();
    frame->Close();
    frame->articleWindow->Close();
    frame->Fetch();
    EXPECT_EQ(frame->archive.GetCount(), 0);
    EXPECT_TRUE(frame->archiveLoad);
    EXPECT_NE(PageShown().Find(kLoadingNotice), wxNOT_FOUND);
    EXPECT_EQ(ReadFile("User/master_backup.txt"), master);
    EXPECT_NE(LogText().Find(wxT("The archive is still loading: recall its disabled articles once "
                                 "it has loaded.")),
              wxNOT_FOUND);
    ASSERT_TRUE(Loaded());
    // The limit and the new search apply to the whole archive once it is there.
    ASSERT_EQ(frame->archive.GetCount(), 100);
    EXPECT_EQ(frame->archive[0].link, "http://127.0.0.1/50");
    EXPECT_EQ(frame->filtered.GetCount(), 49);  // the odd ones of 50 to 148
    EXPECT_EQ(frame->archive[99].state, "disabled");
    EXPECT_EQ(frame->trayTooltip, wxT("0 new of 49 matching articles"));
}

TEST_F(ArchiveLoading, APageLookedAtDuringTheLoadLeavesTheLastLookToTheWholeArchive) {
    // The archive comes through a pipe in two halves of the same 1,000
    // records; the second waits until the page was drawn and closed, so
    // the load lasts as long as the test needs.
    fs::create_directories("User");
    ASSERT_EQ(mkfifo("User/master.txt", 0600), 0);
    std::string half;
    for (int i = 0; i < 1000; ++i)
        half += "http://127.0.0.1/" + std::to_string(i) + "|quantum " + std::to_string(i) + "|d|c|enabled\n";
    SlowFifoWriter writer("User/master.txt", half, half);
    // The last look was at the second half's article 499: the 500 articles
    // after it are new.
    const std::string lastLook = "1700000000\nhttp://127.0.0.1/499\n";
    WriteUserFile("lastlook.txt", lastLook);
    StartFrameLoading();
    int paints = 0;
    frame->articleWindow->pageView->Bind(wxEVT_PAINT, [&paints](wxPaintEvent& event) {
        ++paints;
        event.Skip();
    });
    frame->ShowArticles();
    ASSERT_TRUE(PumpUntil([&] { return paints > 0 && writer.HalfWritten(); }));
    // What this test is about: the page was drawn, and closed, mid-load.
    ASSERT_TRUE(frame->archiveLoad);
    EXPECT_NE(PageShown().Find(kLoadingNotice), wxNOT_FOUND) << PageShown();
    frame->articleWindow->Close();
    ASSERT_TRUE(frame->archiveLoad);
    // It showed no article: the file keeps the look it had.
    EXPECT_EQ(ReadFile("User/lastlook.txt"), lastLook);
    writer.Go();
    ASSERT_TRUE(Loaded());
    EXPECT_FALSE(writer.TimedOut());
    ASSERT_TRUE(PumpUntil([&] { return !frame->filtered.Searching(); }, 60000));
    ASSERT_EQ(frame->filtered.GetCount(), 2000);
    EXPECT_EQ(frame->FirstNewRow(), 1500);
    EXPECT_EQ(frame->trayTooltip, wxT("500 new of 2000 matching articles"));
    EXPECT_EQ(ReadFile("User/lastlook.txt"), lastLook);
}

TEST_F(ArchiveLoading, ALoadThatFailsEndsAsAFailedLoadAlwaysHas) {
    using namespace std::string_literals;
    struct Failure {
        const char* what;
        std::function<void()> make;
        const char* aside;  // the tag of the name it is moved aside to
        wxString logged;
        int records;
    };
    const Failure failures[] = {
        {"a folder where the archive should be",
         [] { fs::create_directories("User/master.txt"); }, "unreadable",
         wxT(": Could not read 'User/master.txt' (Is a directory); the archive starts empty. "
             "The original file was kept as '"),
         0},
        {"a damaged line",
         [] {
             fs::create_directories("User");
             WriteFile("User/master.txt", "http://a/1|quantum|d|c|enabled\nhttp://a/x|t|\0\0\0\n"s +
                                              "http://a/2|quantum|d|c|enabled\n");
         },
         "damaged",
         wxT(": 'User/master.txt' has 1 damaged line (bytes that are no text), left out of the "
             "archive. The original file was kept as '"),
         2},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        f.make();
        StartFrameLoading();
        EXPECT_TRUE(frame->trayTooltip.StartsWith(wxT("Loading "))) << frame->trayTooltip;
        ASSERT_TRUE(Loaded());
        EXPECT_NE(LogText().Find(f.logged), wxNOT_FOUND) << LogText();
        EXPECT_EQ(frame->archive.GetCount(), f.records);
        int aside = 0;
        for (const auto& e : fs::directory_iterator("User"))
            aside += e.path().filename().string().rfind("master-"s + f.aside + "-", 0) == 0;
        EXPECT_EQ(aside, 1);
        EXPECT_FALSE(frame->trayTooltip.StartsWith(wxT("Loading ")));
        QuitFrame();
        fs::remove_all("User");
    }
}

TEST_F(ArchiveLoading, APassWhoseArchiveFailedToLoadAsksForEverythingAgain) {
    // A first run keeps the feed's validators...
    WriteUserFile("feeds.txt", server->Url("cond/etag/b.xml") + "|B\n");
    allowUpdates = true;
    StartFrame();
    ASSERT_TRUE(PumpUntil([&] { return frame->busy == 0 && frame->archive.GetCount() == 1; }, 30000));
    QuitFrame();
    ASSERT_EQ(server->Stats("/cond/etag/b.xml").requests, 1);
    // ... the next start's archive cannot be read (text marked as UTF-16,
    // long to read, that does not convert at its end), and the feed answered
    // "not modified" to the request made while it loaded.
    std::string utf16 = "\xFF\xFE";
    for (int i = 0; i < (20 << 20); ++i) utf16 += (i % 60 == 59) ? std::string("\n\0", 2) : std::string("a\0", 2);
    utf16 += std::string("\0\xD8", 2);
    WriteFile("User/master.txt", utf16);
    StartFrameLoading();
    ASSERT_TRUE(PumpUntil([&] {
        return !frame->archiveLoad && frame->busy == 0 && server->Stats("/cond/etag/b.xml").requests >= 3;
    }, 30000)) << LogText();
    EXPECT_EQ(server->Stats("/cond/etag/b.xml").bodies, 2);
    ASSERT_EQ(frame->archive.GetCount(), 1);
    EXPECT_EQ(frame->archive[0].link, "http://127.0.0.1/new/b1");
}

}  // namespace
