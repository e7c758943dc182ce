// Progress of a full update pass over the feed list.
#include "FeedPass.h"

// Uses up a copy of the counts, one per listing: with a feed listed twice and fetched once, the
// second listing's index is returned.
int FeedPassProgress::Next(const ArticleList& feeds) const {
    std::map<Key, int> left = fetched;
    for (int i = 0; i < feeds.GetCount(); ++i) {
        auto it = left.find(KeyOf(feeds[i]));
        if (it == left.end() || it->second == 0) return i;
        --it->second;
    }
    return -1;
}

void FeedPassProgress::Fetched(const Article& feed) { ++fetched[KeyOf(feed)]; }

void FeedPassProgress::Moved(const std::string& from, const std::string& to) {
    if (from == to) return;
    for (auto it = fetched.lower_bound({from, std::string()});
         it != fetched.end() && it->first.first == from;) {
        // Added, not assigned, since the new address may already have a count under this title.
        fetched[{to, it->first.second}] += it->second;
        it = fetched.erase(it);
    }
}
