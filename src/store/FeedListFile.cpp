// The feed list file with its unshown lines kept.
#include "FeedListFile.h"

#include "TextLines.h"

LoadResult FeedListFile::Load(const std::string& path, ArticleList& feeds) {
    ArticleList fresh;
    std::vector<KeptLine> aside;
    std::vector<std::string_view> parts;
    int damaged = 0;
    int lineNumber = 0;
    const ReadResult read = ReadLines(path, [&](std::string_view line) {
        ++lineNumber;
        if (line.find('\0') != std::string_view::npos) {
            ++damaged;
            return;
        }
        if (!AppendListLine(fresh, line, parts))
            aside.push_back({std::string(line), lineNumber, static_cast<size_t>(fresh.GetCount())});
    });
    switch (read.status) {
        case ReadStatus::Missing: return {LoadStatus::Missing, 0, {}};
        case ReadStatus::Unreadable: return {LoadStatus::Unreadable, 0, read.error};
        case ReadStatus::Read: break;
    }
    kept = std::move(aside);
    loaded = fresh;
    feeds = std::move(fresh);
    return {damaged ? LoadStatus::Damaged : LoadStatus::Loaded, damaged, {}};
}

FileResult FeedListFile::Save(const std::string& path, ArticleList& feeds) {
    // Where each loaded record is now: the list only grows at the end, loses
    // records and changes a feed's address in place (a permanent redirect),
    // so an in-order match finds them again.
    const size_t count = static_cast<size_t>(loaded.GetCount());
    std::vector<int> now(count + 1, -1);
    now.back() = feeds.GetCount();
    std::vector<bool> taken(static_cast<size_t>(feeds.GetCount()), false);
    int next = 0;
    for (size_t k = 0; k < count; ++k) {
        const Article& was = loaded[static_cast<int>(k)];
        for (int j = next; j < feeds.GetCount(); ++j) {
            if (feeds[j].link == was.link && feeds[j].title == was.title) {
                now[k] = j;
                taken[static_cast<size_t>(j)] = true;
                next = j + 1;
                break;
            }
        }
    }
    // A record not found whose place holds an unmatched one of the same name
    // is that record with a new address.
    for (size_t k = 0; k < count; ++k) {
        if (now[k] >= 0) continue;
        const int j = k == 0 ? 0 : (now[k - 1] >= 0 ? now[k - 1] + 1 : -1);
        if (j >= 0 && j < feeds.GetCount() && !taken[static_cast<size_t>(j)] &&
            feeds[j].title == loaded[static_cast<int>(k)].title) {
            now[k] = j;
            taken[static_cast<size_t>(j)] = true;
        }
    }
    // A kept line goes in front of the first of its followers still listed.
    std::vector<std::vector<const KeptLine*>> inFrontOf(static_cast<size_t>(feeds.GetCount()) + 1);
    for (const KeptLine& line : kept) {
        size_t k = line.before;
        while (now[k] < 0) ++k;
        inFrontOf[static_cast<size_t>(now[k])].push_back(&line);
    }

    AtomicFileWriter out(path);
    if (!out.Open()) return out.Commit();
    for (int j = 0; j <= feeds.GetCount(); ++j) {
        for (const KeptLine* line : inFrontOf[static_cast<size_t>(j)]) {
            out.Write(line->text);
            out.Write("\n");
        }
        if (j < feeds.GetCount()) feeds.WriteRecord(j, out);
    }
    FileResult result = out.Commit();
    if (result) {
        // The file now holds these records: the next Save starts from them.
        loaded = feeds;
        for (KeptLine& line : kept) {
            size_t k = line.before;
            while (now[k] < 0) ++k;
            line.before = static_cast<size_t>(now[k]);
        }
    }
    return result;
}

std::vector<int> FeedListFile::KeptLineNumbers() const {
    std::vector<int> numbers;
    for (const KeptLine& line : kept) numbers.push_back(line.lineNumber);
    return numbers;
}
