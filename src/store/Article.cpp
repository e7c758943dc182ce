// Article and ArticleList: the in-memory record list, the blocks its fields
// point into, its link index, and the list file reader and writer.
#include "Article.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "TextLines.h"
#include "standalones.h"

namespace {

// Texts nearly every record holds, shared by all lists rather than copied.
// No saving writes into them: they hold no "|" and no line end.
constexpr std::string_view kEnabled = "enabled";
constexpr std::string_view kDisabled = "disabled";
constexpr std::string_view kBlank = " ";

constexpr size_t kMaxCopyBlock = 1 << 20;
// A load reads this much at a time, each slice into a block of its own that
// its records then point into.
constexpr size_t kReadSlice = 8 << 20;

// SanitiseField for a field held by a list. Only bytes the list copied can
// hold a "|" or a line end, and those are its own to change.
bool SanitiseStored(std::string_view field) {
    const char* data = field.data();
    const size_t size = field.size();
    if (size == 0) return false;  // an empty field's data() is null: no memchr on it
    if (!std::memchr(data, '|', size) && !std::memchr(data, '\n', size) &&
        !std::memchr(data, '\r', size))
        return false;
    char* bytes = const_cast<char*>(data);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] == '|' || bytes[i] == '\n' || bytes[i] == '\r') bytes[i] = ' ';
    return true;
}

}  // namespace

std::string_view TextBlocks::Copy(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > spareBytes) {
        if (text.size() > nextSize / 2) {
            // A big field gets a block of its own; the spare end stays for the next ones.
            char* own = NewBlock(text.size());
            std::memcpy(own, text.data(), text.size());
            return {own, text.size()};
        }
        spare = NewBlock(nextSize);
        spareBytes = nextSize;
        nextSize = std::min(nextSize * 2, kMaxCopyBlock);
    }
    char* at = spare;
    std::memcpy(at, text.data(), text.size());
    spare += text.size();
    spareBytes -= text.size();
    return {at, text.size()};
}

char* TextBlocks::NewBlock(size_t size) {
    // Not zeroed: the pages are only touched as they are filled.
    blocks.emplace_back(new char[size ? size : 1]);
    return blocks.back().get();
}

void TextBlocks::Clear() {
    blocks.clear();
    spare = nullptr;
    spareBytes = 0;
    nextSize = 4096;
}

ArticleList::ArticleList(const ArticleList& other)
    : savedPath(other.savedPath),
      savedIdentity(other.savedIdentity),
      savedCount(other.savedCount),
      rewrite(other.rewrite) {
    articles.reserve(static_cast<size_t>(other.GetCount()));
    for (const Article& a : other.Items()) Append(a.link, a.title, a.description, a.creator, a.state);
}

ArticleList& ArticleList::operator=(const ArticleList& other) {
    if (this != &other) *this = ArticleList(other);
    return *this;
}

std::string_view ArticleList::Keep(std::string_view field) {
    for (std::string_view common : {kEnabled, kDisabled, kBlank})
        if (field == common) return common;
    return text.Copy(field);
}

void ArticleList::Append(std::string_view link, std::string_view title,
                         std::string_view description, std::string_view creator,
                         std::string_view state) {
    AppendViews(Article(Keep(link), Keep(title), Keep(description), Keep(creator), Keep(state)));
}

void ArticleList::AppendViews(const Article& record) {
    const uint64_t position = front + static_cast<uint64_t>(GetCount());
    articles.push_back(record);
    if (indexed) {
        auto [it, added] = index.try_emplace(articles.back().link, IndexEntry{position, 1});
        if (!added) ++it->second.count;
    }
}

void ArticleList::EnsureIndex() const {
    if (indexed) return;
    index.clear();
    index.reserve(static_cast<size_t>(GetCount()));
    for (size_t i = start; i < articles.size(); ++i) {
        auto [it, added] = index.try_emplace(articles[i].link, IndexEntry{front + (i - start), 1});
        if (!added) ++it->second.count;
    }
    indexed = true;
}

void ArticleList::DropIndex() const {
    indexed = false;
    index.clear();
}

int ArticleList::Find(std::string_view link) const {
    // Small lists (feeds, the page) are cheaper to scan than to index.
    if (!indexed && GetCount() < 64) {
        for (size_t i = start; i < articles.size(); ++i)
            if (articles[i].link == link) return static_cast<int>(i - start);
        return -1;
    }
    EnsureIndex();
    auto it = index.find(link);
    if (it == index.end()) return -1;
    return static_cast<int>(it->second.first - front);
}

