// A desktop without a notification area: the windows stay reachable.
#include <gtest/gtest.h>

#include <wx/textctrl.h>

#include "FrameFixture.h"
#include "TestFrame.h"
#include "htmlFrame.h"

TEST_F(FrameFixture, WithoutANotificationAreaTheWindowsOpenAndCloseMinimises) {
    StartFrame();
    EXPECT_TRUE(frame->noTray);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(frame->articleWindow->IsShown());
    EXPECT_NE(frame->memoLog->GetValue().Find("no notification area"), wxNOT_FOUND);
    ASSERT_TRUE(Settle());
    frame->Close();
    ASSERT_TRUE(Settle());
    frame->articleWindow->Close();
    ASSERT_TRUE(Settle());
    // Minimised, not hidden (without a window manager, as here, they simply stay).
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(frame->articleWindow->IsShown());
    EXPECT_TRUE(FileExists("User/config.txt"));
    EXPECT_TRUE(FileExists("User/master.txt"));
}
