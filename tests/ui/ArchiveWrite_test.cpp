// Whole rewrites of a large archive run beside the event loop: a save returns
// before the file is written, the loop goes on, a save asked for meanwhile
// follows, and Quit waits for the write and leaves the file complete.
#include <gtest/gtest.h>

#include <string>

#include <wx/app.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "CoreTestSupport.h"
#include "FrameFixture.h"
#include "TestFrame.h"

namespace {

// Enough records to be written on the writer's thread.
constexpr int kRecords = 30000;

class ArchiveWrite : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        WriteUserFile("master.txt", SimpleArchive(kRecords));
        WriteUserFile("feeds.txt", "");
        StartFrame();
        ASSERT_GE(frame->archive.GetCount(), frame->backgroundWriteFrom);
    }
    void TearDown() override {
        if (frame) QuitFrame();
        FrameFixture::TearDown();
    }
    std::string FullSave() const { return FullSaveOf(frame->archive); }
    bool WaitForWrites() {
        return PumpUntil([&] { return !frame->archiveWriter.Busy() && !frame->saveArchiveAgain; });
    }
};

TEST_F(ArchiveWrite, ARewriteReturnsAtOnceAndTheLoopRunsWhileItIsWritten) {
    frame->archive.Disable("http://127.0.0.1/7");
    // Queued before the save: it runs before the write can be reported.
    bool ranDuringWrite = false;
    wxTheApp->CallAfter([&] { ranDuringWrite = frame->archiveWriter.Busy(); });
    frame->SaveArchive();
    EXPECT_TRUE(frame->archiveWriter.Busy());
    ASSERT_TRUE(WaitForWrites());
    EXPECT_TRUE(ranDuringWrite);
    EXPECT_EQ(ReadFile("User/master.txt"), FullSave());
    EXPECT_FALSE(frame->unsaved.archive);
    EXPECT_FALSE(frame->memoLog->GetValue().Contains(wxT("master.txt'")));
}

TEST_F(ArchiveWrite, ASaveAskedForDuringAWriteIsCarriedOutAfterIt) {
    frame->archive.Disable("http://127.0.0.1/7");
    frame->SaveArchive();
    ASSERT_TRUE(frame->archiveWriter.Busy());
    // A merge during the write: a record changed and new ones.
    frame->archive.Disable("http://127.0.0.1/8");
    frame->archive.Append("http://127.0.0.1/new", "quantum new|bar", "d", "c", "enabled");
    frame->SaveArchive();
    EXPECT_TRUE(frame->saveArchiveAgain);
    ASSERT_TRUE(WaitForWrites());
    EXPECT_EQ(ReadFile("User/master.txt"), FullSave());
    EXPECT_NE(ReadFile("User/master.txt").find("http://127.0.0.1/new|quantum new bar|d|c|enabled\n"),
              std::string::npos);

    // Once the file holds the list, new records are appended again.
    frame->archive.Append("http://127.0.0.1/newer", "quantum newer", "d", "c", "enabled");
    frame->SaveArchive();
    EXPECT_FALSE(frame->archiveWriter.Busy());
    EXPECT_EQ(ReadFile("User/master.txt"), FullSave());
}

TEST_F(ArchiveWrite, QuitWithAWriteInFlightEndsWithTheWholeFile) {
    frame->archive.Disable("http://127.0.0.1/7");
    frame->SaveArchive();
    ASSERT_TRUE(frame->archiveWriter.Busy());
    frame->archive.Disable("http://127.0.0.1/9");
    frame->archive.Append("http://127.0.0.1/last", "quantum last", "d", "c", "enabled");
    const std::string expected = FullSave();
    TestFrame* f = frame;
    frame->Quit();
    frame = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return !wxTopLevelWindows.Find(f); }));
    EXPECT_EQ(ReadFile("User/master.txt"), expected);
    EXPECT_EQ(QuillaneFrame::exitStatus, 0);
}

}  // namespace