int ArticleList::SetStateOf(std::string_view link, std::string_view state) {
    const int i = Find(link);
    if (i >= 0) SetState(i, state);
    return i;
}

void ArticleList::SetState(int index, std::string_view state) {
    std::string_view& current = articles[start + static_cast<size_t>(index)].state;
    if (current == state) return;
    current = Keep(state);
    Touched(static_cast<size_t>(index));
}

int ArticleList::Disable(std::string_view link) { return SetStateOf(link, kDisabled); }
int ArticleList::Enable(std::string_view link) { return SetStateOf(link, kEnabled); }

int ArticleList::Remove(std::string_view link) {
    const int i = Find(link);
    if (i >= 0) RemoveItem(i);
    return i;
}

void ArticleList::RemoveItem(int i) {
    if (i < 0 || i >= GetCount()) return;
    Touched(static_cast<size_t>(i));
    if (static_cast<size_t>(i) < savedCount) --savedCount;
    if (static_cast<size_t>(i) < cleanCount) --cleanCount;
    articles.erase(articles.begin() + Live() + i);
    // Every later record moves up one place; rebuild on the next lookup.
    DropIndex();
}

void ArticleList::TrimOldArticles(int limit) {
    if (limit < 0 || GetCount() <= limit) return;
    const size_t count = static_cast<size_t>(GetCount());
    const size_t drop = count - static_cast<size_t>(limit);
    // The file's first lines go: only a whole save drops them.
    Touched(0);
    savedCount = drop < savedCount ? savedCount - drop : 0;
    cleanCount = drop < cleanCount ? cleanCount - drop : 0;
    if (indexed) {
        if (drop > count / 2) {
            DropIndex();
        } else {
            for (size_t i = start; i < start + drop; ++i) {
                auto it = index.find(articles[i].link);
                if (--it->second.count == 0) {
                    index.erase(it);
                } else if (it->second.first == front + (i - start)) {
                    // A later record shares this link: it becomes the first
                    // one, and its link the key.
                    for (size_t j = i + 1; j < articles.size(); ++j)
                        if (articles[j].link == articles[i].link) {
                            auto entry = index.extract(it);
                            entry.key() = articles[j].link;
                            entry.mapped().first = front + (j - start);
                            index.insert(std::move(entry));
                            break;
                        }
                }
            }
        }
    }
    front += drop;
    start += drop;
    if (start > articles.size() / 2) {
        // One move of the survivors, however many records go.
        articles.erase(articles.begin(), articles.begin() + Live());
        start = 0;
    }
}

void ArticleList::Clear() {
    Touched(0);
    savedCount = 0;
    cleanCount = 0;
    articles.clear();
    DropIndex();
    text.Clear();
    start = 0;
    front = 0;
}

namespace {

// Whether the record of line (split into parts) is written back as exactly
// line: nothing trimmed, no trailing bars dropped.
bool WritesBackAsIs(std::string_view line, const std::vector<std::string_view>& parts) {
    size_t length = parts.size() - 1;
    for (std::string_view p : parts) length += p.size();
    if (length != line.size()) return false;
    if (parts.size() == 5)
        return TrimRight(parts[0]).size() == parts[0].size() &&
               TrimRight(parts[4]).size() == parts[4].size();
    return parts.size() == 2 && TrimRight(parts[0]).size() == parts[0].size() &&
           TrimRight(parts[1]).size() == parts[1].size();
}

}  // namespace

bool AppendListLine(ArticleList& list, std::string_view line,
                    std::vector<std::string_view>& parts) {
    SplitFields(line, '|', parts);
    if (parts.size() == 5) {
        list.Append(TrimRight(parts[0]), parts[1], parts[2], parts[3], TrimRight(parts[4]));
        return true;
    }
    if (parts.size() == 2) {
        list.Append(TrimRight(parts[0]), TrimRight(parts[1]), kBlank, kBlank, kBlank);
        return true;
    }
    return false;
}

namespace {

// Closes a file descriptor on every way out.
struct FdCloser {
    int fd;
    ~FdCloser() { close(fd); }
};

}  // namespace

