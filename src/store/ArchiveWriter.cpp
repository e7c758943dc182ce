// ArchiveWriter: the thread that writes whole list files.
#include "ArchiveWriter.h"

#include <utility>

ArchiveWriter::~ArchiveWriter() { Finish(); }

void ArchiveWriter::Start(ArticleList::WholeSave save, std::function<void()> ended) {
    job = std::move(save);
    worker = std::thread([this, ended = std::move(ended)] {
        job.Write();
        if (ended) ended();
    });
}

std::optional<ArticleList::WholeSave> ArchiveWriter::Finish() {
    if (!worker.joinable()) return std::nullopt;
    worker.join();
    ArticleList::WholeSave done = std::move(job);
    job = ArticleList::WholeSave();
    return done;
}
