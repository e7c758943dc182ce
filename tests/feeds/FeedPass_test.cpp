// Which feed a full pass fetches next while the feed list changes under it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Article.h"
#include "FeedPass.h"

namespace {

ArticleList List(const std::vector<std::string>& names) {
    ArticleList feeds;
    for (const std::string& n : names) feeds.Append("http://x/" + n, n, " ", " ", " ");
    return feeds;
}

// Runs a pass over start, calling change(feeds, fetchedCount) after each
// fetch, and returns the names in the order they were fetched.
template <class Change>
std::vector<std::string> Pass(ArticleList feeds, Change change) {
    std::vector<std::string> order;
    FeedPassProgress progress;
    for (int i; (i = progress.Next(feeds)) >= 0 && order.size() < 20;) {
        // A record views its list's bytes: the feed is kept in a list of its own.
        ArticleList fetched;
        fetched.Append(feeds[i].link, feeds[i].title, " ", " ", " ");
        const Article& feed = fetched[0];
        order.emplace_back(feed.title);
        change(feeds, static_cast<int>(order.size()));
        progress.Fetched(feed);
    }
    return order;
}

using Names = std::vector<std::string>;

TEST(FeedPass, FetchesEveryFeedInListOrder) {
    EXPECT_EQ(Pass(List({"a", "b", "c"}), [](ArticleList&, int) {}), (Names{"a", "b", "c"}));
}

TEST(FeedPass, RemovingTheFeedBeingFetchedSkipsNothing) {
    const auto removeB = [](ArticleList& f, int n) {
        if (n == 2) f.Remove("http://x/b");
    };
    EXPECT_EQ(Pass(List({"a", "b", "c", "d"}), removeB), (Names{"a", "b", "c", "d"}));
}

TEST(FeedPass, RemovingAFeedBeforeItSkipsNothing) {
    const auto removeA = [](ArticleList& f, int n) {
        if (n == 2) f.Remove("http://x/a");
    };
    EXPECT_EQ(Pass(List({"a", "b", "c", "d"}), removeA), (Names{"a", "b", "c", "d"}));
}

TEST(FeedPass, RemovingALaterFeedDropsIt) {
    const auto removeC = [](ArticleList& f, int n) {
        if (n == 1) f.Remove("http://x/c");
    };
    EXPECT_EQ(Pass(List({"a", "b", "c", "d"}), removeC), (Names{"a", "b", "d"}));
}

TEST(FeedPass, AFeedAddedDuringThePassIsFetchedInIt) {
    const auto addE = [](ArticleList& f, int n) {
        if (n == 1) f.Append("http://x/e", "e", " ", " ", " ");
    };
    EXPECT_EQ(Pass(List({"a", "b"}), addE), (Names{"a", "b", "e"}));
}

TEST(FeedPass, AFeedListedTwiceIsFetchedTwice) {
    EXPECT_EQ(Pass(List({"a", "b", "a"}), [](ArticleList&, int) {}), (Names{"a", "b", "a"}));
}

TEST(FeedPass, AFeedWhoseAddressMovesWhileFetchedIsNotFetchedAgain) {
    ArticleList feeds = List({"a", "b", "a"});
    FeedPassProgress progress;
    std::vector<std::string> order;
    for (int i; (i = progress.Next(feeds)) >= 0 && order.size() < 10;) {
        const Article feed = feeds[i];
        order.emplace_back(feed.link);
        progress.Fetched(feed);
        if (feed.link != "http://x/a") continue;
        // A permanent redirect rewrites every line of the old address.
        ArticleList moved;
        for (const Article& f : feeds.Items())
            moved.Append(f.link == feed.link ? "https://y/a" : f.link, f.title, " ", " ", " ");
        feeds = moved;
        progress.Moved("http://x/a", "https://y/a");
    }
    EXPECT_EQ(order, (Names{"http://x/a", "http://x/b", "https://y/a"}));
}

TEST(FeedPass, EmptyingTheListEndsThePass) {
    const auto clear = [](ArticleList& f, int) { f.Clear(); };
    EXPECT_EQ(Pass(List({"a", "b"}), clear), (Names{"a"}));
}

}  // namespace