bool ArticleList::LoadPlain(const std::string& file, LastLine lastLine, bool& asSaved,
                            size_t& tornBytes) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const FdCloser closer{fd};
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const size_t expected = static_cast<size_t>(st.st_size);
    std::vector<std::string_view> parts;
    const auto addLine = [&](std::string_view line) {
        SplitFields(line, '|', parts);
        if (parts.size() == 5) {
            AppendViews(Article(TrimRight(parts[0]), parts[1], parts[2], parts[3],
                                TrimRight(parts[4])));
        } else if (parts.size() == 2) {
            AppendViews(Article(TrimRight(parts[0]), TrimRight(parts[1]), kBlank, kBlank, kBlank));
        } else {
            asSaved = false;
            return;
        }
        asSaved = asSaved && WritesBackAsIs(line, parts);
    };
    size_t done = 0;  // bytes read so far
    std::string_view carry;  // the unfinished line at the end of the last block
    for (bool first = true;; first = false) {
        // The next slice of the file, behind the line the last one cut short.
        const size_t want = done < expected ? std::min(kReadSlice, expected - done + 1)
                                            : kReadSlice / 8;
        const size_t size = carry.size() + want;
        char* block = text.NewBlock(size);
        if (!carry.empty()) std::memcpy(block, carry.data(), carry.size());
        size_t filled = carry.size();
        bool atEnd = false;
        while (filled < size) {
            const ssize_t n = read(fd, block + filled, size - filled);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) {
                atEnd = true;
                break;
            }
            filled += static_cast<size_t>(n);
            done += static_cast<size_t>(n);
        }
        std::string_view data(block, filled);
        if (first && data.substr(0, 3) == "\xEF\xBB\xBF") {
            data.remove_prefix(3);
            asSaved = false;  // the mark is not written back
        }
        const size_t lastEnd = data.rfind('\n');
        const std::string_view lines = data.substr(0, lastEnd == std::string_view::npos ? 0 : lastEnd + 1);
        if (!IsPlainUtf8(lines)) return false;
        for (size_t at = 0; at < lines.size();) {
            const size_t end = lines.find('\n', at);
            addLine(lines.substr(at, end - at));
            at = end + 1;
        }
        if (first && done < expected && GetCount() > 0) {
            // The first slice tells how long lines are: one allocation for the records.
            const double perByte = static_cast<double>(GetCount()) / static_cast<double>(done);
            Reserve(static_cast<size_t>(perByte * static_cast<double>(expected) * 1.02) + 16);
        }
        carry = data.substr(lines.size());
        if (atEnd) break;
    }
    if (!carry.empty()) {
        // A last line without a line end is never written back as it stands.
        asSaved = false;
        if (lastLine == LastLine::DropTorn) {
            // Dropped unread, as ReadLines drops it, even when the cut fell
            // inside a character: only a "\r" would make it more than one line.
            if (carry.find('\r') != std::string_view::npos) return false;
            tornBytes = carry.size();
        } else {
            if (!IsPlainUtf8(carry)) return false;
            addLine(carry);
        }
    }
    // Split on "|" and line ends, and plain text holds no "\r": nothing to sanitise.
    cleanCount = articles.size();
    return true;
}

LoadResult ArticleList::Load(wxString path, LastLine lastLine) {
    // Built aside so that a file that fails halfway leaves the list as it was.
    ArticleList fresh;
    const std::string file(path.fn_str());
    // The identity before the read: a change made meanwhile then shows at the next save.
    const std::optional<FileIdentity> identity = IdentityOf(file);
    int damaged = 0;
    bool asSaved = true;  // every line is a record as a save writes it
    size_t tornBytes = 0;
    // Nearly every archive is plain UTF-8 and taken as read; any other file
    // (or one that cannot be read) goes through ReadLines, copied.
    if (!fresh.LoadPlain(file, lastLine, asSaved, tornBytes)) {
        fresh = ArticleList();
        asSaved = true;
        tornBytes = 0;
        std::vector<std::string_view> parts;
        ReadOptions options;
        options.dropUnterminatedLastLine = lastLine == LastLine::DropTorn;
        const ReadResult read = ReadLines(
            file,
            [&](std::string_view line) {
                if (line.find('\0') != std::string_view::npos) {
                    ++damaged;
                    asSaved = false;
                    return;
                }
                asSaved = AppendListLine(fresh, line, parts) && asSaved && WritesBackAsIs(line, parts);
            },
            options);
        switch (read.status) {
            case ReadStatus::Missing: return {LoadStatus::Missing, 0, {}};
            case ReadStatus::Unreadable: return {LoadStatus::Unreadable, 0, read.error};
            case ReadStatus::Read: break;
        }
        asSaved = asSaved && read.plain;
        if (options.dropUnterminatedLastLine) tornBytes = read.unterminatedBytes;
    }
    *this = std::move(fresh);
    savedPath = file;
    savedIdentity = identity.value_or(FileIdentity());
    savedCount = static_cast<size_t>(GetCount());
    rewrite = !asSaved || !identity;
    LoadResult result{damaged ? LoadStatus::Damaged : LoadStatus::Loaded, damaged, {}};
    result.tornBytes = tornBytes;
    return result;
}

