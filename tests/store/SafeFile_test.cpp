// Crash-safe saving: permissions, links, moving aside, copying, and saves of
// the three user files that fail (file-size limit, full disk, read-only
// mount, read-only folder or file) without touching the previous file.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <atomic>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "Article.h"
#include "Configuration.h"
#include "SafeFile.h"
#include "TempDir.h"

// Every umask call of this program, counted, then made as the C library
// makes it: the definition here takes the place of the library's.
std::atomic<int> umaskCalls{0};
// The call goes straight to the kernel through syscall because calling umask here would enter this
// same function again without end. The C linkage gives it the library's symbol name, so calls made
// by code linked into the program are counted as well.
extern "C" mode_t umask(mode_t mask) {
    ++umaskCalls;
    return static_cast<mode_t>(syscall(SYS_umask, mask));
}

namespace {

// The mask 07777 drops the file type and keeps the permission bits with set-user-ID, set-group-ID
// and sticky: a regular file's 0100644 becomes 0644. A path that stat cannot reach gives 0, which
// matches none of the modes expected below.
mode_t ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

using SafeFile = TempDirTest;

// The usual mode is 0666 less the umask: 0666 & ~022 = 0644, and 0666 & ~002 = 0664. A temporary
// file's private mode such as 0600, carried over to the finished file, would fail both checks. The
// umask belongs to the whole process, so it is put back before the results are looked at.
TEST_F(SafeFile, NewFileGetsTheUsualPermissions) {
    const mode_t old = umask(022);
    EXPECT_TRUE(WriteFileAtomically(Path("a.txt"), "x"));
    umask(002);
    EXPECT_TRUE(WriteFileAtomically(Path("b.txt"), "x"));
    umask(old);
    EXPECT_EQ(ModeOf(Path("a.txt")), 0644u);
    EXPECT_EQ(ModeOf(Path("b.txt")), 0664u);
}

TEST_F(SafeFile, SavingNeverTouchesTheUmask) {
    // The writer thread saves while the GUI thread creates files: a save that
    // changed the process's umask, even for a moment, could give a file the
    // other thread creates the wrong mode.
    const mode_t old = umask(027);
    // Reset after the test's own umask call and read again before the old mask is restored, so
    // that the count covers the saves alone.
    umaskCalls = 0;
    EXPECT_TRUE(WriteFileAtomically(Path("new.txt"), "x"));
    // The first save creates the file and this one replaces it, two cases that may settle the mode
    // differently. The list save below adds the route that the archive takes.
    EXPECT_TRUE(WriteFileAtomically(Path("new.txt"), "y"));
    ArticleList list;
    list.Append("http://a", "t", "d", "c", "enabled");
    EXPECT_TRUE(list.Save(Path("master.txt")));
    EXPECT_EQ(umaskCalls.load(), 0);
    umask(old);
    EXPECT_EQ(ModeOf(Path("new.txt")), 0640u);
    EXPECT_EQ(ModeOf(Path("master.txt")), 0640u);
}

TEST_F(SafeFile, ReplacedFileKeepsItsModeAndLeavesNoTemporaryFile) {
    Write(Path("a.txt"), "old");
    // Under a umask of 022 a new file would get 0644, so finding 0640 afterwards shows that the
    // mode came from the file that was replaced.
    chmod(Path("a.txt").c_str(), 0640);
    ASSERT_TRUE(WriteFileAtomically(Path("a.txt"), "new"));
    EXPECT_EQ(Read(Path("a.txt")), "new");
    EXPECT_EQ(ModeOf(Path("a.txt")), 0640u);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"a.txt"});
}

TEST_F(SafeFile, SymbolicLinkIsWrittenThrough) {
    std::filesystem::create_directory(Path("real"));
    Write(Path("real/master.txt"), "old");
    // The link's text is relative and counts from the folder that holds the link, not from the
    // working directory of the test.
    std::filesystem::create_symlink("real/master.txt", Path("master.txt"));
    ASSERT_TRUE(WriteFileAtomically(Path("master.txt"), "new"));
    // A plain rename onto master.txt would turn the link into a regular file and leave the old
    // bytes in real/, so both the link and its target are checked.
    EXPECT_TRUE(std::filesystem::is_symlink(Path("master.txt")));
    EXPECT_EQ(Read(Path("real/master.txt")), "new");
}

