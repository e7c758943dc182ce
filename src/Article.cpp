// Article and ArticleList: the in-memory record list, its link index, and the
// list file reader and writer.
#include "Article.h"

#include <algorithm>
#include <cstdio>

#include "standalones.h"

// Keeps the records in list order, adding new ones at the end, and finds them by link. Find scans
// a short list; otherwise it uses an index that EnsureIndex builds on demand. The index stores
// positions counted from a moving base, front, so a record's place in the vector is its position
// minus front, and dropping records from the start leaves the other positions valid. Any other
// change to links or order has to go through DropIndex. Load and Save exchange the list with a
// text file, one record per line, fields separated by '|'.
Article::Article(std::string link_, std::string title_, std::string description_,
                 std::string creator_, std::string state_)
    : link(std::move(link_)),
      title(std::move(title_)),
      description(std::move(description_)),
      creator(std::move(creator_)),
      state(std::move(state_)) {}

void ArticleList::Append(std::string link, std::string title, std::string description,
                         std::string creator, std::string state) {
    // Taken before the record is added, while the size still equals the new record's place.
    const uint64_t position = front + articles.size();
    articles.emplace_back(std::move(link), std::move(title), std::move(description),
                          std::move(creator), std::move(state));
    // A repeated link keeps the position of its first record and only raises the count. Without an
    // index there is nothing to update, as EnsureIndex will read the whole list.
    if (indexed) {
        auto [it, added] = index.try_emplace(articles.back().link, IndexEntry{position, 1});
        if (!added) ++it->second.count;
    }
}

void ArticleList::EnsureIndex() const {
    if (indexed) return;
    index.clear();
    index.reserve(articles.size());
    for (size_t i = 0; i < articles.size(); ++i) {
        // Walking from the front makes the first of several equal links win, so an indexed lookup
        // agrees with the plain scan in Find.
        auto [it, added] = index.try_emplace(articles[i].link, IndexEntry{front + i, 1});
        if (!added) ++it->second.count;
    }
    indexed = true;
}

void ArticleList::DropIndex() const {
    indexed = false;
    index.clear();
}

// Returns the place of the first record with this link, or -1. The result holds only until records
// are removed or trimmed.
int ArticleList::Find(std::string_view link) const {
    // Small lists (feeds, the page) are cheaper to scan than to index.
    if (!indexed && articles.size() < 64) {
        for (size_t i = 0; i < articles.size(); ++i)
            if (articles[i].link == link) return static_cast<int>(i);
        return -1;
    }
    EnsureIndex();
    auto it = index.find(std::string(link));
    if (it == index.end()) return -1;
    return static_cast<int>(it->second.first - front);
}

// With duplicate links only the first record changes. The index holds no state values, so it stays
// valid.
int ArticleList::SetStateOf(std::string_view link, const char* state) {
    const int i = Find(link);
    if (i >= 0) articles[i].state = state;
    return i;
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
    articles.erase(articles.begin() + i);
    // Every later record moves up one place; rebuild on the next lookup.
    DropIndex();
}

// Drops records from the front until limit remain; a negative limit changes nothing.
void ArticleList::TrimOldArticles(int limit) {
    if (limit < 0 || GetCount() <= limit) return;
    const size_t drop = articles.size() - static_cast<size_t>(limit);
    if (indexed) {
        // With 10 records and a limit of 8, drop is 2, not above 5, so the entries are corrected
        // one by one. A limit of 3 drops 7 and discards the index instead.
        if (drop > articles.size() / 2) {
            DropIndex();
        } else {
            for (size_t i = 0; i < drop; ++i) {
                auto it = index.find(articles[i].link);
                // If a link sits at positions 0 and 4 and record 0 goes, the count falls from 2 to
                // 1 and the entry moves to 4. At zero the entry must go, or Find would return a
                // record that is no longer there.
                if (--it->second.count == 0) {
                    index.erase(it);
                } else if (it->second.first == front + i) {
                    // A later record shares this link: it becomes the first one.
                    for (size_t j = i + 1; j < articles.size(); ++j)
                        if (articles[j].link == articles[i].link) {
                            it->second.first = front + j;
                            break;
                        }
                }
            }
        }
    }
    // One move of the survivors, however many records go.
    articles.erase(articles.begin(), articles.begin() + static_cast<std::ptrdiff_t>(drop));
    // Must match the erase exactly: after dropping 2, position 4 means place 2.
    front += drop;
}

