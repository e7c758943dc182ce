// FeedList: the feed list ("User/feeds.txt") as a person may have edited it,
// with the lines that are no feed kept where they stood.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Article.h"
#include "SafeFile.h"

// The feeds and the file's other lines, in one type that only saves itself
// whole. A line that gives no feed record (a comment, a URL without a name,
// a line with more than one "|", an empty line) is not shown anywhere, but
// it is the user's: each such line goes back into the file unchanged, in
// front of the feed line it stood before. The records are read through a
// const list, which has no Save, so no writer can drop those lines.
class FeedList {
public:
    // Replaces the feeds with the file's records, as ArticleList::Load does
    // (same statuses; lines with NUL bytes are damaged and dropped), and
    // remembers every other line. A missing or unreadable file leaves all as it was.
    LoadResult Load(const std::string& path);

    // Writes the feeds, sanitising the records in memory as ArticleList::Save
    // does, with the remembered lines in their places.
    FileResult Save(const std::string& path);

    // Line numbers (counted from 1) of the lines kept aside by the last Load.
    std::vector<int> KeptLineNumbers() const;

    const ArticleList& Records() const { return records; }
    int GetCount() const { return records.GetCount(); }
    const Article& operator[](int index) const { return records[index]; }
    ArticleRange Items() const { return records.Items(); }

    // A feed record ("link|title") at the end of the list.
    void Append(std::string_view link, std::string_view title);
    // The lines that stood before the removed feed move on to the next feed
    // still listed, or to the end.
    void RemoveItem(int index);
    // Every feed listed at from is listed at to instead (a permanent redirect).
    void MoveAddress(std::string_view from, std::string_view to);
    void Clear();

private:
    // Where a kept line goes when no feed follows it.
    static constexpr size_t kAtEnd = static_cast<size_t>(-1);
    struct KeptLine {
        std::string text;
        int lineNumber;
        size_t before;  // index of the feed it stands before, or kAtEnd
    };
    std::vector<KeptLine> kept;
    ArticleList records;
};
