// Article: one record of the program (an archived article or a feed), and
// ArticleList: an ordered list of them with exact first-match lookup by link
// and its line-based text file.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "SafeFile.h"
#include "TextBlocks.h"

// The fields are views of UTF-8 bytes exactly as they stand in the list
// file, held by the ArticleList the record belongs to: a record is valid
// while its list lives and until the list is assigned, cleared or loaded.
// Views keep a large archive lean (its records point into the bytes read
// from the file, one allocation per block instead of five per record) and
// keep bytes that are not valid UTF-8 unchanged from load to save. ToWx/
// ToUtf8 in standalones.h convert at the edges; code that keeps a record
// beyond its list's changes keeps a copy (ArticleList::Append to its own list).
class Article {
public:
    Article() = default;
    Article(std::string_view link, std::string_view title, std::string_view description,
            std::string_view creator, std::string_view state)
        : link(link), title(title), description(description), creator(creator), state(state) {}

    std::string_view link;
    std::string_view title;
    std::string_view description;
    std::string_view creator;
    std::string_view state;
};

enum class LoadStatus {
    Missing,     // no file: the list is unchanged
    Loaded,      // the list holds the file's records
    Damaged,     // the list holds the file's records, but some lines held bytes
                 // that are no text (NUL, as left by a crash) and were dropped
    Unreadable,  // the file could not be read or converted: the list is unchanged
    Stopped,     // stopped through its LoadControl before the end: the list is unchanged
};

struct LoadResult {
    LoadStatus status = LoadStatus::Missing;
    int damagedLines = 0;
    std::string error;  // for Unreadable: why
    // For an archive: the length of the last line, dropped because it had no
    // line end (what an append cut short by a crash leaves).
    size_t tornBytes = 0;
};

// What a load on a thread of its own shares with the thread that waits for
// it: how far it got, for a progress report, and a request to stop, which it
// answers between two slices of the file.
struct LoadControl {
    std::atomic<uint64_t> bytesRead{0};
    std::atomic<uint64_t> records{0};  // read so far
    std::atomic<bool> stop{false};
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
    // A copy owns copies of the bytes: saving sanitises fields in place.
    ArticleList(const ArticleList& other);
    ArticleList& operator=(const ArticleList& other);
    // A list moved from is empty, as a new list is.
    ArticleList(ArticleList&& other) noexcept;
    ArticleList& operator=(ArticleList&& other) noexcept;

    // The fields are copied into the list.
    void Append(std::string_view link, std::string_view title, std::string_view description,
                std::string_view creator, std::string_view state);
    int GetCount() const { return static_cast<int>(articles.size() - liveFrom); }
    int Find(std::string_view link) const;
    int Disable(std::string_view link);
    int Enable(std::string_view link);
    int Remove(std::string_view link);
    void RemoveItem(int index);
    void TrimOldArticles(int limit);
    void Clear();
    void Reserve(size_t count) { articles.reserve(liveFrom + count); }

    // Reads and writes the list file ("link|title|description|creator|state",
    // or "link|title" for feed records). See ListFileLoad.cpp and
    // ListFileSave.cpp. Save appends the records added since the last load
    // or save when the file is still the one then read or written and none
    // of its records changed; otherwise it replaces the file, only once the
    // whole new file is on disk.
    LoadResult Load(const std::string& path, LastLine lastLine = LastLine::Keep,
                    LoadControl* control = nullptr);
    FileResult Save(const std::string& path);
    // Sanitises record index in place and writes its line, as Save does for
    // each record. Returns whether its link changed.
    bool WriteRecord(int index, AtomicFileWriter& out);

    // Saving a large archive in two halves, so that the whole write can run
    // on another thread while this list goes on changing:
    // SaveByAppending does what Save does when appending is enough, and
    // gives nothing when only a whole file will do; TakeWholeSave then
    // copies what to write (sanitising it here first); WholeSave::Write
    // writes it anywhere; WholeSaveDone, back on the list's thread, records
    // what the file holds. Appends wait until the whole write is done.
    struct WholeSave {
        std::string path;
        std::vector<Article> records;
        Article first, last;  // what the list held at both ends when taken
        size_t count = 0;
        // Keep the bytes the records view: nothing writes into them again.
        // Let go of on the list's thread, or after a join with the writer's,
        // as the list fills blocks again that only it holds.
        std::vector<std::shared_ptr<char[]>> blocks;
        uint64_t changes = 0;  // the list's change count when taken
        FileResult result;
        FileIdentity written;
        // Writes the file crash-safely, as a whole Save does, then readies
        // records for the next copy.
        void Write();
    };
    std::optional<FileResult> SaveByAppending(const std::string& path);
    WholeSave TakeWholeSave(const std::string& path);
    void WholeSaveDone(WholeSave save);
    // Builds the link index, the memory a whole save copies into and the
    // memory the first snapshot of every record copies into, so that none
    // holds up the first search, merge or save of a large archive (for a
    // million records, the index and a whole save's memory each take
    // hundreds of milliseconds, fresh memory for a snapshot tens): for the
    // archive, on the load's thread.
    void PrepareForCopies();

