// ArchiveLoad: reads the archive on a thread of its own, so that the program
// is up at once however large its archive is.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "Article.h"

class ArchiveLoad {
public:
    // How far a load got: bytes read of the file's size (0 for a file whose
    // size is not known, such as a pipe), and the records read so far.
    struct Progress {
        uint64_t bytesRead = 0;
        uint64_t fileSize = 0;
        uint64_t records = 0;
    };
    struct Loaded {
        ArticleList list;
        LoadResult result;
    };

    // Starts ArticleList::Load of path at once. A list of prepareFrom
    // records or more is then readied for its first search and whole save
    // on the same thread (PrepareForCopies). ended runs on the load's
    // thread once it is over: it should only ask the list's thread to Take
    // it.
    ArchiveLoad(std::string path, LastLine lastLine, int prepareFrom, std::function<void()> ended);
    // Stops the load and waits for its thread.
    ~ArchiveLoad();
    ArchiveLoad(const ArchiveLoad&) = delete;
    ArchiveLoad& operator=(const ArchiveLoad&) = delete;

    // The file's size as it was when the load started, read before it.
    uint64_t FileSize() const { return fileSize; }
    Progress Now() const;
    // Whether the load is over, waiting for it up to ms milliseconds.
    bool Wait(int ms);
    // The loaded list and its result, once Wait said the load is over; the
    // list is empty after the first Take.
    Loaded Take();
    // Asks the load to stop (at its next slice of the file: within a few
    // milliseconds) and waits for its thread; nothing is left to Take.
    void Stop();
    bool Stopped() const { return control.stop.load(); }

private:
    const std::string path;
    uint64_t fileSize = 0;
    LoadControl control;
    std::mutex lock;
    std::condition_variable changed;
    bool over = false;  // guarded by lock
    Loaded loaded;      // the thread's until over is set
    std::thread thread;
};