TEST_F(SafeFile, LinkWhoseTargetIsMissingIsRefusedAndKept) {
    // A link onto a drive that is not mounted: replacing the link would
    // orphan the real file once the drive is back.
    const std::string target = Path("drive/master.txt");
    std::filesystem::create_symlink(target, Path("master.txt"));
    EXPECT_EQ(DanglingLinkTarget(Path("master.txt")), target);
    const FileResult r = WriteFileAtomically(Path("master.txt"), "new");
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find("it is a symbolic link to '" + target + "', which cannot be reached"),
              std::string::npos)
        << r.error;
    EXPECT_TRUE(std::filesystem::is_symlink(Path("master.txt")));
    EXPECT_EQ(std::filesystem::read_symlink(Path("master.txt")), target);
    // Refusing also means not creating the missing folder: a file written there would be hidden
    // once the drive is mounted over it.
    EXPECT_FALSE(std::filesystem::exists(Path("drive")));
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"master.txt"});
}

// The three cases that must give nullopt are a regular file, a link that resolves, and a name that
// does not exist. The last matters for a first save, which must not be mistaken for a broken link.
TEST_F(SafeFile, OnlyALinkToNothingIsDangling) {
    Write(Path("plain.txt"), "x");
    std::filesystem::create_symlink("plain.txt", Path("good"));
    EXPECT_EQ(DanglingLinkTarget(Path("plain.txt")), std::nullopt);
    EXPECT_EQ(DanglingLinkTarget(Path("good")), std::nullopt);
    EXPECT_EQ(DanglingLinkTarget(Path("absent")), std::nullopt);
}

TEST_F(SafeFile, StaleTemporaryFilesOfOurNamesAloneAreRemoved) {
    // What saves killed halfway leave, beside files that only look alike.
    for (const char* name : {".master.txt.a1B2c3", ".master.txt.ZZZZZZ", ".config.txt.000000",
                             ".feeds.txt.xY9xY9", ".master_backup.txt.Qq1Qq1"})
        Write(Path(name), std::string(1000, 'x'));
    // Each name misses the pattern in one way: five characters after the last dot, seven, a "-"
    // among the six, a file not in the list passed below, the real file itself, no suffix, no
    // leading dot, or an unrelated dot file.
    const std::vector<std::string> kept = {
        ".master.txt.a1B2c",   ".master.txt.a1B2c3d", ".master.txt.a1-2c3", ".other.txt.a1B2c3",
        "master.txt",          ".master.txt",         "master.txt.a1B2c3",  ".lock"};
    for (const std::string& name : kept) Write(Path(name), "keep");
    // The names of this folder and of the link below do fit the pattern, with six letters or
    // digits at the end, so their type alone must save them. The link leads to a regular file, so
    // a check that followed links would wrongly accept it.
    std::filesystem::create_directory(Path(".master.txt.dir123"));
    std::filesystem::create_symlink("master.txt", Path(".master.txt.lnk123"));

    const RemovedFiles removed = RemoveStaleTemporaryFiles(
        dir, {"master.txt", "feeds.txt", "config.txt", "master_backup.txt"});
    EXPECT_EQ(removed.names.size(), 5u);
    // Five files of 1000 bytes each.
    EXPECT_EQ(removed.bytes, 5000u);
    std::vector<std::string> expected = kept;
    expected.push_back(".master.txt.dir123");
    expected.push_back(".master.txt.lnk123");
    // The names are brought into sorted order, the order in which they are compared with the
    // folder's listing.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(dir), expected);
}

// Ties the name the writer chooses to the pattern the cleaner accepts. If one changed without the
// other, files left by killed saves would stay for good.
TEST_F(SafeFile, TheWritersTemporaryFileHasTheNameTheCleanerLooksFor) {
    AtomicFileWriter writer(Path("master.txt"));
    ASSERT_TRUE(writer.Open());
    // Between Open and Commit the temporary file is the sole entry, since master.txt does not
    // exist yet.
    const std::vector<std::string> names = Entries(dir);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(IsTemporaryFileOf(names[0], "master.txt")) << names[0];
}

