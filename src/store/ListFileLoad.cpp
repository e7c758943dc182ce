// Reading a list file into an ArticleList: the rules of a list-file line,
// the in-place reader for plain UTF-8 files and the copying one for the rest.
#include "Article.h"

#include <algorithm>
#include <cstring>

#include "FileRead.h"
#include "ListText.h"
#include "TextLines.h"
#include "standalones.h"

using namespace list_text;

namespace {

// A load reads this much at a time, each slice into a block of its own that
// its records then point into.
constexpr size_t kReadSlice = 8 << 20;

// Whether the record of line (split into parts) is written back as exactly
// line: nothing trimmed, no trailing bars dropped.
bool WritesBackAsIs(std::string_view line, const std::vector<std::string_view>& parts) {
    size_t length = parts.size() - 1;
    for (std::string_view p : parts) length += p.size();
    if (length != line.size()) return false;
    const std::string_view last = parts.back();
    return TrimRight(parts[0]).size() == parts[0].size() &&
           TrimRight(last).size() == last.size();
}

}  // namespace

std::optional<Article> list_text::RecordOfLine(std::string_view line,
                                               std::vector<std::string_view>& parts,
                                               bool& asSaved) {
    SplitFields(line, '|', parts);
    std::optional<Article> record;
    if (parts.size() == 5)
        record = Article(TrimRight(parts[0]), parts[1], parts[2], parts[3], TrimRight(parts[4]));
    else if (parts.size() == 2)
        record = Article(TrimRight(parts[0]), TrimRight(parts[1]), kNoField, kNoField, kNoField);
    asSaved = asSaved && record && WritesBackAsIs(line, parts);
    return record;
}

bool list_text::IsCompleteLastLine(std::string_view line) {
    if (line.find('\0') != std::string_view::npos) return false;
    std::vector<std::string_view> parts;
    SplitFields(line, '|', parts);
    if (parts.size() == 5) {
        const std::string_view state = TrimRight(parts[4]);
        return state == kEnabled || state == kDisabled;
    }
    // A title cut inside a character is no whole title.
    return parts.size() == 2 && IsValidUtf8(line);
}

bool AppendListLine(ArticleList& list, std::string_view line,
                    std::vector<std::string_view>& parts) {
    bool asSaved = true;
    const std::optional<Article> record = RecordOfLine(line, parts, asSaved);
    if (!record) return false;
    list.Append(record->link, record->title, record->description, record->creator,
                record->state);
    return true;
}

ArticleList::PlainLoad ArticleList::LoadPlain(const std::string& file, LastLine lastLine,
                                              LoadControl* control, bool& asSaved,
                                              size_t& tornBytes) {
    FileReader in(file);
    if (!in.Ok() || !in.Regular()) return PlainLoad::NotPlain;
    const size_t expected = static_cast<size_t>(in.Size());
    std::vector<std::string_view> parts;
    const auto addLine = [&](std::string_view line) {
        if (std::optional<Article> record = RecordOfLine(line, parts, asSaved)) {
            AppendViews(*record);
            // Its bytes are in the newest block, the one being read into.
            text.NoteUser(firstPosition + static_cast<uint64_t>(GetCount() - 1));
        }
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
        const size_t got = in.Read(block + carry.size(), want);
        if (!in.Ok()) return PlainLoad::NotPlain;
        done += got;
        const size_t filled = carry.size() + got;
        const bool atEnd = got < want;
        std::string_view data(block, filled);
        if (first && data.substr(0, 3) == "\xEF\xBB\xBF") {
            data.remove_prefix(3);
            asSaved = false;  // the mark is not written back
        }
        const size_t lastEnd = data.rfind('\n');
        const std::string_view lines = data.substr(0, lastEnd == std::string_view::npos ? 0 : lastEnd + 1);
        if (!IsPlainUtf8(lines)) return PlainLoad::NotPlain;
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
        if (control) {
            control->bytesRead.store(done, std::memory_order_relaxed);
            control->records.store(articles.size(), std::memory_order_relaxed);
            if (control->stop.load(std::memory_order_relaxed)) return PlainLoad::Stopped;
        }
        if (atEnd) break;
    }
    if (!carry.empty()) {
        // A last line without a line end is never written back as it stands.
        asSaved = false;
        if (lastLine == LastLine::DropTorn && !IsCompleteLastLine(carry)) {
            // Dropped unread, as ReadLines drops it, even when the cut fell
            // inside a character: only a "\r" would make it more than one line.
            if (carry.find('\r') != std::string_view::npos) return PlainLoad::NotPlain;
            tornBytes = carry.size();
        } else {
            if (!IsPlainUtf8(carry)) return PlainLoad::NotPlain;
            addLine(carry);
        }
    }
    // Split on "|" and line ends, and plain text holds no "\r": nothing to sanitise.
    cleanCount = articles.size();
    return PlainLoad::Done;
}

LoadResult ArticleList::Load(const std::string& file, LastLine lastLine, LoadControl* control) {
    // Built aside so that a file that fails halfway leaves the list as it was.
    ArticleList fresh;
    // The identity before the read: a change made meanwhile then shows at the next save.
    const std::optional<FileIdentity> identity = IdentityOf(file);
    int damaged = 0;
    bool asSaved = true;  // every line is a record as a save writes it
    size_t tornBytes = 0;
    // Nearly every archive is plain UTF-8 and taken as read; any other file
    // (or one that cannot be read) goes through ReadLines, copied.
    const PlainLoad plain = fresh.LoadPlain(file, lastLine, control, asSaved, tornBytes);
    if (plain == PlainLoad::Stopped) return {LoadStatus::Stopped, 0, {}};
    if (plain == PlainLoad::NotPlain) {
        fresh = ArticleList();
        asSaved = true;
        tornBytes = 0;
        std::vector<std::string_view> parts;
        ReadOptions options;
        if (lastLine == LastLine::DropTorn) options.isCompleteLastLine = IsCompleteLastLine;
        if (control)
            options.keepReading = [&](uint64_t bytesRead) {
                control->bytesRead.store(bytesRead, std::memory_order_relaxed);
                control->records.store(static_cast<uint64_t>(fresh.GetCount()),
                                       std::memory_order_relaxed);
                return !control->stop.load(std::memory_order_relaxed);
            };
        const ReadResult read = ReadLines(
            file,
            [&](std::string_view line) {
                if (line.find('\0') != std::string_view::npos) {
                    ++damaged;
                    asSaved = false;
                    return;
                }
                if (std::optional<Article> record = RecordOfLine(line, parts, asSaved))
                    fresh.Append(record->link, record->title, record->description,
                                 record->creator, record->state);
            },
            options);
        switch (read.status) {
            case ReadStatus::Missing: return {LoadStatus::Missing, 0, {}};
            case ReadStatus::Unreadable: return {LoadStatus::Unreadable, 0, read.error};
            case ReadStatus::Read: break;
        }
        if (read.stopped) return {LoadStatus::Stopped, 0, {}};
        asSaved = asSaved && read.plain;
        tornBytes = read.droppedBytes;
    }
    *this = std::move(fresh);
    savedPath = file;
    savedIdentity = identity.value_or(FileIdentity());
    savedCount = static_cast<size_t>(GetCount());
    wholeSaveNeeded = !asSaved || !identity;
    LoadResult result{damaged ? LoadStatus::Damaged : LoadStatus::Loaded, damaged, {}};
    result.tornBytes = tornBytes;
    return result;
}
