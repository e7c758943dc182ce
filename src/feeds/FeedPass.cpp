// Progress of a full update pass over the feed list.
#include "FeedPass.h"

std::string FeedPassProgress::Key(const Article& feed) {
    // A link holds no line feed once loaded from the list file, so this
    // separates the two fields unambiguously.
    return feed.link + '\n' + feed.title;
}

int FeedPassProgress::Next(const ArticleList& feeds) const {
    std::unordered_map<std::string, int> left = fetched;
    for (int i = 0; i < feeds.GetCount(); ++i) {
        auto it = left.find(Key(feeds[i]));
        if (it == left.end() || it->second == 0) return i;
        --it->second;
    }
    return -1;
}

void FeedPassProgress::Fetched(const Article& feed) { ++fetched[Key(feed)]; }
