// The fetches of a pass: documents parsed and walked away from the caller's
// thread, results handed over by id whatever order they finish in, and a
// fetcher that stops at once when it is dropped.
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "FeedFetcher.h"
#include "FeedServer.h"

namespace {

class Fetcher : public testing::Test {
protected:
    static void SetUpTestSuite() {
        root = MakeTempDir();
        for (const char* name : {"rss2.xml", "page.html", "atom.xml", "euc-kr.xml"})
            WriteBytes(root + "/" + name,
                       ReadAll(std::string(QUILLANE_TEST_DATA "/feeds/") + name));
        http = std::make_unique<FeedServer>(root);
    }
    static void TearDownTestSuite() {
        http.reset();
        RemoveTree(root);
    }
    void SetUp() override { ASSERT_TRUE(http->Ok()); }

    // The name ends up in front of the titles, as in "(slow) Quantum spin liquids in a magnet".
    static FeedFetchRequest Request(const std::string& path, const char* name) {
        return FeedFetchRequest{DownloadRequest{http->Url(path), {}}, name};
    }

    // Runs fetcher until every id is ready, within a minute.
    static bool RunUntilReady(FeedFetcher& fetcher, const std::vector<int>& ids) {
        // The steady clock keeps the deadline right when the system's time is changed during the
        // test.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            bool all = true;
            // Ready is asked before Run, so fetches that are already done cost no further wait.
            for (int id : ids) all = all && fetcher.Ready(id);
            if (all) return true;
            fetcher.Run(20);
        }
        return false;
    }

    static std::string root;
    static std::unique_ptr<FeedServer> http;
};

std::string Fetcher::root;
std::unique_ptr<FeedServer> Fetcher::http;

TEST_F(Fetcher, EachFetchArrivesParsedUnderItsOwnId) {
    FeedFetcher fetcher{DownloadOptions()};
    int traceAsked = 0;
    // True for the first call alone. It is set before any fetch is added, so no document can be
    // parsed without the question being asked.
    fetcher.traceWanted = [&] { return ++traceAsked == 1; };
    // The first finishes last.
    const int slow = fetcher.Add(Request("slow/600/rss2.xml", "slow"));
    const int atom = fetcher.Add(Request("redirect/1/302/atom.xml", "atom"));
    const int korean = fetcher.Add(Request("charset/EUC-KR/euc-kr.xml", "ko"));
    const int html = fetcher.Add(Request("file/page.html", "html"));
    const int missing = fetcher.Add(Request("status/404/page.html", "missing"));
    // Fatal, because each Take below needs an id that is ready.
    ASSERT_TRUE(RunUntilReady(fetcher, {slow, atom, korean, html, missing}));

    FeedFetch s = fetcher.Take(slow);
    ASSERT_TRUE(s.parsed);
    ASSERT_EQ(s.items.items.size(), 2u);
    EXPECT_EQ(s.items.items[0].title, "(slow) Quantum spin liquids in a magnet");
    EXPECT_TRUE(s.download.body.empty());  // freed once parsed

    FeedFetch a = fetcher.Take(atom);
    ASSERT_TRUE(a.parsed);
    ASSERT_EQ(a.items.items.size(), 4u);
    EXPECT_EQ(a.items.items[0].link, "https://blog.example.org/physics/2024/05/spin-liquids.html");

    FeedFetch k = fetcher.Take(korean);
    ASSERT_TRUE(k.parsed);
    ASSERT_EQ(k.items.items.size(), 1u);
    EXPECT_EQ(k.items.items[0].description, "\xEC\x84\xA4\xEB\xAA\x85\xEC\x9E\x85\xEB\x8B\x88\xEB\x8B\xA4");

    // Download and parsing fail separately: this page arrived well and was then refused by the
    // parser, while the 404 below has no document to parse.
    FeedFetch h = fetcher.Take(html);
    EXPECT_EQ(h.download.outcome, DownloadOutcome::Ok);
    EXPECT_FALSE(h.parsed);
    EXPECT_FALSE(h.parseError.empty());

    FeedFetch m = fetcher.Take(missing);
    EXPECT_EQ(m.download.outcome, DownloadOutcome::CouldNotConnect);
    EXPECT_FALSE(m.parsed);

    // Asked once per document parsed, when it was handed to the parser; only
    // the first one asked got a trace.
    EXPECT_EQ(traceAsked, 4);
    int traced = 0;
    for (const FeedFetch* f : {&s, &a, &k, &h}) traced += f->items.trace.empty() ? 0 : 1;
    EXPECT_EQ(traced, 1);
    EXPECT_FALSE(fetcher.Ready(slow));  // handed over once
}

TEST_F(Fetcher, ASillyAddressIsReadyAtOnce) {
    FeedFetcher fetcher{DownloadOptions()};
    const int id = fetcher.Add(FeedFetchRequest{DownloadRequest{"feeds/local.xml", {}}, "x"});
    // A single call without waiting is enough, since there is no server to wait for.
    fetcher.Run(0);
    ASSERT_TRUE(fetcher.Ready(id));
    EXPECT_EQ(fetcher.Take(id).download.outcome, DownloadOutcome::SillyAddress);
}

TEST_F(Fetcher, DroppingTheFetcherStopsDownloadsThatHang) {
    const auto start = std::chrono::steady_clock::now();
    {
        // The inner block ends the fetcher's life before the clock is read, so the time includes
        // its destructor.
        FeedFetcher fetcher{DownloadOptions()};
        for (int i = 0; i < 4; ++i) fetcher.Add(Request("silent", "hang"));
        fetcher.Add(Request("file/atom.xml", "atom"));
        // Gives the downloads time to get under way, so that the fetcher is dropped in the middle
        // of its work.
        for (int i = 0; i < 20; ++i) fetcher.Run(20);
    }
    // A destructor that sat out the default ten seconds of silence would miss this bound.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