// A small piece is still waiting in the buffer when a piece larger than the buffer arrives, so it
// has to be written out first or the order is lost. Each piece has its own letter and length (100,
// 101 and 102 bytes, and 3 MiB plus 0, 1 and 2), so a lost, doubled or swapped piece shows up in
// the comparison.
TEST_F(SafeFile, StreamedWritesOfAnySizeArriveInOrder) {
    std::string expected;
    AtomicFileWriter writer(Path("big.txt"));
    ASSERT_TRUE(writer.Open());
    for (int i = 0; i < 3; ++i) {
        const std::string small(100 + i, static_cast<char>('a' + i));
        const std::string large((3 << 20) + i, static_cast<char>('x' + i));  // over the buffer
        writer.Write(small);
        writer.Write(large);
        expected += small + large;
    }
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(Read(Path("big.txt")), expected);
}

TEST_F(SafeFile, WriterDroppedWithoutCommitChangesNothing) {
    Write(Path("a.txt"), "old");
    {
        // The inner block ends the writer's life before the folder is examined; its destructor has
        // to remove the temporary file.
        AtomicFileWriter writer(Path("a.txt"));
        ASSERT_TRUE(writer.Open());
        writer.Write("half a fi");
    }
    EXPECT_EQ(Read(Path("a.txt")), "old");
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"a.txt"});
}

TEST_F(SafeFile, MissingFolderIsReportedWithTheFileName) {
    const FileResult r = WriteFileAtomically(Path("no/such/a.txt"), "x");
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find("no/such/a.txt"), std::string::npos) << r.error;
}

TEST_F(SafeFile, CopyReplacesTheDestinationWithTheExactBytes) {
    // The length 6 is given explicitly because the NUL would otherwise end the string after three
    // bytes. The 3 MiB that follow make the copy take more than one bufferful.
    const std::string bytes = std::string("a|\xFF\0b\n", 6) + std::string(3 << 20, 'z');
    Write(Path("master.txt"), bytes);
    Write(Path("master_backup.txt"), "older backup");
    ASSERT_TRUE(CopyFileAtomically(Path("master.txt"), Path("master_backup.txt")));
    EXPECT_EQ(Read(Path("master_backup.txt")), bytes);
}

TEST_F(SafeFile, CopyOfAMissingFileFailsAndKeepsTheDestination) {
    Write(Path("master_backup.txt"), "older backup");
    const FileResult r = CopyFileAtomically(Path("master.txt"), Path("master_backup.txt"));
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find("master.txt"), std::string::npos);
    EXPECT_EQ(Read(Path("master_backup.txt")), "older backup");
    // The exact listing shows that the failed copy left neither a temporary file nor an empty
    // master.txt.
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"master_backup.txt"});
}

// The same name is moved aside three times in quick succession, so names built from the time alone
// would collide. The contents are read after the last move, which exposes a later move that
// overwrote an earlier file.
TEST_F(SafeFile, MoveAsideNeverReplacesAnything) {
    std::vector<std::string> moved;
    for (int i = 0; i < 3; ++i) {
        Write(Path("master.txt"), "bytes " + std::to_string(i));
        std::string to;
        ASSERT_TRUE(MoveAside(Path("master.txt"), "unreadable", to));
        EXPECT_FALSE(std::filesystem::exists(Path("master.txt")));
        // Calling rfind with position 0 tests for a prefix. The tag goes between stem and
        // extension, so the moved file still ends in ".txt".
        EXPECT_EQ(to.rfind(Path("master-unreadable-"), 0), 0u) << to;
        EXPECT_EQ(to.substr(to.size() - 4), ".txt");
        moved.push_back(to);
    }
    // Within one second the names differ by a number; each keeps its bytes.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Read(moved[i]), "bytes " + std::to_string(i));
}

TEST_F(SafeFile, MoveAsideTakesADirectoryToo) {
    std::filesystem::create_directory(Path("master.txt"));
    std::string to;
    ASSERT_TRUE(MoveAside(Path("master.txt"), "unreadable", to));
    EXPECT_TRUE(std::filesystem::is_directory(to));
}

