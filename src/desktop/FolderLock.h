// FolderLock: one running instance per data folder.
#pragma once

#include <string>

// Ownership of a data folder by this process: an advisory lock (flock) on
// the file ".lock" in the folder, held for the life of the object. The
// system drops the lock when the process ends, however it ends, so a crash
// never leaves the folder locked.
class FolderLock {
public:
    enum class Owner {
        Us,       // this process owns the folder now
        Another,  // another process holds it; nothing in the folder was changed
        Unknown,  // the lock could not be taken or tested (see Error)
    };

    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Tries to own folder, which must exist, without waiting.
    Owner TryOwn(const std::string& folder);
    // Why the last TryOwn gave Unknown.
    const std::string& Error() const { return error; }

private:
    int fd = -1;
    std::string error;
};
