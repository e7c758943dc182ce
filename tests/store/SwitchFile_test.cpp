// An on/off setting's file: what each content reads as, and what is written.
#include <gtest/gtest.h>

#include "SwitchFile.h"
#include "TempDir.h"

namespace {

using SwitchFile = TempDirTest;

// Each read passes the opposite of the value just written as its fallback, so a read that merely
// fell back would fail here.
TEST_F(SwitchFile, WritesOnOrOffAndReadsItBack) {
    ASSERT_TRUE(WriteSwitchFile(Path("notify.txt"), false));
    EXPECT_EQ(Read(Path("notify.txt")), "off\n");
    EXPECT_FALSE(ReadSwitchFile(Path("notify.txt"), true));
    ASSERT_TRUE(WriteSwitchFile(Path("notify.txt"), true));
    EXPECT_EQ(Read(Path("notify.txt")), "on\n");
    EXPECT_TRUE(ReadSwitchFile(Path("notify.txt"), false));
}

TEST_F(SwitchFile, AnythingButOnOrOffIsTheFallback) {
    struct Case {
        const char* bytes;  // nullptr: no file
        bool read;          // with the fallback true; false gives the opposite where it falls back
        bool fallsBack;
    };
    // Trailing blanks and line ends are ignored, but a leading blank, capitals or a second line of
    // text are not: "off \n\n" reads as off, while " off\n" gives the fallback.
    const Case cases[] = {
        {nullptr, true, true},     {"", true, true},          {"on", true, false},
        {"off", false, false},     {"off\r\n", false, false}, {"off \n\n", false, false},
        {"OFF\n", true, true},     {" off\n", true, true},    {"no\n", true, true},
        {"off\nmore\n", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes ? c.bytes : "(no file)");
        // Clears the previous case's file, so that the nullptr case really finds none.
        std::filesystem::remove(Path("notify.txt"));
        if (c.bytes) Write(Path("notify.txt"), c.bytes);
        EXPECT_EQ(ReadSwitchFile(Path("notify.txt"), true), c.read);
        // With the fallback turned round, "OFF\n" now gives false, while "on" still gives true.
        EXPECT_EQ(ReadSwitchFile(Path("notify.txt"), false), c.fallsBack ? false : c.read);
    }
}

TEST_F(SwitchFile, AFailedWriteNamesTheFile) {
    // A folder already at that path makes the write fail.
    std::filesystem::create_directory(Path("notify.txt"));
    const FileResult written = WriteSwitchFile(Path("notify.txt"), false);
    EXPECT_FALSE(written);
    EXPECT_NE(written.error.find(Path("notify.txt")), std::string::npos) << written.error;
}

}  // namespace
