// A disk that refuses the save: a full file system (a small tmpfs) and a
// read-only mount under "User". The failure shows on the tray, and Quit
// asks before the unsaved work is lost.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "FakePrompts.h"
#include "FeedServer.h"
#include "FeedState.h"
#include "FrameFixture.h"
#include "HtmlPage.h"
#include "TestFrame.h"
#include "htmlFrame.h"

namespace {

namespace fs = std::filesystem;

const char kQuestion[] =
    " (the log says why). If you quit now, every change since the last good save is lost: "
    "fetched articles, disabled articles, settings. Free some disk space or make the folder "
    "'User' writable, then quit again.\n\nQuit anyway?";
const long kQuestionStyle = wxYES_NO | wxNO_DEFAULT | wxICON_WARNING | wxCENTRE;

class SaveFailure : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        QuillaneFrame::exitStatus = 0;
        fs::create_directories("User");
    }
    void TearDown() override {
        if (frame) QuitFrame();
        for (int i = 0; i < mounts; ++i) umount2("User", MNT_DETACH);
        FrameFixture::TearDown();
        QuillaneFrame::exitStatus = 0;
    }

    // Mounts a tmpfs of this many KiB on "User"; false (with why) if this
    // machine does not let the test mount.
    bool MountSmallDisk(int kib, std::string& why) {
        const std::string options = "size=" + std::to_string(kib) + "k";
        if (mount("tmpfs", "User", "tmpfs", 0, options.c_str()) != 0) {
            why = std::strerror(errno);
            return false;
        }
        ++mounts;
        return true;
    }
    // Makes "User" read-only with a bind mount over itself.
    bool MakeUserReadOnly(std::string& why) {
        if (mount("User", "User", nullptr, MS_BIND, nullptr) != 0) {
            why = std::strerror(errno);
            return false;
        }
        ++mounts;
        if (mount(nullptr, "User", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            why = std::strerror(errno);
            return false;
        }
        return true;
    }
    // Takes every free byte of the file system under "User".
    static void FillDisk() {
        const int fd = open("User/filler", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(64 * 1024, 'f');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        const std::string byte(1, 'f');
        while (write(fd, byte.data(), 1) > 0) {
        }
        close(fd);
    }

    TestFrame* Start() {
        StartFrame();
        auto fake = std::make_unique<FakePrompts>();
        prompts = fake.get();
        frame->prompts = std::move(fake);
        return frame;
    }

    int mounts = 0;
    FakePrompts* prompts = nullptr;
};

TEST_F(SaveFailure, AFullDiskShowsOnTheTrayAndQuitAsksBeforeLosingTheArchive) {
    std::string why;
    if (!MountSmallDisk(512, why))
        GTEST_SKIP() << "cannot mount a small tmpfs on 'User' here (" << why
                     << "); this test needs root with the right to mount";
    WriteFile("User/master.txt", SimpleArchive(1000));
    WriteFile("User/feeds.txt", "");
    Start();
    ASSERT_EQ(frame->archive.GetCount(), 1000);
    FillDisk();

    // Disabling and closing the page saves the archive: the disk refuses.
    ASSERT_TRUE(ClickLink(frame->articleWindow->pageView, wxT("disable:http://127.0.0.1/7")));
    frame->articleWindow->Close();
    EXPECT_EQ(frame->trayImage, &frame->iconError);
    EXPECT_EQ(frame->trayTooltip, wxT("The archive could not be saved: see the log"));
    EXPECT_TRUE(frame->memoLog->GetValue().Contains(wxT(": Could not write 'User/master.txt'")));
    // The next refilter (the end of an update pass) keeps showing it.
    frame->FilterAndShow();
    EXPECT_EQ(frame->trayTooltip, wxT("The archive could not be saved: see the log"));

    // Quit asks; No and a box closed without an answer keep the program.
    for (int answer : {wxNO, wxCANCEL}) {
        prompts->buttons = {answer};
        prompts->asked.clear();
        frame->Quit();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(prompts->asked,
                  (std::vector<FakePrompts::Question>{
                      {std::string("The archive and the settings could not be saved") + kQuestion,
                       "Quillane could not save", kQuestionStyle}}));
        ASSERT_TRUE(wxTopLevelWindows.Find(frame));
        EXPECT_TRUE(frame->IsShown());  // with the log that says why
    }
    EXPECT_EQ(ReadFile("User/master.txt"), SimpleArchive(1000));

    // Space again: each file's next save clears its part, then the tray rests.
    fs::remove("User/filler");
    frame->SaveArchive();
    EXPECT_EQ(frame->trayTooltip, wxT("The settings could not be saved: see the log"));
    frame->SaveConfiguration();
    EXPECT_EQ(frame->trayTooltip, wxT("0 new of 999 matching articles"));
    EXPECT_EQ(frame->trayImage, &frame->iconSome);
    QuitFrame();  // asks nothing: no answer is queued
    EXPECT_EQ(QuillaneFrame::exitStatus, 0);
    EXPECT_NE(ReadFile("User/master.txt").find("http://127.0.0.1/7|quantum 7|d|c|disabled\n"),
              std::string::npos);
}

TEST_F(SaveFailure, QuittingAnywayFromAReadOnlyFolderEndsWithAFailureStatus) {
    WriteFile("User/master.txt", SimpleArchive(3));
    WriteFile("User/feeds.txt", "");
    WriteFile("User/config.txt", "q\nr\nm\n1\n1\n1\n0\n500");
    std::string why;
    if (!MakeUserReadOnly(why))
        GTEST_SKIP() << "cannot bind-mount 'User' read-only here (" << why
                     << "); this test needs root with the right to mount";
    Start();
    frame->editFilter->ChangeValue(wxT("graphene"));
    frame->Close();  // saves the settings
    EXPECT_EQ(frame->trayImage, &frame->iconError);
    EXPECT_EQ(frame->trayTooltip, wxT("The settings could not be saved: see the log"));

    prompts->buttons = {wxYES};
    TestFrame* f = frame;
    frame->Quit();
    ASSERT_EQ(prompts->asked.size(), 1u);
    // The archive did not change, so nothing of it had to be written.
    EXPECT_EQ(prompts->asked[0].message,
              std::string("The settings could not be saved") + kQuestion);
    frame = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return !wxTopLevelWindows.Find(f); }));
    EXPECT_EQ(QuillaneFrame::exitStatus, 1);
    EXPECT_EQ(ReadFile("User/config.txt"), "q\nr\nm\n1\n1\n1\n0\n500");
}

