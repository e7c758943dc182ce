// ArticleList's records: appending, the link index, state changes, removal,
// trimming and giving back the text of records that went.
#include "Article.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "ListText.h"

using namespace list_text;

namespace {

// Below this much text, what trimmed records leave is not worth a copy.
constexpr size_t kReclaimFloor = 1 << 20;
// The least text a change moves, or old text it lets go, while a reclaim
// lasts: a few microseconds.
constexpr size_t kReclaimSlice = 16 << 10;
// A position past every record's.
constexpr uint64_t kPastEveryRecord = std::numeric_limits<uint64_t>::max();

}  // namespace

ArticleList::ArticleList(const ArticleList& other)
    : savedPath(other.savedPath),
      savedIdentity(other.savedIdentity),
      savedCount(other.savedCount),
      wholeSaveNeeded(other.wholeSaveNeeded) {
    articles.reserve(static_cast<size_t>(other.GetCount()));
    for (const Article& a : other.Items()) Append(a.link, a.title, a.description, a.creator, a.state);
}

ArticleList& ArticleList::operator=(const ArticleList& other) {
    if (this != &other) *this = ArticleList(other);
    return *this;
}

ArticleList::ArticleList(ArticleList&& other) noexcept { Swap(other); }

ArticleList& ArticleList::operator=(ArticleList&& other) noexcept {
    if (this != &other) {
        ArticleList taken(std::move(other));
        Swap(taken);
    }
    return *this;
}

void ArticleList::Swap(ArticleList& other) noexcept {
    std::swap(articles, other.articles);
    std::swap(text, other.text);
    std::swap(retiring, other.retiring);
    std::swap(migrateNext, other.migrateNext);
    std::swap(migrateEnd, other.migrateEnd);
    std::swap(liveFrom, other.liveFrom);
    std::swap(liveBytes, other.liveBytes);
    std::swap(firstPosition, other.firstPosition);
    std::swap(indexed, other.indexed);
    std::swap(index, other.index);
    std::swap(savedPath, other.savedPath);
    std::swap(savedIdentity, other.savedIdentity);
    std::swap(savedCount, other.savedCount);
    std::swap(wholeSaveNeeded, other.wholeSaveNeeded);
    std::swap(cleanCount, other.cleanCount);
    std::swap(changes, other.changes);
    std::swap(spareRecords, other.spareRecords);
    std::swap(spareSnapshot, other.spareSnapshot);
}

std::string_view ArticleList::Stored(std::string_view field, uint64_t user) {
    for (std::string_view common : {kEnabled, kDisabled, kNoField})
        if (field == common) return common;
    return text.Copy(field, user);
}

void ArticleList::Append(std::string_view link, std::string_view title,
                         std::string_view description, std::string_view creator,
                         std::string_view state) {
    const uint64_t position = firstPosition + static_cast<uint64_t>(GetCount());
    AppendViews(Article(Stored(link, position), Stored(title, position),
                        Stored(description, position), Stored(creator, position),
                        Stored(state, position)));
    if (!retiring.Shared().empty()) MoveSomeText(2 * HeldBytesOf(articles.back()));
}

void ArticleList::AppendViews(const Article& record) {
    const uint64_t position = firstPosition + static_cast<uint64_t>(GetCount());
    articles.push_back(record);
    liveBytes += HeldBytesOf(record);
    if (indexed) {
        auto [it, added] = index.try_emplace(LinkKey{articles.back().link}, IndexEntry{position, 1});
        if (!added) ++it->second.count;
    }
}

void ArticleList::EnsureIndex() const {
    if (indexed) return;
    index.clear();
    index.reserve(static_cast<size_t>(GetCount()));
    for (size_t i = liveFrom; i < articles.size(); ++i) {
        auto [it, added] =
            index.try_emplace(LinkKey{articles[i].link}, IndexEntry{firstPosition + (i - liveFrom), 1});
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
        for (size_t i = liveFrom; i < articles.size(); ++i)
            if (articles[i].link == link) return static_cast<int>(i - liveFrom);
        return -1;
    }
    EnsureIndex();
    auto it = index.find(LinkKey{link});
    if (it == index.end()) return -1;
    return static_cast<int>(it->second.first - firstPosition);
}

int ArticleList::SetStateOf(std::string_view link, std::string_view state) {
    const int i = Find(link);
    if (i >= 0) SetState(i, state);
    return i;
}

void ArticleList::SetState(int index, std::string_view state) {
    std::string_view& current = articles[liveFrom + static_cast<size_t>(index)].state;
    if (current == state) return;
    if (!IsShared(current)) liveBytes -= current.size();
    current = Stored(state, firstPosition + static_cast<uint64_t>(index));
    if (!IsShared(current)) liveBytes += current.size();
    Touched(static_cast<size_t>(index));
    ReclaimText(2 * state.size());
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
    const size_t gone = HeldBytesOf(articles[liveFrom + static_cast<size_t>(i)]);
    liveBytes -= gone;
    articles.erase(articles.begin() + Live() + i);
    // Every later record moves up one place; rebuild on the next lookup.
    DropIndex();
    const uint64_t position = firstPosition + static_cast<uint64_t>(i);
    if (position < migrateNext) --migrateNext;
    if (position < migrateEnd) --migrateEnd;
    ReclaimText(2 * gone);
}

