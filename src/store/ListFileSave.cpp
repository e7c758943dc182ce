// Writing an ArticleList to its list file: appending what is new, writing
// the file whole, whole saves written on another thread, and the snapshots
// other threads read.
#include "Article.h"

#include <utility>

#include "ListText.h"
#include "standalones.h"

using namespace list_text;

namespace {

// Appends the line of a record to out.
void WriteLine(const Article& a, std::string& out) {
    out += a.link;
    out += '|';
    out += a.title;
    if (!(a.description == kNoField && a.creator == kNoField && a.state == kNoField)) {
        out += '|';
        out += a.description;
        out += '|';
        out += a.creator;
        out += '|';
        out += a.state;
    }
    out += '\n';
}

// Empties records and leaves it room for a list of count records and some
// growth, in pages already touched.
void ReadyForCopy(std::vector<Article>& records, size_t count) {
    records.clear();
    if (records.capacity() >= count + count / 8) return;
    records.resize(count + count / 4 + 1024);
    records.clear();
}

}  // namespace

bool list_text::SanitiseStored(std::string_view field) {
    // Only bytes the list copied can hold a "|" or a line end, and those are
    // its own to change.
    return SanitiseInPlace(const_cast<char*>(field.data()), field.size());
}

FileResult ArticleList::Save(const std::string& path) {
    if (std::optional<FileResult> appended = SaveByAppending(path)) return *appended;
    return SaveWhole(path);
}

std::optional<FileResult> ArticleList::SaveByAppending(const std::string& file) {
    const size_t count = static_cast<size_t>(GetCount());
    if (wholeSaveNeeded || file != savedPath || savedCount > count) return std::nullopt;
    const std::optional<FileIdentity> now = IdentityOf(file);
    if (!now || *now != savedIdentity) return std::nullopt;  // another program wrote it
    if (savedCount == count) return FileResult();
    std::string lines;
    for (size_t i = savedCount; i < count; ++i) {
        Article& a = articles[liveFrom + i];
        if (SanitiseStored(a.link) && indexed) DropIndex();
        SanitiseStored(a.title);
        SanitiseStored(a.description);
        SanitiseStored(a.creator);
        WriteLine(a, lines);
    }
    const AppendResult appended = AppendToFile(file, lines, savedIdentity);
    switch (appended.status) {
        case AppendStatus::Appended:
            if (cleanCount >= savedCount) cleanCount = count;
            savedIdentity = appended.identity;
            savedCount = count;
            return FileResult();
        case AppendStatus::Changed: return std::nullopt;
        case AppendStatus::Failed: break;
    }
    wholeSaveNeeded = true;
    return appended.result;
}

FileResult ArticleList::SaveWhole(const std::string& path) {
    wholeSaveNeeded = true;
    AtomicFileWriter out(path);
    if (!out.Open()) return out.Commit();
    for (int i = 0; i < GetCount(); ++i) WriteRecord(i, out);
    cleanCount = static_cast<size_t>(GetCount());
    FileResult result = out.Commit();
    if (result) {
        savedPath = path;
        savedIdentity = out.Written();
        savedCount = static_cast<size_t>(GetCount());
        wholeSaveNeeded = false;
    }
    return result;
}

bool ArticleList::WriteRecord(int index, AtomicFileWriter& out) {
    Article& a = articles[liveFrom + static_cast<size_t>(index)];
    const bool linkChanged = SanitiseStored(a.link);
    // A changed link is filed under its old text; the first one empties the index.
    if (linkChanged && indexed) DropIndex();
    SanitiseStored(a.title);
    SanitiseStored(a.description);
    SanitiseStored(a.creator);
    // One buffer for every line a thread writes.
    thread_local std::string line;
    line.clear();
    WriteLine(a, line);
    out.Write(line);
    return linkChanged;
}

void ArticleList::SanitiseUnclean() {
    // Sanitised here, while no other thread reads the records; the rest
    // were sanitised before, so the bytes of a copy never change again.
    for (size_t i = cleanCount; i < static_cast<size_t>(GetCount()); ++i) {
        Article& a = articles[liveFrom + i];
        if (SanitiseStored(a.link) && indexed) DropIndex();
        SanitiseStored(a.title);
        SanitiseStored(a.description);
        SanitiseStored(a.creator);
    }
    cleanCount = static_cast<size_t>(GetCount());
}

std::vector<std::shared_ptr<char[]>> ArticleList::SharedBlocks() const {
    std::vector<std::shared_ptr<char[]>> blocks = text.Shared();
    // Records a reclaim has not reached yet view the blocks it moves from.
    blocks.insert(blocks.end(), retiring.Shared().begin(), retiring.Shared().end());
    return blocks;
}

void ArticleList::TakeSnapshot(Snapshot& into) {
    SanitiseUnclean();
    // Page faults into fresh memory cost several times the copy.
    if (into.records.capacity() < static_cast<size_t>(GetCount()) &&
        spareSnapshot.capacity() >= static_cast<size_t>(GetCount()))
        into.records = std::exchange(spareSnapshot, {});
    into.records.assign(articles.begin() + Live(), articles.end());
    into.blocks = SharedBlocks();
}

void ArticleList::TakeSnapshot(const std::vector<int>& positions, Snapshot& into) {
    SanitiseUnclean();
    into.records.clear();
    into.records.reserve(positions.size());
    for (int p : positions) into.records.push_back((*this)[p]);
    into.blocks = SharedBlocks();
}

ArticleList::WholeSave ArticleList::TakeWholeSave(const std::string& path) {
    wholeSaveNeeded = true;
    SanitiseUnclean();
    WholeSave save;
    save.path = path;
    // Into memory touched before: a fresh 88 MB would cost far more than the copy.
    save.records = std::move(spareRecords);
    save.records.assign(articles.begin() + Live(), articles.end());
    save.count = save.records.size();
    if (save.count > 0) {
        save.first = save.records.front();
        save.last = save.records.back();
    }
    save.blocks = SharedBlocks();
    save.changes = changes;
    return save;
}

void ArticleList::WholeSave::Write() {
    AtomicFileWriter out(path);
    if (out.Open()) {
        std::string line;
        for (const Article& a : records) {
            line.clear();
            WriteLine(a, line);
            out.Write(line);
        }
    }
    result = out.Commit();
    if (result) written = out.Written();
    ReadyForCopy(records, count);
}

void ArticleList::PrepareForCopies() {
    EnsureIndex();
    ReadyForCopy(spareRecords, static_cast<size_t>(GetCount()));
    ReadyForCopy(spareSnapshot, static_cast<size_t>(GetCount()));
}

void ArticleList::WholeSaveDone(WholeSave save) {
    spareRecords = std::move(save.records);
    if (!save.result || changes != save.changes) return;
    // The list may have been replaced (loaded) meanwhile: the records still
    // view the very bytes of the copy, which no other list can hold.
    const size_t count = save.count;
    if (static_cast<size_t>(GetCount()) < count) return;
    const auto same = [](const Article& a, const Article& b) {
        return a.link.data() == b.link.data() && a.title.data() == b.title.data() &&
               a.description.data() == b.description.data() &&
               a.creator.data() == b.creator.data() && a.state.data() == b.state.data();
    };
    if (count > 0 && !(same(articles[liveFrom], save.first) &&
                       same(articles[liveFrom + count - 1], save.last)))
        return;
    // Records appended since are appended by the next save.
    savedPath = save.path;
    savedIdentity = save.written;
    savedCount = count;
    wholeSaveNeeded = false;
}
