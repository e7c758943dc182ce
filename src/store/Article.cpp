// Article and ArticleList: the in-memory record list, its link index, and the
// list file reader and writer.
#include "Article.h"

#include <algorithm>

#include "TextLines.h"
#include "standalones.h"

Article::Article(std::string link_, std::string title_, std::string description_,
                 std::string creator_, std::string state_)
    : link(std::move(link_)),
      title(std::move(title_)),
      description(std::move(description_)),
      creator(std::move(creator_)),
      state(std::move(state_)) {}

void ArticleList::Append(std::string link, std::string title, std::string description,
                         std::string creator, std::string state) {
    const uint64_t position = front + static_cast<uint64_t>(GetCount());
    articles.emplace_back(std::move(link), std::move(title), std::move(description),
                          std::move(creator), std::move(state));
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
    auto it = index.find(std::string(link));
    if (it == index.end()) return -1;
    return static_cast<int>(it->second.first - front);
}

int ArticleList::SetStateOf(std::string_view link, const char* state) {
    const int i = Find(link);
    if (i >= 0) SetState(i, state);
    return i;
}

void ArticleList::SetState(int index, std::string state) {
    std::string& current = articles[start + static_cast<size_t>(index)].state;
    if (current == state) return;
    current = std::move(state);
    Touched(static_cast<size_t>(index));
}

int ArticleList::Disable(std::string_view link) { return SetStateOf(link, "disabled"); }
int ArticleList::Enable(std::string_view link) { return SetStateOf(link, "enabled"); }

int ArticleList::Remove(std::string_view link) {
    const int i = Find(link);
    if (i >= 0) RemoveItem(i);
    return i;
}

void ArticleList::RemoveItem(int i) {
    if (i < 0 || i >= GetCount()) return;
    Touched(static_cast<size_t>(i));
    if (static_cast<size_t>(i) < savedCount) --savedCount;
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
    if (indexed) {
        if (drop > count / 2) {
            DropIndex();
        } else {
            for (size_t i = start; i < start + drop; ++i) {
                auto it = index.find(articles[i].link);
                if (--it->second.count == 0) {
                    index.erase(it);
                } else if (it->second.first == front + (i - start)) {
                    // A later record shares this link: it becomes the first one.
                    for (size_t j = i + 1; j < articles.size(); ++j)
                        if (articles[j].link == articles[i].link) {
                            it->second.first = front + (j - start);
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
    } else {
        // The dropped records give their text back now; their empty shells
        // go with a later erase.
        for (size_t i = start - drop; i < start; ++i) articles[i] = Article();
    }
}

void ArticleList::Clear() {
    Touched(0);
    savedCount = 0;
    articles.clear();
    DropIndex();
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
        list.Append(std::string(TrimRight(parts[0])), std::string(parts[1]),
                    std::string(parts[2]), std::string(parts[3]),
                    std::string(TrimRight(parts[4])));
        return true;
    }
    if (parts.size() == 2) {
        list.Append(std::string(TrimRight(parts[0])), std::string(TrimRight(parts[1])),
                    " ", " ", " ");
        return true;
    }
    return false;
}

LoadResult ArticleList::Load(wxString path, LastLine lastLine) {
    // Built aside so that a file that fails halfway leaves the list as it was.
    ArticleList fresh;
    const std::string file(path.fn_str());
    // The identity before the read: a change made meanwhile then shows at the next save.
    const std::optional<FileIdentity> identity = IdentityOf(file);
    std::vector<std::string_view> parts;
    int damaged = 0;
    bool asSaved = true;  // every line is a record as a save writes it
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
    *this = std::move(fresh);
    savedPath = file;
    savedIdentity = identity.value_or(FileIdentity());
    savedCount = static_cast<size_t>(GetCount());
    rewrite = !asSaved || !read.plain || !identity;
    LoadResult result{damaged ? LoadStatus::Damaged : LoadStatus::Loaded, damaged, {}};
    if (options.dropUnterminatedLastLine) result.tornBytes = read.unterminatedBytes;
    return result;
}

FileResult ArticleList::Save(wxString path) {
    const std::string file(path.fn_str());
    const size_t count = static_cast<size_t>(GetCount());
    if (rewrite || file != savedPath || savedCount > count) return SaveWhole(file);
    const std::optional<FileIdentity> now = IdentityOf(file);
    if (!now || *now != savedIdentity) return SaveWhole(file);  // another program wrote it
    if (savedCount == count) return {};
    std::string lines;
    for (size_t i = savedCount; i < count; ++i) {
        Article& a = articles[start + i];
        if (SanitiseField(a.link) && indexed) DropIndex();
        SanitiseField(a.title);
        SanitiseField(a.description);
        SanitiseField(a.creator);
        WriteLine(a, lines);
    }
    const AppendResult appended = AppendToFile(file, lines, savedIdentity);
    switch (appended.status) {
        case AppendStatus::Appended:
            savedIdentity = appended.identity;
            savedCount = count;
            return {};
        case AppendStatus::Changed: return SaveWhole(file);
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
    const bool linkChanged = SanitiseField(a.link);
    // A changed link is filed under its old text; the first one empties the index.
    if (linkChanged && indexed) DropIndex();
    SanitiseField(a.title);
    SanitiseField(a.description);
    SanitiseField(a.creator);
    out.Write(a.link);
    out.Write("|");
    out.Write(a.title);
    if (!(a.description == " " && a.creator == " " && a.state == " ")) {
        out.Write("|");
        out.Write(a.description);
        out.Write("|");
        out.Write(a.creator);
        out.Write("|");
        out.Write(a.state);
    }
    out.Write("\n");
    return linkChanged;
}