// ---- Saves that fail -------------------------------------------------------

// One of the three user files, saved through the code the program uses.
struct UserFile {
    const char* name;
    // The contents must exceed both the 4096-byte limit and the 64 KiB file system used below, or
    // the save would succeed. The 2000 archive records come to about 75 KB, the 5000 feeds to
    // about 94 KB, and the configuration's filter alone has 100000 characters.
    std::function<FileResult(const std::string&)> save;  // writes new, larger contents
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const UserFile& f, std::ostream* os) { *os << f.name; }

const UserFile kUserFiles[] = {
    {"master.txt",
     [](const std::string& path) {
         ArticleList archive;
         for (int i = 0; i < 2000; ++i)
             archive.Append("http://x/" + std::to_string(i), "a new title", "d", "c", "enabled");
         return archive.Save(path);
     }},
    {"feeds.txt",
     [](const std::string& path) {
         ArticleList feeds;
         // Three single blanks select the short line "link|title", so feeds need more records than
         // the archive to reach the size.
         for (int i = 0; i < 5000; ++i) feeds.Append("http://feed/" + std::to_string(i), "n", " ", " ", " ");
         return feeds.Save(path);
     }},
    {"config.txt",
     [](const std::string& path) {
         Configuration c;
         c.filter = wxString(wxT('q'), 100000);
         c.limitValue = 500;
         return SaveConfigurationFile(path, c);
     }},
};

// How the save is made to fail. prepare() gets the folder that holds the old
// file (already written) and returns false to skip; run() makes the save.
struct FailureMethod {
    const char* name;
    // The reason for a skip is returned in why and shown in the test's output.
    std::function<bool(TempDirTest&, const std::string& folder, std::string& why)> prepare;
    // Takes the save as a callable so that it can be made either in this process or in a child
    // whose limits or user have been changed.
    std::function<FileResult(const std::function<FileResult()>&)> run;
};

// Serves the failures that hold for root too: a full disk, a read-only mount and an immutable
// file.
FileResult InProcess(const std::function<FileResult()>& save) { return save(); }

// Root passes over permission bits, so read-only files and folders would not stop it. The identity
// is given up in a child, which leaves the test process able to clean up afterwards.
FileResult AsNobody(const std::function<FileResult()>& save) {
    return RunInChild(
        [] {
            // An ordinary user is already bound by permissions and stays as it is. The group is
            // changed first, because after setuid the process no longer has the right to change
            // it.
            if (geteuid() == 0) {
                (void)!setgid(65534);
                (void)!setuid(65534);
            }
        },
        save);
}

// Mounting needs privileges that a test run often lacks, so a refusal is passed back as a reason
// to skip. The mount hides whatever the folder held, so it has to come before the old file is
// written.
bool MountTmpfs(const std::string& where, const char* options, std::string& why) {
    if (mount("tmpfs", where.c_str(), "tmpfs", 0, options) != 0) {
        why = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
        return false;
    }
    return true;
}

void PrintTo(const FailureMethod& m, std::ostream* os) { *os << m.name; }