void ArticleList::TrimOldArticles(int limit) {
    if (limit < 0 || GetCount() <= limit) return;
    const size_t count = static_cast<size_t>(GetCount());
    const size_t drop = count - static_cast<size_t>(limit);
    // The file's first lines go: only a whole save drops them.
    Touched(0);
    savedCount = drop < savedCount ? savedCount - drop : 0;
    cleanCount = drop < cleanCount ? cleanCount - drop : 0;
    // The live bytes from whichever side is smaller: a trim of most of the
    // list then costs what survives, not what goes.
    const size_t liveBefore = liveBytes;
    if (drop <= count - drop) {
        for (size_t i = liveFrom; i < liveFrom + drop; ++i) liveBytes -= HeldBytesOf(articles[i]);
    } else {
        liveBytes = 0;
        for (size_t i = liveFrom + drop; i < articles.size(); ++i) liveBytes += HeldBytesOf(articles[i]);
    }
    if (indexed) {
        if (drop > count / 2) {
            DropIndex();
        } else {
            for (size_t i = liveFrom; i < liveFrom + drop; ++i) {
                auto it = index.find(LinkKey{articles[i].link});
                if (--it->second.count == 0) {
                    index.erase(it);
                } else if (it->second.first == firstPosition + (i - liveFrom)) {
                    // A later record shares this link: it becomes the first
                    // one, and its link the key.
                    for (size_t j = i + 1; j < articles.size(); ++j)
                        if (articles[j].link == articles[i].link) {
                            it->first.link = articles[j].link;
                            it->second.first = firstPosition + (j - liveFrom);
                            break;
                        }
                }
            }
        }
    }
    firstPosition += drop;
    liveFrom += drop;
    if (liveFrom > articles.size() / 2) {
        // One move of the survivors, however many records go.
        articles.erase(articles.begin(), articles.begin() + Live());
        liveFrom = 0;
    }
    ReclaimText(2 * (liveBefore - liveBytes));
}

void ArticleList::ReclaimText(size_t budget) {
    // A reclaim moves what survives, and begins only after at least as much
    // went: a list held at a limit pays O(1) per byte that passes through
    // it. The move goes in slices, each paid for by a change to the list
    // (twice the bytes that change added or dropped, at least a
    // kReclaimSlice), so a large archive at its limit never stops for the
    // whole copy: it is done after half as many bytes again went through,
    // and the list holds at most three times what its records use meanwhile
    // (at a limit, about twice: the old blocks go as the move passes them,
    // and those only trimmed records viewed go first).
    if (retiring.Shared().empty()) {
        if (text.Held() <= kReclaimFloor || liveBytes >= text.Held() / 2) return;
        retiring = text.Retire();
        migrateNext = firstPosition;
        migrateEnd = firstPosition + static_cast<uint64_t>(GetCount());
    }
    MoveSomeText(budget);
}

void ArticleList::MoveSomeText(size_t budget) {
    budget = std::max(budget, kReclaimSlice);
    uint64_t position = std::max(migrateNext, firstPosition);
    // The old blocks go as the reclaim passes their last users, at least one
    // per change, so that the old text goes as fast as it is copied; the
    // copies below go into those that nothing else holds, whose pages are
    // in memory (fresh ones cost several times the copy): enough for what
    // this change can move, which for a trim of most of the list is all.
    if (position < migrateEnd) retiring.LetGoInto(position, std::min(budget, liveBytes), text);
    size_t moved = 0;
    for (; position < migrateEnd && moved < budget; ++position) {
        Article& a = articles[liveFrom + (position - firstPosition)];
        const std::string_view oldLink = a.link;
        for (std::string_view* field : {&a.link, &a.title, &a.description, &a.creator, &a.state}) {
            if (IsShared(*field)) continue;
            *field = text.Copy(*field, position);
            moved += field->size();
        }
        // The index is keyed by a view of its first record's link.
        if (!indexed) continue;
        auto it = index.find(LinkKey{oldLink});
        if (it != index.end() && it->second.first == position) it->first.link = a.link;
    }
    migrateNext = position;
    // No live record views the old blocks now: they go a slice at a time
    // too, as giving memory back costs time in proportion to it, and none
    // is kept, as the list now only grows by what changes add. A whole save
    // in flight holds them until it is done.
    if (position >= migrateEnd) {
        text.DropKept();
        retiring.LetGo(kPastEveryRecord, budget > moved ? budget - moved : 0);
    }
}

void ArticleList::Clear() {
    Touched(0);
    savedCount = 0;
    cleanCount = 0;
    articles.clear();
    DropIndex();
    text.Clear();
    retiring.Clear();
    migrateNext = migrateEnd = 0;
    liveFrom = 0;
    liveBytes = 0;
    firstPosition = 0;
}
