// Choosing the folder the program runs in: a folder holding "Images/" runs
// in place, anything else in the data folder with the installed pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "RunFolder.h"
#include "TempDir.h"

namespace {

using RunFolderTest = TempDirTest;

// Checks how the run folder is chosen, entered and used to find pictures. The choosing tests pass
// the working directory, program path, data home and home as plain values, so the process's
// environment stays as it was. The last two tests change state of the whole process, the working
// directory and the current run folder, and reset it before they end.
TEST_F(RunFolderTest, AFolderHoldingImagesIsUsedInPlace) {
    std::filesystem::create_directories(Path("portable/Images"));
    std::string error;
    const RunFolder run = ChooseRunFolder({Path("portable"), "/opt/q/bin/quillane", "/x", "/h"}, error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(run.portable);
    EXPECT_EQ(run.folder, Path("portable"));
    EXPECT_EQ(run.resources, Path("portable") + "/");
}

TEST_F(RunFolderTest, ElsewhereTheDataFolderFollowsTheBaseDirectoryRules) {
    struct Case {
        const char* what;
        std::string xdgDataHome;
        std::string home;
        std::string folder;  // empty: no folder can be found
    };
    // A relative data home falls back to the home folder: "rel/data" with "/home/u" gives
    // "/home/u/.local/share/quillane". A relative home leaves nothing to fall back to, so that row
    // expects an error.
    const Case cases[] = {
        {"XDG_DATA_HOME set", "/data", "/home/u", "/data/quillane"},
        {"trailing slash", "/data/", "/home/u", "/data/quillane"},
        {"XDG_DATA_HOME unset", "", "/home/u", "/home/u/.local/share/quillane"},
        {"XDG_DATA_HOME relative is ignored", "rel/data", "/home/u", "/home/u/.local/share/quillane"},
        {"no home at all", "", "", ""},
        {"relative home", "", "home", ""},
    };
    // The working directory holds no "Images/".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        const RunFolder run = ChooseRunFolder({dir, "/opt/q/bin/quillane", c.xdgDataHome, c.home}, error);
        EXPECT_FALSE(run.portable);
        if (c.folder.empty()) {
            EXPECT_NE(error, "");
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(run.folder, c.folder);
        }
    }
}

TEST_F(RunFolderTest, InstalledPicturesAreFoundBesideTheBinFolderWhereverThePrefixMoved) {
    std::filesystem::create_directories(Path("moved/prefix/bin"));
    std::filesystem::create_directories(Path("moved/prefix/share/quillane/Images"));
    std::string error;
    const RunFolder run =
        ChooseRunFolder({dir, Path("moved/prefix/bin/quillane"), "", "/home/u"}, error);
    // The pictures are found from the program's own path: "bin/quillane" under the prefix leads to
    // "share/quillane/" beside it.
    EXPECT_EQ(run.resources, Path("moved/prefix/share/quillane/"));
}

TEST_F(RunFolderTest, EnteringCreatesTheFolderPrivatelyAndMakesItTheWorkingDirectory) {
    // With a null buffer getcwd allocates the result, so both paths are freed here.
    char* before = getcwd(nullptr, 0);
    RunFolder run;
    run.folder = Path("data/deep/quillane");
    run.portable = false;
    std::string error;
    ASSERT_TRUE(EnterRunFolder(run, error)) << error;
    char* now = getcwd(nullptr, 0);
    EXPECT_EQ(std::string(now), run.folder);
    free(now);
    // Masking with perms::all compares the nine permission bits alone, so a set-group-ID bit
    // inherited from the parent folder cannot fail the test; owner_all is 0700.
    EXPECT_EQ(std::filesystem::status(run.folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    ASSERT_EQ(chdir(before), 0);
    free(before);

    // A file where the folder should be cannot be entered; the reason names it.
    Write(Path("file"), "x");
    run.folder = Path("file/quillane");
    EXPECT_FALSE(EnterRunFolder(run, error));
    EXPECT_NE(error.find(Path("file/quillane")), std::string::npos);
}

TEST(RunFolderPictures, PicturesComeFromTheChosenFolder) {
    // Holds only while no run folder has been set in this process, when the path stays relative to
    // the working directory.
    EXPECT_EQ(PicturePath("some.gif"), "Images/some.gif");  // the windows' tests
    RunFolder installed{"/home/u/.local/share/quillane", "/usr/share/quillane/", false};
    SetCurrentRunFolder(installed);
    // The folder is joined as it stands, which is why resources ends in a slash.
    EXPECT_EQ(PicturePath("some.gif"), "/usr/share/quillane/Images/some.gif");
    EXPECT_NE(DescribeRunFolder(installed).Find("/home/u/.local/share/quillane"), wxNOT_FOUND);
    // Back to the default, so that later tests in this process get relative picture paths again.
    SetCurrentRunFolder(RunFolder{});
}

}  // namespace