FileResult ArticleList::Save(wxString path) {
    if (std::optional<FileResult> appended = SaveByAppending(path)) return *appended;
    return SaveWhole(std::string(path.fn_str()));
}

std::optional<FileResult> ArticleList::SaveByAppending(const wxString& path) {
    const std::string file(path.fn_str());
    const size_t count = static_cast<size_t>(GetCount());
    if (rewrite || file != savedPath || savedCount > count) return std::nullopt;
    const std::optional<FileIdentity> now = IdentityOf(file);
    if (!now || *now != savedIdentity) return std::nullopt;  // another program wrote it
    if (savedCount == count) return FileResult();
    std::string lines;
    for (size_t i = savedCount; i < count; ++i) {
        Article& a = articles[start + i];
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
    rewrite = true;
    return appended.result;
}

FileResult ArticleList::SaveWhole(const std::string& path) {
    rewrite = true;
    AtomicFileWriter out(path);
    if (!out.Open()) return out.Commit();
    for (int i = 0; i < GetCount(); ++i) WriteRecord(i, out);
    cleanCount = static_cast<size_t>(GetCount());
    FileResult result = out.Commit();
    if (result) {
        savedPath = path;
        savedIdentity = out.Written();
        savedCount = static_cast<size_t>(GetCount());
        rewrite = false;
    }
    return result;
}

void ArticleList::WriteLine(const Article& a, std::string& out) {
    out += a.link;
    out += '|';
    out += a.title;
    if (!(a.description == " " && a.creator == " " && a.state == " ")) {
        out += '|';
        out += a.description;
        out += '|';
        out += a.creator;
        out += '|';
        out += a.state;
    }
    out += '\n';
}

bool ArticleList::WriteRecord(int index, AtomicFileWriter& out) {
    Article& a = articles[start + static_cast<size_t>(index)];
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

// --- Whole saves written on another thread ---

namespace {

// Empties records and leaves it room for a list of count records and some
// growth, in pages already touched.
void ReadyForCopy(std::vector<Article>& records, size_t count) {
    records.clear();
    if (records.capacity() >= count + count / 8) return;
    records.resize(count + count / 4 + 1024);
    records.clear();
}

}  // namespace

ArticleList::WholeSave ArticleList::TakeWholeSave(const wxString& path) {
    rewrite = true;
    // Sanitised here, while no other thread reads the records; the rest
    // were sanitised before, so the copy's bytes never change again.
    for (size_t i = cleanCount; i < static_cast<size_t>(GetCount()); ++i) {
        Article& a = articles[start + i];
        if (SanitiseStored(a.link) && indexed) DropIndex();
        SanitiseStored(a.title);
        SanitiseStored(a.description);
        SanitiseStored(a.creator);
    }
    cleanCount = static_cast<size_t>(GetCount());
    WholeSave save;
    save.path = std::string(path.fn_str());
    // Into memory touched before: a fresh 88 MB would cost far more than the copy.
    save.records = std::move(spareRecords);
    save.records.assign(articles.begin() + Live(), articles.end());
    save.count = save.records.size();
    if (save.count > 0) {
        save.first = save.records.front();
        save.last = save.records.back();
    }
    save.blocks = text.Shared();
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

void ArticleList::Prepare() {
    EnsureIndex();
    ReadyForCopy(spareRecords, static_cast<size_t>(GetCount()));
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
    if (count > 0 && !(same(articles[start], save.first) &&
                       same(articles[start + count - 1], save.last)))
        return;
    // Records appended since are appended by the next save.
    savedPath = save.path;
    savedIdentity = save.written;
    savedCount = count;
    rewrite = false;
}
