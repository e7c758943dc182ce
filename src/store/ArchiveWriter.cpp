// ArchiveWriter: the thread that writes whole list files.
#include "ArchiveWriter.h"

#include <utility>

// Destroying a joinable std::thread ends the program, so the write is joined first; its outcome is
// dropped.
ArchiveWriter::~ArchiveWriter() { Finish(); }

std::optional<ArchiveWriter::WriteId> ArchiveWriter::Start(ArticleList::WholeSave save,
                                                           std::function<void(WriteId)> ended) {
    if (Busy()) return std::nullopt;
    job = std::move(save);
    const WriteId id = ++current;
    worker = std::thread([this, id, ended = std::move(ended)] {
        job.Write();
        if (ended) ended(id);
    });
    return id;
}

std::optional<ArticleList::WholeSave> ArchiveWriter::Finish() {
    if (!worker.joinable()) return std::nullopt;
    worker.join();
    // job may be touched only after the join: until then the worker writes its result into it.
    ArticleList::WholeSave done = std::move(job);
    job = ArticleList::WholeSave();
    return done;
}

std::optional<ArticleList::WholeSave> ArchiveWriter::Finish(WriteId id) {
    // A late report of write 1 while write 2 runs finds current at 2 and returns without waiting.
    if (id != current) return std::nullopt;
    return Finish();
}