const FailureMethod kFailureMethods[] = {
    {"file_size_limit", [](TempDirTest&, const std::string&, std::string&) { return true; },
     [](const std::function<FileResult()>& save) {
         return RunInChild(
             [] {
                 // With the signal ignored, a write beyond the limit returns EFBIG instead of
                 // ending the child. The FileSizeLimit tests below cover the default action.
                 std::signal(SIGXFSZ, SIG_IGN);
                 rlimit limit;
                 // The current values are read first so that the hard limit stays as it is and
                 // just the soft one is lowered. The old file, 33 bytes long, lies well below
                 // 4096.
                 getrlimit(RLIMIT_FSIZE, &limit);
                 limit.rlim_cur = 4096;
                 setrlimit(RLIMIT_FSIZE, &limit);
             },
             save);
     }},
    {"full_disk", [](TempDirTest&, const std::string& folder, std::string&) {
         // Fill what the small file system has left.
         std::ofstream filler(folder + "/filler", std::ios::binary);
         const std::string block(4096, 'f');
         // Writes blocks until the stream reports an error, which ends the loop once no room is
         // left. The filler exists before the folder is listed, so it does not count as a
         // leftover.
         while (filler.write(block.data(), block.size())) {}
         return true;
     },
     InProcess},
    {"read_only_mount", [](TempDirTest&, const std::string& folder, std::string& why) {
         // Changes the tmpfs already mounted on the folder, keeping its contents. This has to
         // follow the writing of the old file, which would be refused afterwards.
         if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
             why = std::string("cannot remount read-only: ") + std::strerror(errno);
             return false;
         }
         return true;
     },
     InProcess},
    {"read_only_folder", [](TempDirTest&, const std::string& folder, std::string&) {
         // The file itself stays writable: only the folder refuses.
         for (const auto& e : std::filesystem::directory_iterator(folder)) chmod(e.path().c_str(), 0666);
         // Without write permission on the folder no temporary file can be created or renamed. The
         // save must then fail rather than fall back to overwriting the writable file in place,
         // which a crash could leave half written.
         chmod(folder.c_str(), 0555);
         return true;
     },
     AsNobody},
    {"read_only_file", [](TempDirTest&, const std::string& folder, std::string&) {
         // The folder is open to everyone, so a temporary file could be created and renamed over
         // the old one: rename asks for permission on the folder, not on the file it replaces. The
         // save has to respect the file's own mode to pass.
         chmod(folder.c_str(), 0777);
         for (const auto& e : std::filesystem::directory_iterator(folder)) chmod(e.path().c_str(), 0444);
         return true;
     },
     AsNobody},
    {"immutable_file", [](TempDirTest& t, const std::string& folder, std::string& why) {
         for (const auto& e : std::filesystem::directory_iterator(folder)) {
             const std::string path = e.path().string();
             const int fd = open(path.c_str(), O_RDONLY);
             int flags = 0;
             // The flags are read before the immutable bit is added, so the file's other flags
             // survive. The comma expression sets the bit and then makes the second call, and it
             // is reached when open and the first call succeeded. File systems without these flags
             // lead to a skip.
             if (fd < 0 || ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 ||
                 (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags)) != 0) {
                 why = std::string("cannot make a file immutable: ") + std::strerror(errno);
                 if (fd >= 0) close(fd);
                 return false;
             }
             close(fd);
             // Registered as soon as the file is immutable, so that a failure on a later file
             // still leads to this one being released; an immutable file cannot be deleted, even
             // by root. The path is captured by value because the loop variable is gone by then.
             t.cleanups.push_back([path] {
                 // A read-only descriptor is enough to change the flags, and an immutable file
                 // could not be opened for writing.
                 const int f = open(path.c_str(), O_RDONLY);
                 int fl = 0;
                 ioctl(f, FS_IOC_GETFLAGS, &fl);
                 fl &= ~FS_IMMUTABLE_FL;
                 ioctl(f, FS_IOC_SETFLAGS, &fl);
                 close(f);
             });
         }
         return true;
     },
     InProcess},
};

// Compares the names as text, so an entry renamed in kFailureMethods must be renamed here too.
// Otherwise full_disk would fill the drive that holds the temporary folder, and read_only_mount
// would have no mount of its own to change.
bool NeedsTmpfs(const FailureMethod& m) {
    return std::string(m.name) == "full_disk" || std::string(m.name) == "read_only_mount";
}

// Pairs three files with six ways to fail, which gives 18 tests.
class FailedSave : public TempDirTest,
                   public testing::WithParamInterface<std::tuple<UserFile, FailureMethod>> {};

