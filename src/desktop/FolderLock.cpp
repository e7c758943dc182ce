// The data folder's lock.
#include "FolderLock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

FolderLock::~FolderLock() {
    if (fd >= 0) close(fd);
}

FolderLock::Owner FolderLock::TryOwn(const std::string& folder) {
    if (fd >= 0) return Owner::Us;
    error.clear();
    const std::string path = folder + "/.lock";
    // The lock file is never written: a second start changes nothing. On a
    // read-only folder an existing file still takes a lock when read-only.
    int lockFd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (lockFd < 0 && (errno == EROFS || errno == EACCES))
        lockFd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (lockFd < 0) {
        error = "cannot open '" + path + "': " + std::strerror(errno);
        return Owner::Unknown;
    }
    while (flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EINTR) continue;
        close(lockFd);
        if (err == EWOULDBLOCK) return Owner::Another;
        error = "cannot lock '" + path + "': " + std::strerror(err);
        return Owner::Unknown;
    }
    fd = lockFd;
    return Owner::Us;
}
