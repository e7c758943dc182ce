// ArchiveWriter: writes a whole list file on a thread of its own, one write
// at a time, so that rewriting a large archive never holds the thread that
// owns the list.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

#include "Article.h"

class ArchiveWriter {
public:
    // Tells one write from another.
    using WriteId = uint64_t;

    ArchiveWriter() = default;
    // Waits for the write in flight.
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // A write was started and Finish has not taken it yet.
    bool Busy() const { return worker.joinable(); }
    // Writes save on the writing thread, then calls ended there with the
    // write's id: it should only ask the list's thread to call Finish(id).
    // Refused, with nothing started, while Busy: one write at a time.
    [[nodiscard]] std::optional<WriteId> Start(ArticleList::WholeSave save,
                                               std::function<void(WriteId)> ended);
    // Waits for the write in flight, whichever it is, and hands it back with
    // its outcome; nothing when no write is in flight.
    std::optional<ArticleList::WholeSave> Finish();
    // Hands back write id, whose end was reported; nothing when it was
    // taken already. Never waits for a later write.
    std::optional<ArticleList::WholeSave> Finish(WriteId id);

private:
    std::thread worker;
    ArticleList::WholeSave job;  // the writing thread's alone until Finish joins it
    WriteId current = 0;         // of the write in flight, or of the last one
};
