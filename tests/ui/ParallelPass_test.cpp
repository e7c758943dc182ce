// The update pass fetches several feeds at once, yet shows and stores
// everything as if it had fetched them one by one: 40 slow feeds on 8
// servers against the same documents fetched one at a time, and against the
// time of a pass over one of the slow feeds.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "FeedServer.h"
#include "FrameFixture.h"
#include "TestFrame.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFeeds = 40;
constexpr int kServers = 8;

std::string Name(int i) {
    char name[8];
    std::snprintf(name, sizeof name, "f%02d", i);
    return name;
}

// Three items of its own and two shared with neighbouring feeds, so that
// which feed is merged first decides the titles, and the archive limit
// decides which articles stay.
std::string Document(int i) {
    std::string items;
    const auto item = [&](const std::string& link, const std::string& title) {
        items += "<item><title>" + title + "</title><link>https://example.org/" + link +
                 "</link><description>from " + Name(i) + "</description></item>";
    };
    for (int k = 0; k < 3; ++k)
        item("own/" + std::to_string(i) + "-" + std::to_string(k),
             "Quantum " + std::to_string(i) + "." + std::to_string(k));
    item("shared/" + std::to_string(i / 3), "Shared spin " + std::to_string(i / 3));
    item("shared/" + std::to_string((i + 1) / 3), "Shared spin " + std::to_string((i + 1) / 3));
    return "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" + Name(i) +
           "</title>" + items + "</channel></rss>";
}

// The log's entries without their time stamps, from the first feed's
// "Updating" line on.
std::vector<std::string> PassEntries(const wxString& log) {
    const std::string text = log.utf8_string();
    const std::string separator = "\n---------------------------------------------\n";
    std::vector<std::string> entries;
    bool started = false;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(separator, at);
        if (end == std::string::npos) end = text.size();
        std::string entry = text.substr(at, end - at);
        at = end + separator.size();
        const size_t stamp = entry.find(": ");  // "%c" itself holds no ": "
        if (stamp != std::string::npos) entry.erase(0, stamp + 2);
        started = started || entry == "Updating " + Name(0) + " ...";
        if (started) entries.push_back(entry);
    }
    return entries;
}

class ParallelPass : public FrameFixture {
protected:
    static void SetUpTestSuite() {
        root = MakeTempDir();
        for (int i = 0; i < kFeeds; ++i) WriteBytes(root + "/" + Name(i) + ".xml", Document(i));
        for (int s = 0; s < kServers; ++s) servers.push_back(std::make_unique<FeedServer>(root));
    }
    static void TearDownTestSuite() {
        servers.clear();
        RemoveTree(root);
    }
    void SetUp() override {
        FrameFixture::SetUp();
        for (const auto& server : servers) ASSERT_TRUE(server->Ok());
    }

    // Starts the frame in the current folder on feedList, with both debug
    // boxes and the limit at 100 ticked, records the tray tooltips, and waits
    // for the first pass. Returns how long the pass took.
    std::chrono::steady_clock::duration RunPass(const std::string& feedList, DownloadLimits limits,
                                                std::vector<wxString>& tooltips) {
        fs::create_directories("User");
        WriteFile("User/feeds.txt", feedList);
        allowUpdates = true;
        const auto start = std::chrono::steady_clock::now();
        StartFrame();
        // Before the start-up's update request is handled, at the next dispatch.
        frame->downloadLimits = limits;
        frame->checkBoxDebug->SetValue(true);
        frame->checkBoxUberdebug->SetValue(true);
        frame->spinLimit->SetValue(100);
        frame->checkBoxLimit->SetValue(true);
        // The pass runs inside one dispatch; this timer fires at its yields.
        wxTimer sampler;
        sampler.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (frame && (tooltips.empty() || tooltips.back() != frame->trayTooltip))
                tooltips.push_back(frame->trayTooltip);
        });
        sampler.Start(2);
        EXPECT_TRUE(PumpUntil(
            [&] {
                return frame->busy == 0 &&
                       frame->memoLog->GetValue().Contains(wxT("Update complete with no problems!"));
            },
            120000));
        const auto took = std::chrono::steady_clock::now() - start;
        sampler.Stop();
        return took;
    }

    static std::string root;
    static std::vector<std::unique_ptr<FeedServer>> servers;
};