// The order matters: mount, write the old file, bring about the failure, list the folder, save,
// compare. The checks are the same for each pair: the save fails, its message holds the full path,
// the old bytes remain and the listing is unchanged.
TEST_P(FailedSave, KeepsThePreviousFileAndNamesIt) {
    const UserFile& file = std::get<0>(GetParam());
    const FailureMethod& method = std::get<1>(GetParam());
    const std::string folder = Path("User");
    std::filesystem::create_directory(folder);
    std::string why;
    if (NeedsTmpfs(method)) {
        if (!MountTmpfs(folder, "size=64k", why)) GTEST_SKIP() << why;
        // Registered straight after the mount so that a skip further down still unmounts it.
        // MNT_DETACH takes the mount out of the tree even while something is using it.
        cleanups.push_back([folder] { umount2(folder.c_str(), MNT_DETACH); });
    }
    const std::string path = folder + "/" + file.name;
    const std::string old = "http://old|the previous contents\n";
    Write(path, old);
    if (!method.prepare(*this, folder, why)) GTEST_SKIP() << why;
    // Listed after prepare, so that files it added, such as the filler, are in both listings.
    const std::vector<std::string> before = Entries(folder);

    const FileResult r = method.run([&] { return file.save(path); });

    // A folder left at 0555 could not be emptied by an ordinary user.
    cleanups.push_back([folder] { chmod(folder.c_str(), 0755); });
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find(path), std::string::npos) << r.error;
    EXPECT_EQ(Read(path), old);
    EXPECT_EQ(Entries(folder), before) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Everywhere, FailedSave,
    testing::Combine(testing::ValuesIn(kUserFiles), testing::ValuesIn(kFailureMethods)),
    [](const testing::TestParamInfo<std::tuple<UserFile, FailureMethod>>& info) {
        // GoogleTest accepts letters, digits and underscores in these names, so
        // "full_disk_master.txt" becomes "full_disk_master_txt".
        std::string name = std::string(std::get<1>(info.param).name) + "_" + std::get<0>(info.param).name;
        for (char& c : name)
            if (c == '.') c = '_';
        return name;
    });

// A file-size limit hit while writing: the write fails with EFBIG and the
// save reports it, where the limit's signal would otherwise end the process.
struct SizeLimitCase {
    const char* what;
    bool append;  // a save that appends, rather than one that writes the file whole
};

class FileSizeLimit : public TempDirTest, public testing::WithParamInterface<SizeLimitCase> {};

TEST_P(FileSizeLimit, IsAFailedSaveNotTheEndOfTheProgram) {
    const std::string path = Path("master.txt");
    std::string old;
    // Thirty lines make 770 bytes, below the limit of 4096.
    for (int i = 0; i < 30; ++i) old += "http://x/" + std::to_string(i) + "|t|d|c|enabled\n";
    Write(path, old);
    const bool append = GetParam().append;
    // The child keeps the signal's default action, as the program starts with.
    const FileResult r = RunInChild(
        [] {
            // The default action of SIGXFSZ ends the process, so the save itself has to keep the
            // signal from taking effect.
            std::signal(SIGXFSZ, SIG_DFL);
            rlimit limit;
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 4096;
            setrlimit(RLIMIT_FSIZE, &limit);
        },
        [&] {
            ArticleList archive;
            archive.Load(path, LastLine::DropTorn);
            // Changing a record that is already in the file rules out a save that just adds lines
            // at the end, so this case writes the file whole.
            if (!append) archive.Disable("http://x/0");
            // The new lines add about 7.7 KB to the 770 bytes. An appending save therefore crosses
            // the limit partway and must take back what it has already added for the old contents
            // to be found below.
            for (int i = 0; i < 200; ++i)
                archive.Append("http://new/" + std::to_string(i), "a new title", "d", "c",
                               "enabled");
            return archive.Save(path);
        });
    // Checked first and fatally, so that a child ended by the signal is not taken for a save that
    // reported its failure.
    ASSERT_NE(r.error, "child died");
    EXPECT_FALSE(r);
    // The system's text for EFBIG, which shows that the write's own error reached the message.
    EXPECT_NE(r.error.find("File too large"), std::string::npos) << r.error;
    EXPECT_EQ(Read(path), old);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"master.txt"});
}

INSTANTIATE_TEST_SUITE_P(Saves, FileSizeLimit,
                         testing::Values(SizeLimitCase{"append", true},
                                         SizeLimitCase{"whole", false}),
                         [](const testing::TestParamInfo<SizeLimitCase>& info) {
                             return std::string(info.param.what);
                         });

}  // namespace
