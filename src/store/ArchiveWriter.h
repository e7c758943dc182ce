// ArchiveWriter: writes a whole list file on a thread of its own, one write
// at a time, so that rewriting a large archive never holds the thread that
// owns the list.
#pragma once

#include <functional>
#include <optional>
#include <thread>

#include "Article.h"

class ArchiveWriter {
public:
    ArchiveWriter() = default;
    // Waits for the write in flight.
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // A write was started and Finish has not taken it yet.
    bool Busy() const { return worker.joinable(); }
    // Writes save on the writing thread, then calls ended there: it should
    // only ask the list's thread to call Finish. Only when not Busy.
    void Start(ArticleList::WholeSave save, std::function<void()> ended);
    // Waits for the write started last and hands it back with its outcome;
    // nothing when Finish already took it.
    std::optional<ArticleList::WholeSave> Finish();

private:
    std::thread worker;
    ArticleList::WholeSave job;  // the writing thread's alone until Finish joins it
};
