// A desktop without a notification area: the windows stay reachable.
#include <gtest/gtest.h>

#include <wx/textctrl.h>

#include "FrameFixture.h"
#include "QuillaneFrame.h"
#include "htmlFrame.h"

TEST_F(FrameFixture, WithoutANotificationAreaTheWindowsOpenAndCloseMinimises) {
    StartFrame();
    EXPECT_TRUE(frame->noTray);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(frame->articleWindow->IsShown());
    EXPECT_NE(frame->memoLog->GetValue().Find("no notification area"), wxNOT_FOUND);
    Pump(100);
    frame->Close();
    Pump(100);
    frame->articleWindow->Close();
    Pump(100);
    // Minimised, not hidden (without a window manager, as here, they simply stay).
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(frame->articleWindow->IsShown());
    EXPECT_TRUE(FileExists("User/config.txt"));
    EXPECT_TRUE(FileExists("User/master.txt"));
}
