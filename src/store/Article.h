// Article: one record of the program (an archived article or a feed), and
// ArticleList: an ordered list of them with exact first-match lookup by link
// and its line-based text file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <wx/string.h>

#include "SafeFile.h"

// The fields hold UTF-8 bytes exactly as they stand in the list file. Keeping
// them as bytes rather than wxString (four bytes a character here) keeps a
// large archive lean, and keeps bytes that are not valid UTF-8 unchanged
// from load to save. ToWx/ToUtf8 in standalones.h convert at the edges.
class Article {
public:
    Article() = default;
    Article(std::string link, std::string title, std::string description,
            std::string creator, std::string state);
    virtual ~Article() = default;
    Article(const Article&) = default;
    Article(Article&&) noexcept = default;
    Article& operator=(const Article&) = default;
    Article& operator=(Article&&) noexcept = default;

    std::string link;
    std::string title;
    std::string description;
    std::string creator;
    std::string state;
};

enum class LoadStatus {
    Missing,     // no file: the list is unchanged
    Loaded,      // the list holds the file's records
    Damaged,     // the list holds the file's records, but some lines held bytes
                 // that are no text (NUL, as left by a crash) and were dropped
    Unreadable,  // the file could not be read or converted: the list is unchanged
};

struct LoadResult {
    LoadStatus status = LoadStatus::Missing;
    int damagedLines = 0;
    std::string error;  // for Unreadable: why
    // For an archive: the length of the last line, dropped because it had no
    // line end (what an append cut short by a crash leaves).
    size_t tornBytes = 0;
};

// How Load treats a last line without a line end: the archive is only ever
// appended to in whole lines, so there it is the remains of an interrupted
// save; in a list file edited by hand it is an ordinary line.
enum class LastLine { Keep, DropTorn };

// A read-only view of a run of records, valid until the list changes.
class ArticleRange {
public:
    using const_iterator = std::vector<Article>::const_iterator;
    ArticleRange(const_iterator first, const_iterator last) : first(first), last(last) {}
    const_iterator begin() const { return first; }
    const_iterator end() const { return last; }
    size_t size() const { return static_cast<size_t>(last - first); }
    bool empty() const { return first == last; }
    const Article& operator[](size_t i) const { return first[static_cast<std::ptrdiff_t>(i)]; }

private:
    const_iterator first;
    const_iterator last;
};

// Records in insertion order (oldest first in the archive). Find, Disable,
// Enable and Remove act on the first record whose link equals the argument
// byte for byte. An index beside the vector makes Find cheap on a large
// archive; it is built on the first lookup and kept up to date by Append and
// TrimOldArticles, the archive's hot paths.
class ArticleList {
public:
    ArticleList() = default;
    virtual ~ArticleList() = default;
    ArticleList(const ArticleList&) = default;
    ArticleList& operator=(const ArticleList&) = default;
    ArticleList(ArticleList&&) = default;
    ArticleList& operator=(ArticleList&&) = default;

    void Append(std::string link, std::string title, std::string description,
                std::string creator, std::string state);
    int GetCount() const { return static_cast<int>(articles.size() - start); }
    int Find(std::string_view link) const;
    int Disable(std::string_view link);
    int Enable(std::string_view link);
    int Remove(std::string_view link);
    void RemoveItem(int index);
    void TrimOldArticles(int limit);
    void Clear();
    void Reserve(size_t count) { articles.reserve(start + count); }

    // Reads and writes the list file ("link|title|description|creator|state",
    // or "link|title" for feed records). See Article.cpp. Save appends the
    // records added since the last load or save when the file is still the
    // one then read or written and none of its records changed; otherwise
    // it replaces the file, only once the whole new file is on disk.
    LoadResult Load(wxString path, LastLine lastLine = LastLine::Keep);
    FileResult Save(wxString path);
    // Sanitises record index in place and writes its line, as Save does for
    // each record. Returns whether its link changed.
    bool WriteRecord(int index, AtomicFileWriter& out);

    const Article& operator[](int index) const { return articles[start + index]; }
    ArticleRange Items() const { return {articles.begin() + Live(), articles.end()}; }
    // State is the one field other code changes in place (recall, the page);
    // it is not part of the index.
    void SetState(int index, std::string state);

private:
    struct IndexEntry {
        uint64_t first;  // absolute position of the first record with this link
        uint32_t count;  // records with this link
    };

    void EnsureIndex() const;
    void DropIndex() const;
    int SetStateOf(std::string_view link, const char* state);
    // Record index (live position) changed or went: the file's copy of it is stale.
    void Touched(size_t index) {
        if (index < savedCount) rewrite = true;
    }
    FileResult SaveWhole(const std::string& path);
    static void WriteLine(const Article& a, std::string& out);
    std::ptrdiff_t Live() const { return static_cast<std::ptrdiff_t>(start); }

    // The records are articles[start] onwards. A trim at the limit drops one
    // record per merged item: it only empties the dropped records and
    // advances start, and the dead prefix is erased once it is half the
    // vector, so trimming costs O(1) per record instead of moving them all.
    std::vector<Article> articles;
    size_t start = 0;
    // Absolute position of the first live record: records trimmed from the
    // front only advance it, so the positions in the index stay valid.
    uint64_t front = 0;
    mutable bool indexed = false;
    mutable std::unordered_map<std::string, IndexEntry> index;

    // The file at savedPath, while its identity is still savedIdentity,
    // holds the first savedCount live records exactly as a whole save would
    // write them, and nothing else, unless rewrite says a change since
    // (or a load of a file not in that form) needs the whole file written.
    std::string savedPath;
    FileIdentity savedIdentity;
    size_t savedCount = 0;
    bool rewrite = true;
};

// Appends the record of one list-file line to list: five fields make an
// article, two a feed. Any other line (no "|", an empty line, three, four or
// six fields) gives no record and false. parts is scratch space.
bool AppendListLine(ArticleList& list, std::string_view line,
                    std::vector<std::string_view>& parts);