void ArticleList::Clear() {
    articles.clear();
    DropIndex();
    front = 0;
}

namespace {

// What wxString::Trim(true) removes.
std::string_view TrimmedRight(std::string_view s) {
    while (!s.empty() && IsTrimSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Accepts five fields, or two for link and title alone; lines with another field count are
// skipped. The parts are views into the line, so they are copied into strings before the caller
// reuses its buffer.
void AppendLine(ArticleList& list, std::string_view line, std::vector<std::string_view>& parts) {
    SplitFields(line, '|', parts);
    if (parts.size() == 5) {
        list.Append(std::string(TrimmedRight(parts[0])), std::string(parts[1]),
                    std::string(parts[2]), std::string(parts[3]),
                    std::string(TrimmedRight(parts[4])));
    } else if (parts.size() == 2) {
        list.Append(std::string(TrimmedRight(parts[0])), std::string(TrimmedRight(parts[1])),
                    " ", " ", " ");
    }
}

}  // namespace

void ArticleList::Load(wxString path) {
    FILE* f = std::fopen(path.fn_str(), "rb");
    if (!f) return;
    // Cleared only once the file is open, so a failed open keeps the current list.
    Clear();
    std::vector<std::string_view> parts;
    std::string pending;  // the unfinished last line of the previous chunk
    std::vector<char> chunk(1 << 22);
    bool first = true;
    bool afterCR = false;  // a chunk ended in "\r": a leading "\n" belongs to it
    size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), f)) > 0) {
        std::string_view data(chunk.data(), got);
        if (first) {
            first = false;
            if (data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);
        }
        if (afterCR && !data.empty() && data.front() == '\n') data.remove_prefix(1);
        afterCR = false;
        size_t start = 0;
        for (size_t i = 0; i < data.size(); ++i) {
            const char c = data[i];
            if (c != '\n' && c != '\r') continue;
            std::string_view piece = data.substr(start, i - start);
            // A line cut by the chunk border is joined to its first half here; a line lying whole
            // in the chunk is parsed in place.
            if (!pending.empty()) {
                pending.append(piece);
                AppendLine(*this, pending, parts);
                pending.clear();
            } else {
                AppendLine(*this, piece, parts);
            }
            if (c == '\r') {
                if (i + 1 < data.size()) {
                    if (data[i + 1] == '\n') ++i;
                } else {
                    afterCR = true;
                }
            }
            start = i + 1;
        }
        pending.append(data.substr(start));
    }
    // The last line may lack a line end.
    if (!pending.empty()) AppendLine(*this, pending, parts);
    std::fclose(f);
}

bool ArticleList::Save(wxString path) {
    FILE* f = std::fopen(path.fn_str(), "wb");
    if (!f) return false;
    bool linksChanged = false;
    std::string line;
    for (Article& a : articles) {
        // A changed link no longer matches its key in the index, hence the DropIndex after the
        // loop.
        linksChanged |= SanitiseField(a.link);
        SanitiseField(a.title);
        SanitiseField(a.description);
        SanitiseField(a.creator);
        line = a.link;
        line += '|';
        line += a.title;
        // Single spaces in all three fields are what AppendLine fills in for a two-field line, so
        // such a record goes back to the short form.
        if (!(a.description == " " && a.creator == " " && a.state == " ")) {
            line += '|';
            line += a.description;
            line += '|';
            line += a.creator;
            line += '|';
            line += a.state;
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), f);
    }
    if (linksChanged) DropIndex();
    return std::fclose(f) == 0;
}
