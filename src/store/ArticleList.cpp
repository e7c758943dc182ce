// ArticleList's records: appending, the link index, state changes, removal,
// trimming and giving back the text of records that went.
#include "Article.h"

#include <cstring>
#include <utility>

#include "ListText.h"

using namespace list_text;

namespace {

// Below this much text, what trimmed records leave is not worth a copy.
constexpr size_t kReclaimFloor = 1 << 20;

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
}

std::string_view ArticleList::Stored(std::string_view field) {
    for (std::string_view common : {kEnabled, kDisabled, kNoField})
        if (field == common) return common;
    return text.Copy(field);
}

void ArticleList::Append(std::string_view link, std::string_view title,
                         std::string_view description, std::string_view creator,
                         std::string_view state) {
    AppendViews(Article(Stored(link), Stored(title), Stored(description), Stored(creator),
                        Stored(state)));
}

void ArticleList::AppendViews(const Article& record) {
    const uint64_t position = firstPosition + static_cast<uint64_t>(GetCount());
    articles.push_back(record);
    liveBytes += HeldBytesOf(record);
    if (indexed) {
        auto [it, added] = index.try_emplace(articles.back().link, IndexEntry{position, 1});
        if (!added) ++it->second.count;
    }
}

void ArticleList::EnsureIndex() const {
    if (indexed) return;
    index.clear();
    index.reserve(static_cast<size_t>(GetCount()));
    for (size_t i = liveFrom; i < articles.size(); ++i) {
        auto [it, added] =
            index.try_emplace(articles[i].link, IndexEntry{firstPosition + (i - liveFrom), 1});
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
    auto it = index.find(link);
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
    current = Stored(state);
    if (!IsShared(current)) liveBytes += current.size();
    Touched(static_cast<size_t>(index));
    ReclaimText();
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
    liveBytes -= HeldBytesOf(articles[liveFrom + static_cast<size_t>(i)]);
    articles.erase(articles.begin() + Live() + i);
    // Every later record moves up one place; rebuild on the next lookup.
    DropIndex();
    ReclaimText();
}

void ArticleList::TrimOldArticles(int limit) {
    if (limit < 0 || GetCount() <= limit) return;
    const size_t count = static_cast<size_t>(GetCount());
    const size_t drop = count - static_cast<size_t>(limit);
    // The file's first lines go: only a whole save drops them.
    Touched(0);
    savedCount = drop < savedCount ? savedCount - drop : 0;
    cleanCount = drop < cleanCount ? cleanCount - drop : 0;
    for (size_t i = liveFrom; i < liveFrom + drop; ++i) liveBytes -= HeldBytesOf(articles[i]);
    if (indexed) {
        if (drop > count / 2) {
            DropIndex();
        } else {
            for (size_t i = liveFrom; i < liveFrom + drop; ++i) {
                auto it = index.find(articles[i].link);
                if (--it->second.count == 0) {
                    index.erase(it);
                } else if (it->second.first == firstPosition + (i - liveFrom)) {
                    // A later record shares this link: it becomes the first
                    // one, and its link the key.
                    for (size_t j = i + 1; j < articles.size(); ++j)
                        if (articles[j].link == articles[i].link) {
                            auto entry = index.extract(it);
                            entry.key() = articles[j].link;
                            entry.mapped().first = firstPosition + (j - liveFrom);
                            index.insert(std::move(entry));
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
    ReclaimText();
}

void ArticleList::ReclaimText() {
    // Each copy moves what survives, and takes place only after at least as
    // much went: a list held at a limit pays O(1) per byte that passes
    // through it, and holds at most twice what its records use.
    if (text.Held() <= kReclaimFloor || liveBytes >= text.Held() / 2) return;
    articles.erase(articles.begin(), articles.begin() + Live());
    liveFrom = 0;
    TextBlocks fresh;
    char* at = fresh.NewBlock(liveBytes);
    const auto move = [&at](std::string_view& field) {
        if (IsShared(field) || field.empty()) return;
        std::memcpy(at, field.data(), field.size());
        field = std::string_view(at, field.size());
        at += field.size();
    };
    for (Article& a : articles) {
        move(a.link);
        move(a.title);
        move(a.description);
        move(a.creator);
        move(a.state);
    }
    // A whole save in flight holds the old blocks until it is done.
    text = std::move(fresh);
    if (indexed) {
        // Keyed by views of the old bytes.
        DropIndex();
        EnsureIndex();
    }
}

void ArticleList::Clear() {
    Touched(0);
    savedCount = 0;
    cleanCount = 0;
    articles.clear();
    DropIndex();
    text.Clear();
    liveFrom = 0;
    liveBytes = 0;
    firstPosition = 0;
}
