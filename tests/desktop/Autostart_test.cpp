// Start at login: where the entry goes, writing and removing it, and an entry
// that the desktop's own launcher (GLib) runs from odd folder names.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gio/gdesktopappinfo.h>

#include "Autostart.h"
#include "TempDir.h"

namespace {

class AutostartTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        setenv("HOME", Path("home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
    }
};

TEST_F(AutostartTest, TheEntryGoesUnderXdgConfigHomeOrTheHomeFolder) {
    EXPECT_EQ(AutostartPath(), Path("config/autostart/quillane.desktop"));
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(AutostartPath(), Path("home/.config/autostart/quillane.desktop"));
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(AutostartPath(), Path("home/.config/autostart/quillane.desktop"));
    unsetenv("HOME");
    EXPECT_EQ(AutostartPath(), "");
    EXPECT_FALSE(StartsAtLogin());
    EXPECT_FALSE(SetStartAtLogin(true, "/usr/bin/quillane", ""));
}

TEST_F(AutostartTest, TheFilesPresenceIsTheSetting) {
    // An installed program that exists: the launcher skips an entry whose TryExec does not.
    EXPECT_FALSE(StartsAtLogin());
    ASSERT_TRUE(SetStartAtLogin(true, "/usr/bin/true", ""));
    EXPECT_TRUE(StartsAtLogin());
    const std::string entry = Read(AutostartPath());
    EXPECT_NE(entry.find("Exec=\"/usr/bin/true\"\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("TryExec=/usr/bin/true\n"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("Path="), std::string::npos) << "the installed program finds its folder";
    EXPECT_EQ(system(("desktop-file-validate '" + AutostartPath() + "'").c_str()), 0);
    ASSERT_TRUE(SetStartAtLogin(false, "/usr/bin/true", ""));
    EXPECT_FALSE(StartsAtLogin());
    EXPECT_TRUE(SetStartAtLogin(false, "/usr/bin/true", "")) << "removing twice is fine";
}

TEST_F(AutostartTest, AFailureNamesTheFile) {
    Write(Path("config"), "a file where the folder should be");
    const FileResult result = SetStartAtLogin(true, "/usr/bin/quillane", "");
    EXPECT_FALSE(result);
    EXPECT_NE(result.error.find(Path("config")), std::string::npos) << result.error;
    EXPECT_FALSE(SetStartAtLogin(true, "/odd\nname/quillane", ""));
}

TEST_F(AutostartTest, PercentSignsAreNotTakenForFieldCodes) {
    const std::string entry = AutostartEntry("/opt/100%/quillane", "");
    EXPECT_NE(entry.find("Exec=\"/opt/100%%/quillane\""), std::string::npos) << entry;
}

// The launcher must start the program itself, in its folder, whatever
// characters the folder's name holds.
TEST_F(AutostartTest, GLibLaunchesTheEntryInItsFolder) {
    const char* names[] = {"plain", "with space", "dollar $HOME", "quote \"q\" and 'q'",
                           "back\\slash", "back`tick`"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string folder = Path(name);
        std::filesystem::create_directories(folder);
        const std::string program = folder + "/run me";
        const std::string marker = Path("ran");
        std::filesystem::remove(marker);
        Write(program, "#!/bin/sh\npwd > '" + marker + ".tmp' && mv '" + marker + ".tmp' '" +
                           marker + "'\n");
        std::filesystem::permissions(program, std::filesystem::perms(0755));
        const FileResult written = SetStartAtLogin(true, program, folder);
        ASSERT_TRUE(written) << written.error;
        EXPECT_EQ(system(("desktop-file-validate '" + AutostartPath() + "'").c_str()), 0)
            << Read(AutostartPath());

        GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(AutostartPath().c_str());
        ASSERT_NE(info, nullptr) << Read(AutostartPath());
        GError* error = nullptr;
        EXPECT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error))
            << (error ? error->message : "");
        if (error) g_error_free(error);
        g_object_unref(info);
        for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(Read(marker), folder + "\n");
    }
}

// A folder the desktop cannot start the program from is refused in words, and
// no entry stays behind to claim the setting is on: GLib's launcher looks for
// the program before it turns "%%" into "%", and a desktop entry holds UTF-8.
TEST_F(AutostartTest, AnEntryTheDesktopCannotRunIsNotLeftBehind) {
    const char* names[] = {"100%", "50%f and %%u", "not utf-8 \xff\xfe", "latin-1 caf\xe9"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string folder = Path(name);
        std::filesystem::create_directories(folder);
        Write(folder + "/quillane", "#!/bin/sh\n");
        std::filesystem::permissions(folder + "/quillane", std::filesystem::perms(0755));
        const FileResult result = SetStartAtLogin(true, folder + "/quillane", folder);
        EXPECT_FALSE(result);
        EXPECT_NE(result.error.find("cannot start at login"), std::string::npos) << result.error;
        EXPECT_FALSE(StartsAtLogin());
    }
}

}  // namespace