std::string ParallelPass::root;
std::vector<std::unique_ptr<FeedServer>> ParallelPass::servers;

TEST_F(ParallelPass, FortySlowFeedsTakeAQuarterOfTheTimeAndGiveWhatOneAtATimeGives) {
    std::string slowList;
    std::string quickList;
    for (int i = 0; i < kFeeds; ++i) {
        const FeedServer& server = *servers[i % kServers];
        // Each answers after about a second; of six started together the
        // later ones sooner, so that downloads finish out of list order.
        slowList += server.Url("slow/" + std::to_string(1000 - (i % 6) * 30) + "/" +
                               Name(i) + ".xml") +
                    "|" + Name(i) + "\n";
        quickList += server.Url("file/" + Name(i) + ".xml") + "|" + Name(i) + "\n";
    }

    // One of the slow feeds alone, in a folder of its own: the time of a
    // pass that waits for one download, on this machine, now.
    const fs::path alone = fs::path(workDir) / "alone";
    fs::create_directories(alone);
    fs::copy(fs::path(workDir) / "Images", alone / "Images");
    fs::current_path(alone);
    std::vector<wxString> ignored;
    const auto one = RunPass(slowList.substr(0, slowList.find('\n') + 1), DownloadLimits{}, ignored);
    QuitFrame();
    fs::current_path(workDir);

    std::vector<wxString> tooltips;
    const auto took = RunPass(slowList, DownloadLimits{}, tooltips);
    using ms = std::chrono::milliseconds;
    // One after another they would take kFeeds times as long as one.
    EXPECT_LE(took, one * kFeeds / 4)
        << std::chrono::duration_cast<ms>(took).count() << " ms against "
        << std::chrono::duration_cast<ms>(one).count() << " ms for one feed";
    const std::string parallelArchive = ReadFile("User/master.txt");
    const std::vector<std::string> parallelLog = PassEntries(frame->memoLog->GetValue());
    QuitFrame();
    for (const auto& server : servers) EXPECT_LE(server->Stats("").mostAtOnce, 2);

    // The tooltips seen follow the list: each feed's turn comes after the one before.
    std::vector<wxString> expected = {wxT("update process started")};
    for (int i = 0; i < kFeeds; ++i) expected.push_back(wxT("updating ") + wxString(Name(i)));
    size_t next = 0;
    for (const wxString& seen : tooltips) {
        if (!seen.StartsWith(wxT("updat"))) continue;
        while (next < expected.size() && expected[next] != seen) ++next;
        EXPECT_LT(next, expected.size()) << "out of order: " << seen;
    }
    EXPECT_GT(tooltips.size(), 5u);

    // The same documents, one download at a time, in a fresh folder.
    const fs::path sequential = fs::path(workDir) / "sequential";
    fs::create_directories(sequential);
    fs::copy(fs::path(workDir) / "Images", sequential / "Images");
    fs::current_path(sequential);
    RunPass(quickList, DownloadLimits{1, 1}, ignored);
    EXPECT_EQ(ReadFile("User/master.txt"), parallelArchive);
    EXPECT_EQ(PassEntries(frame->memoLog->GetValue()), parallelLog);
    EXPECT_EQ(frame->archive.GetCount(), 100);
    QuitFrame();
    fs::current_path(workDir);
    // Traces for every feed, between its "Updating" line and the next.
    EXPECT_GT(parallelLog.size(), static_cast<size_t>(kFeeds * 10));
}

}  // namespace