// The end of the session reaches Quit through QuitOnRequest (the handler of
// SIGTERM, SIGHUP and SIGINT): no one is there to answer "Quit anyway?".
TEST_F(SaveFailure, TheEndOfTheSessionQuitsWithAFailureStatusWithoutAsking) {
    WriteFile("User/master.txt", SimpleArchive(3));
    WriteFile("User/feeds.txt", "");
    WriteFile("User/config.txt", "q\nr\nm\n1\n1\n1\n0\n500");
    std::string why;
    if (!MakeUserReadOnly(why))
        GTEST_SKIP() << "cannot bind-mount 'User' read-only here (" << why
                     << "); this test needs root with the right to mount";
    Start();  // a question would fail the test: the fake has no answers
    frame->editFilter->ChangeValue(wxT("graphene"));
    QuillaneFrame* f = frame;
    frame->QuitOnRequest();
    frame = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return !wxTopLevelWindows.Find(f); }));
    EXPECT_TRUE(prompts->asked.empty());
    EXPECT_EQ(QuillaneFrame::exitStatus, 1);
    EXPECT_EQ(ReadFile("User/config.txt"), "q\nr\nm\n1\n1\n1\n0\n500");
}

// The session ends while the real "Quit anyway?" box waits: it closes and
// the program quits, saying in its status that the save failed.
TEST_F(SaveFailure, TheEndOfTheSessionClosesTheQuitAnywayQuestion) {
    WriteFile("User/master.txt", SimpleArchive(3));
    WriteFile("User/feeds.txt", "");
    WriteFile("User/config.txt", "q\nr\nm\n1\n1\n1\n0\n500");
    std::string why;
    if (!MakeUserReadOnly(why))
        GTEST_SKIP() << "cannot bind-mount 'User' read-only here (" << why
                     << "); this test needs root with the right to mount";
    StartFrame();
    frame->editFilter->ChangeValue(wxT("graphene"));
    frame->Close();  // the settings fail to save
    bool requested = false;
    int ticks = 0;
    wxTimer request;
    request.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!requested && WindowShown("Quillane could not save")) {
            requested = true;
            frame->CallAfter(&QuillaneFrame::QuitOnRequest);
        } else if (++ticks == 300) {
            ADD_FAILURE() << "the question was still open after 30 seconds";
            Shell("xdotool search --onlyvisible --name '^Quillane could not save$' "
                  "windowfocus --sync key Escape");
        }
    });
    request.Start(100);
    QuillaneFrame* f = frame;
    frame->Quit();  // returns once the question is closed
    request.Stop();
    frame = nullptr;
    EXPECT_TRUE(requested);
    EXPECT_TRUE(PumpUntil([&] { return !wxTopLevelWindows.Find(f); }));
    EXPECT_FALSE(WindowShown("Quillane could not save"));
    EXPECT_EQ(QuillaneFrame::exitStatus, 1);
}