    // Copies of records to read on another thread while this list goes on
    // changing (a search): their bytes are sanitised first, as a save
    // sanitises them, so that no save writes into them again, and blocks
    // keeps the bytes while the copy lives (let go of as a WholeSave's are).
    struct Snapshot {
        std::vector<Article> records;
        std::vector<std::shared_ptr<char[]>> blocks;
    };
    // Every record, or those at positions (in their order), into the memory
    // into already holds.
    void TakeSnapshot(Snapshot& into);
    void TakeSnapshot(const std::vector<int>& positions, Snapshot& into);

    const Article& operator[](int index) const { return articles[liveFrom + static_cast<size_t>(index)]; }
    ArticleRange Items() const { return {articles.begin() + Live(), articles.end()}; }
    // State is the one field other code changes in place (recall, the page);
    // it is not part of the index.
    void SetState(int index, std::string_view state);
    // The bytes of text the list holds for its records, live or not.
    size_t BytesHeld() const { return text.Held() + retiring.Held(); }

private:
    // A view of a record's link; the view itself may be repointed to a copy
    // of the same bytes without leaving its place in the index.
    struct LinkKey {
        mutable std::string_view link;
        bool operator==(const LinkKey& other) const { return link == other.link; }
    };
    struct LinkHash {
        size_t operator()(const LinkKey& key) const { return std::hash<std::string_view>()(key.link); }
    };
    struct IndexEntry {
        uint64_t first;  // position of the first record with this link
        uint32_t count;  // records with this link
    };

    void Swap(ArticleList& other) noexcept;
    // Appends a record whose fields already point into text.
    void AppendViews(const Article& record);
    // field as the list holds it for the record at position user: a shared
    // constant or a copy in text.
    std::string_view Stored(std::string_view field, uint64_t user);
    // NotPlain when the file must be read through ReadLines instead;
    // Stopped when its control asked.
    enum class PlainLoad { Done, NotPlain, Stopped };
    PlainLoad LoadPlain(const std::string& file, LastLine lastLine, LoadControl* control,
                        bool& asSaved, size_t& tornBytes);
    void EnsureIndex() const;
    void DropIndex() const;
    int SetStateOf(std::string_view link, std::string_view state);
    // Record index (live position) changed or went: the file's copy of it is stale.
    void Touched(size_t index) {
        if (index < savedCount) wholeSaveNeeded = true;
        ++changes;
    }
    // Once the records use less than half of the text held, starts copying
    // them into other blocks, to let the old ones go; while that lasts, each
    // change copies a slice of at least budget bytes (see ArticleList.cpp).
    void ReclaimText(size_t budget);
    void MoveSomeText(size_t budget);
    FileResult SaveWhole(const std::string& path);
    // Sanitises the records a save has not sanitised yet, as a save would.
    void SanitiseUnclean();
    // The blocks every record's bytes are in.
    std::vector<std::shared_ptr<char[]>> SharedBlocks() const;
    std::ptrdiff_t Live() const { return static_cast<std::ptrdiff_t>(liveFrom); }

    // The records are articles[liveFrom] onwards. A trim at the limit drops
    // one record per merged item: it only advances liveFrom, and the dead
    // records before it are erased once they are half the vector, so
    // trimming costs O(1) per record instead of moving them all. Their text
    // goes once a reclaim has moved the live records' text out of the
    // blocks they shared.
    std::vector<Article> articles;
    TextBlocks text;
    // While a reclaim moves the records' text into text, the blocks it moves
    // from: the records at positions migrateNext up to migrateEnd (those
    // that were live when it began, and are still) view them yet, and each
    // block goes once the reclaim has passed its last user.
    TextBlocks retiring;
    uint64_t migrateNext = 0;
    uint64_t migrateEnd = 0;
    size_t liveFrom = 0;
    // The bytes of text the live records' fields use (shared constants aside).
    size_t liveBytes = 0;
    // A record's position counts every record ever appended before it since
    // the list was last emptied: trimming from the front leaves the
    // positions of the rest, and so the index, as they are.
    uint64_t firstPosition = 0;  // of articles[liveFrom]
    mutable bool indexed = false;
    // Keyed by views of the first record's link: a link sanitised in place
    // changes its bytes, so that drops the index.
    mutable std::unordered_map<LinkKey, IndexEntry, LinkHash> index;

    // The file at savedPath, while its identity is still savedIdentity,
    // holds the first savedCount live records exactly as a whole save would
    // write them, and nothing else, unless wholeSaveNeeded says a change
    // since (or a load of a file not in that form) needs the whole file written.
    std::string savedPath;
    FileIdentity savedIdentity;
    size_t savedCount = 0;
    bool wholeSaveNeeded = true;
    // The first cleanCount live records hold no byte a save must sanitise
    // (all records loaded as plain UTF-8, and all a save wrote), so a whole
    // save taken for another thread only scans the rest.
    size_t cleanCount = 0;
    // Records changed, trimmed or removed so far: a whole save taken at one
    // count no longer stands for the list once it moved on.
    uint64_t changes = 0;
    // The last whole save's copy, its memory kept touched for the next one.
    std::vector<Article> spareRecords;
    // Touched by PrepareForCopies for the first snapshot of every record,
    // which takes it; the taker keeps it for the next.
    std::vector<Article> spareSnapshot;
};

// Appends the record of one list-file line to list: five fields make an
// article, two a feed. Any other line (no "|", an empty line, three, four or
// six fields) gives no record and false. parts is scratch space.
bool AppendListLine(ArticleList& list, std::string_view line,
                    std::vector<std::string_view>& parts);
