// Opening links through the desktop's registry of default programs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "FeedServer.h"
#include "Launcher.h"

namespace {

struct Case {
    const char* uri;
    const char* error;
};

// A desktop on which no program is installed: the user learns what to do,
// and no dialog of any kind waits for an answer.
TEST(OpenWithDesktop, WithoutAProgramForTheLinkSaysWhatToInstall) {
    const std::string empty = MakeTempDir();
    for (const char* variable : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
        setenv(variable, empty.c_str(), 1);
    const Case cases[] = {
        {"mailto:someone@example.org?subject=Quantum",
         "No program to open mailto: links; install a mail client or set one in your desktop's "
         "default applications"},
        {"https://example.org/abs/1",
         "No program to open https: links; install a web browser or set one in your desktop's "
         "default applications"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(OpenWithDesktop(c.uri, error)) << c.uri;
        EXPECT_EQ(error, c.error);
    }
    RemoveTree(empty);
}

}  // namespace
