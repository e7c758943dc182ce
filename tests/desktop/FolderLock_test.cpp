// The data folder's lock, tried from real second processes: one owner at a
// time, a refused start changes nothing, and a killed owner frees it.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FolderLock.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

// What TryOwn gives in a new process, as its exit status.
int OwnerInAnotherProcess(const std::string& folder, uid_t asUser = 0) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (asUser && seteuid(asUser) != 0) _exit(100);
        FolderLock lock;
        _exit(static_cast<int>(lock.TryOwn(folder)));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr int kUs = static_cast<int>(FolderLock::Owner::Us);
constexpr int kAnother = static_cast<int>(FolderLock::Owner::Another);

// Every entry of the folder with its size and change times.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::directory_iterator(folder)) {
        struct stat st;
        lstat(e.path().c_str(), &st);
        entries[e.path().filename()] = std::to_string(st.st_size) + " " +
                                       std::to_string(st.st_mtim.tv_nsec) + " " +
                                       std::to_string(st.st_ctim.tv_nsec);
    }
    return entries;
}

using FolderLockTest = TempDirTest;

TEST_F(FolderLockTest, OneOwnerAtATimeAndASecondStartChangesNothing) {
    FolderLock lock;
    ASSERT_EQ(lock.TryOwn(dir), FolderLock::Owner::Us) << lock.Error();
    Write(Path("master.txt"), "the archive\n");
    const auto before = Snapshot(dir);
    EXPECT_EQ(OwnerInAnotherProcess(dir), kAnother);
    EXPECT_EQ(Snapshot(dir), before);
    // Asking again in the owning process keeps the one lock.
    EXPECT_EQ(lock.TryOwn(dir), FolderLock::Owner::Us);
}

TEST_F(FolderLockTest, TheLockDiesWithItsOwnerHoweverItEnds) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t owner = fork();
    if (owner == 0) {
        FolderLock lock;
        const char answer = lock.TryOwn(dir) == FolderLock::Owner::Us ? 'y' : 'n';
        (void)!write(ready[1], &answer, 1);
        pause();
        _exit(0);
    }
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    EXPECT_EQ(OwnerInAnotherProcess(dir), kAnother);
    kill(owner, SIGKILL);
    waitpid(owner, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(OwnerInAnotherProcess(dir), kUs);
}

TEST_F(FolderLockTest, AFolderTheUserMayOnlyReadIsStillLocked) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to try the lock as another user";
    {
        FolderLock earlier;  // an earlier run left the lock file
        ASSERT_EQ(earlier.TryOwn(dir), FolderLock::Owner::Us);
    }
    chmod(Path(".lock").c_str(), 0644);
    chmod(dir.c_str(), 0555);
    cleanups.push_back([this] { chmod(dir.c_str(), 0755); });
    EXPECT_EQ(OwnerInAnotherProcess(dir, 65534), kUs);
    // And a second one as that user is refused.
    FolderLock held;
    ASSERT_EQ(held.TryOwn(dir), FolderLock::Owner::Us);
    EXPECT_EQ(OwnerInAnotherProcess(dir, 65534), kAnother);
}

TEST_F(FolderLockTest, AMissingFolderIsUnknownAndSaysWhy) {
    FolderLock lock;
    EXPECT_EQ(lock.TryOwn(Path("absent")), FolderLock::Owner::Unknown);
    EXPECT_NE(lock.Error().find(Path("absent") + "/.lock"), std::string::npos) << lock.Error();
}

}  // namespace
