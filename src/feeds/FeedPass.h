// Which feed a full update pass fetches next, when the feed list may change
// while the pass waits for the network.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "Article.h"

// The pass remembers the feeds it has fetched by address and name, not by
// position: removing the feed being fetched, or one before it, then neither
// skips the feed after it nor fetches one twice. Feeds added meanwhile are
// fetched later in the same pass.
class FeedPassProgress {
public:
    // Index in feeds of the first feed not yet fetched in this pass, or -1.
    // A feed listed n times is fetched n times.
    int Next(const ArticleList& feeds) const;
    void Fetched(const Article& feed);
    // The feed list now names from's feeds by the address to (a permanent
    // redirect): those fetched stay fetched.
    void Moved(const std::string& from, const std::string& to);

private:
    using Key = std::pair<std::string, std::string>;  // link, title
    static Key KeyOf(const Article& feed) { return {std::string(feed.link), std::string(feed.title)}; }
    std::map<Key, int> fetched;
};