// A large archive is rewritten on a thread of its own: its failure arrives
// later, and shows as any failed save does.
TEST_F(SaveFailure, AWholeWriteThatFailsBesideTheEventLoopShowsAsAnyFailedSave) {
    WriteFile("User/master.txt", SimpleArchive(30000));
    WriteFile("User/feeds.txt", "");
    std::string why;
    if (!MakeUserReadOnly(why))
        GTEST_SKIP() << "cannot bind-mount 'User' read-only here (" << why
                     << "); this test needs root with the right to mount";
    Start();
    ASSERT_GE(frame->archive.GetCount(), frame->writerThreadMinRecords);
    frame->archive.Disable("http://127.0.0.1/7");
    frame->SaveArchive();
    ASSERT_TRUE(frame->archiveWriter.Busy());
    ASSERT_TRUE(PumpUntil([&] { return !frame->archiveWriter.Busy(); }));
    EXPECT_TRUE(frame->unsaved.archive);
    EXPECT_EQ(frame->trayImage, &frame->iconError);
    EXPECT_EQ(frame->trayTooltip, wxT("The archive could not be saved: see the log"));
    EXPECT_TRUE(frame->memoLog->GetValue().Contains(wxT("'User/master.txt'")));

    // Quit tries once more, at once, and asks.
    prompts->buttons = {wxYES};
    TestFrame* f = frame;
    frame->Quit();
    ASSERT_EQ(prompts->asked.size(), 1u);
    EXPECT_EQ(prompts->asked[0].message,
              std::string("The archive and the settings could not be saved") + kQuestion);
    frame = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return !wxTopLevelWindows.Find(f); }));
    EXPECT_EQ(QuillaneFrame::exitStatus, 1);
    EXPECT_EQ(ReadFile("User/master.txt"), SimpleArchive(30000));
}

// A feed's validators say the program has its articles: while the append of
// those articles fails they are not recorded, so that a restart after "Quit
// anyway" asks for the feed whole. The next good save records them.
TEST_F(SaveFailure, AFailedAppendLeavesTheFeedsValidatorsUnrecordedUntilASaveSucceeds) {
    std::string why;
    if (!MountSmallDisk(512, why))
        GTEST_SKIP() << "cannot mount a small tmpfs on 'User' here (" << why
                     << "); this test needs root with the right to mount";
    // More articles than the slack of the archive's last page of disk holds.
    std::string items;
    for (int i = 0; i < 200; ++i)
        items += "<item><title>quantum fresh " + std::to_string(i) +
                 "</title><link>http://127.0.0.1/fresh/" + std::to_string(i) + "</link></item>";
    const std::string served = MakeTempDir();
    WriteBytes(served + "/a.xml", "<?xml version=\"1.0\"?><rss><channel><title>T</title>" +
                                      items + "</channel></rss>");
    FeedServer server(served);
    ASSERT_TRUE(server.Ok());
    const std::string address = server.Url("cond/etag/a.xml");
    WriteFile("User/master.txt", SimpleArchive(1000));
    WriteFile("User/feeds.txt", address + "|A\n");
    allowUpdates = true;
    Start();  // its first pass waits in the event queue
    FillDisk();
    ASSERT_TRUE(PumpUntil(
        [&] { return server.Stats("/cond/etag/a.xml").requests >= 1 && frame->busy == 0; },
        30000));
    EXPECT_TRUE(frame->unsaved.archive) << frame->memoLog->GetValue();
    EXPECT_TRUE(frame->feedStates.ValidatorsOf(address).empty());
    EXPECT_TRUE(FeedStates::Load("User/feedstate.txt").ValidatorsOf(address).empty());

    fs::remove("User/filler");
    frame->SaveArchive();
    EXPECT_FALSE(frame->unsaved.archive);
    EXPECT_NE(ReadFile("User/master.txt").find("http://127.0.0.1/fresh/199|"), std::string::npos);
    EXPECT_FALSE(frame->feedStates.ValidatorsOf(address).etag.empty());
    EXPECT_FALSE(FeedStates::Load("User/feedstate.txt").ValidatorsOf(address).etag.empty());
    RemoveTree(served);
}

}  // namespace
