// The archive's thread changing the list (appends, trims, state changes,
// saves) while the background writer writes a copy of it and the fetch worker
// parses documents: run under ThreadSanitizer in CI, and the file must end up
// holding the list.
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ArchiveWriter.h"
#include "Article.h"
#include "CoreTestSupport.h"
#include "FeedFetcher.h"
#include "FeedServer.h"

namespace {

void AppendNumbered(ArticleList& list, int from, int to) {
    for (int i = from; i < to; ++i)
        list.Append("http://a/" + std::to_string(i), "title " + std::to_string(i), "d", "c",
                    "enabled");
}

TEST(WriterAndFetcherStress, ListChangesRaceBothThreadsAndTheFileHoldsTheList) {
    const std::string root = MakeTempDir();
    for (const char* name : {"rss2.xml", "atom.xml"})
        WriteBytes(root + "/" + name, ReadAll(std::string(QUILLANE_TEST_DATA "/feeds/") + name));
    FeedServer http(root);
    ASSERT_TRUE(http.Ok());
    const std::string path = root + "/master.txt";

    constexpr int kLimit = 400;
    ArticleList list;
    AppendNumbered(list, 0, kLimit);
    ASSERT_TRUE(list.Save(path));

    ArchiveWriter writer;
    std::atomic<bool> written{false};
    int wholeWrites = 0, appends = 0;
    const auto takeWritten = [&] {
        std::optional<ArticleList::WholeSave> done = writer.Finish();
        ASSERT_TRUE(done.has_value());
        ASSERT_TRUE(done->result) << done->result.error;
        list.WholeSaveDone(std::move(*done));
        written = false;
    };

    FeedFetcher fetcher{DownloadOptions()};
    std::vector<int> pending;
    int merged = 0;
    const auto mergeReady = [&] {
        for (auto id = pending.begin(); id != pending.end();) {
            if (!fetcher.Ready(*id)) {
                ++id;
                continue;
            }
            FeedFetch fetch = fetcher.Take(*id);
            ASSERT_TRUE(fetch.parsed) << fetch.parseError;
            for (const FeedItem& item : fetch.items.items)
                list.Append(item.link + "#" + std::to_string(*id), item.title, item.description,
                            item.creator, "enabled");
            ++merged;
            id = pending.erase(id);
        }
    };

    // Each round waits for one document parsed on the worker while the
    // writer may be writing; it goes on until both kinds of save have run a
    // few times.
    int next = kLimit;
    int rounds = 0;
    for (; rounds < 400 && (rounds < 60 || wholeWrites < 3 || appends < 3); ++rounds) {
        const char* feed = rounds % 2 ? "file/rss2.xml" : "file/atom.xml";
        const int id = fetcher.Add({DownloadRequest{http.Url(feed), {}}, "stress"});
        pending.push_back(id);
        const auto fetched = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fetcher.Ready(id) && std::chrono::steady_clock::now() < fetched) fetcher.Run(5);
        mergeReady();

        AppendNumbered(list, next, next + 30);
        next += 30;
        // Changes to records the file already holds force whole writes.
        if (rounds % 4 == 0) list.Disable(std::string(list[rounds % 50].link));
        if (rounds % 5 == 0) list.SetState(list.GetCount() - 1, "disabled");
        if (rounds % 6 == 0) list.TrimOldArticles(kLimit);

        if (written) takeWritten();
        if (!writer.Busy()) {
            if (std::optional<FileResult> appended = list.SaveByAppending(path)) {
                ASSERT_TRUE(*appended) << appended->error;
                ++appends;
            } else {
                ASSERT_TRUE(writer.Start(list.TakeWholeSave(path),
                                         [&](ArchiveWriter::WriteId) { written = true; }));
                ++wholeWrites;
            }
        }
    }

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!pending.empty() && std::chrono::steady_clock::now() < end) {
        fetcher.Run(20);
        mergeReady();
    }
    EXPECT_TRUE(pending.empty());
    if (writer.Busy()) takeWritten();
    ASSERT_TRUE(list.Save(path));

    EXPECT_GE(wholeWrites, 3);
    EXPECT_GE(appends, 3);
    EXPECT_EQ(merged, rounds);
    ArticleList back;
    ASSERT_EQ(back.Load(path).status, LoadStatus::Loaded);
    EXPECT_EQ(RecordsOf(back), RecordsOf(list));
    RemoveTree(root);
}

}  // namespace
