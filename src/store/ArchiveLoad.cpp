// The archive's load on a thread of its own.
#include "ArchiveLoad.h"

#include <sys/stat.h>

#include <chrono>

// The thread loads into a list of its own, then moves it into loaded and sets over under the lock.
// Progress and the stop request pass through atomics in control, and fileSize is set before the
// thread starts, so these need no lock. The owner calls Wait and then Take, or Stop to give up.
ArchiveLoad::ArchiveLoad(std::string file, LastLine lastLine, int prepareFrom,
                         std::function<void()> ended)
    : path(std::move(file)) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        fileSize = static_cast<uint64_t>(st.st_size);
    thread = std::thread([this, lastLine, prepareFrom, ended = std::move(ended)] {
        Loaded got;
        got.result = got.list.Load(path, lastLine, &control);
        // Building the index and the copies' memory takes hundreds of
        // milliseconds for a million records: here, not on the list's thread.
        if (got.result.status != LoadStatus::Stopped && got.list.GetCount() >= prepareFrom &&
            !control.stop.load())
            got.list.PrepareForCopies();
        {
            std::lock_guard<std::mutex> hold(lock);
            loaded = std::move(got);
            over = true;
        }
        changed.notify_all();
        if (ended) ended();
    });
}

ArchiveLoad::~ArchiveLoad() { Stop(); }

ArchiveLoad::Progress ArchiveLoad::Now() const {
    Progress now;
    now.bytesRead = control.bytesRead.load(std::memory_order_relaxed);
    now.records = control.records.load(std::memory_order_relaxed);
    now.fileSize = fileSize;
    return now;
}

bool ArchiveLoad::Wait(int ms) {
    std::unique_lock<std::mutex> hold(lock);
    // The flag is tested before sleeping, so an end that came before this call is not missed.
    return changed.wait_for(hold, std::chrono::milliseconds(ms), [this] { return over; });
}

ArchiveLoad::Loaded ArchiveLoad::Take() {
    // After the join the load's thread no longer touches loaded, so no lock is needed.
    if (thread.joinable()) thread.join();
    return std::move(loaded);
}

void ArchiveLoad::Stop() {
    // Set before the join, which would otherwise last until the load had run its full course.
    control.stop.store(true);
    if (thread.joinable()) thread.join();
    loaded = Loaded();
}
