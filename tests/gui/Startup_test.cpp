// Start-up of the configuration window in a fresh working directory.
#include <gtest/gtest.h>

#include "FrameFixture.h"
#include "QuillaneFrame.h"

TEST_F(FrameFixture, Smoke) {
    StartFrame();
    EXPECT_FALSE(frame->IsShown());
}
