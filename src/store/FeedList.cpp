// The feed list with its unshown lines kept.
#include "FeedList.h"

#include "ListText.h"
#include "TextLines.h"

LoadResult FeedList::Load(const std::string& path) {
    ArticleList fresh;
    std::vector<KeptLine> aside;
    std::vector<std::string_view> parts;
    int damaged = 0;
    int lineNumber = 0;
    const ReadResult read = ReadLines(path, [&](std::string_view line) {
        ++lineNumber;
        // Such a line becomes neither a feed nor a kept line, but it still counts in lineNumber,
        // so later numbers match the file.
        if (line.find('\0') != std::string_view::npos) {
            ++damaged;
            return;
        }
        // The count of feeds so far is the index the next feed will get: in "a|A", "# note", "b|B"
        // the note is stored with before 1.
        if (!AppendListLine(fresh, line, parts))
            aside.push_back({std::string(line), lineNumber, static_cast<size_t>(fresh.GetCount())});
    });
    switch (read.status) {
        case ReadStatus::Missing: return {LoadStatus::Missing, 0, {}};
        case ReadStatus::Unreadable: return {LoadStatus::Unreadable, 0, read.error};
        case ReadStatus::Read: break;
    }
    // Lines behind the last feed hold an index no feed has yet. Left so, they would end up in
    // front of the next feed appended.
    for (KeptLine& line : aside)
        if (line.before >= static_cast<size_t>(fresh.GetCount())) line.before = kAtEnd;
    // Reached only after a complete read; both members change together, since before indexes into
    // records.
    kept = std::move(aside);
    records = std::move(fresh);
    return {damaged ? LoadStatus::Damaged : LoadStatus::Loaded, damaged, {}};
}

FileResult FeedList::Save(const std::string& path) {
    AtomicFileWriter out(path);
    if (!out.Open()) return out.Commit();
    auto line = kept.begin();
    // One pass merges the two lists. It needs kept sorted by before, which Load sets up and
    // RemoveItem and Clear preserve, with kAtEnd as the largest value.
    for (int j = 0; j < records.GetCount(); ++j) {
        for (; line != kept.end() && line->before == static_cast<size_t>(j); ++line) {
            out.Write(line->text);
            out.Write("\n");
        }
        records.WriteRecord(j, out);
    }
    for (; line != kept.end(); ++line) {
        out.Write(line->text);
        out.Write("\n");
    }
    return out.Commit();
}

std::vector<int> FeedList::KeptLineNumbers() const {
    std::vector<int> numbers;
    for (const KeptLine& line : kept) numbers.push_back(line.lineNumber);
    return numbers;
}

void FeedList::Append(std::string_view link, std::string_view title) {
    records.Append(link, title, list_text::kNoField, list_text::kNoField, list_text::kNoField);
}

void FeedList::RemoveItem(int index) {
    if (index < 0 || index >= records.GetCount()) return;
    records.RemoveItem(index);
    const size_t removed = static_cast<size_t>(index);
    const size_t count = static_cast<size_t>(records.GetCount());
    for (KeptLine& line : kept) {
        // Lines before an earlier feed, and those at the end, are not affected.
        if (line.before == kAtEnd || line.before < removed) continue;
        // The removed feed's lines stand before its follower, now at its index.
        if (line.before > removed) --line.before;
        // With three feeds, removing index 2 leaves a count of 2, so a line with before 2 has no
        // follower left and goes to the end.
        if (line.before >= count) line.before = kAtEnd;
    }
}

// Rebuilds the list with the same number and order of records, so every before index stays valid.
void FeedList::MoveAddress(std::string_view from, std::string_view to) {
    ArticleList moved;
    for (const Article& f : records.Items())
        moved.Append(f.link == from ? to : f.link, f.title, f.description, f.creator, f.state);
    records = std::move(moved);
}

void FeedList::Clear() {
    records.Clear();
    // The kept lines outlive the feeds: the next Save still writes them, in their old order.
    for (KeptLine& line : kept) line.before = kAtEnd;
}
