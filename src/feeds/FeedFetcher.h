// Fetching the feeds of an update pass: many downloads at once (Downloads),
// and each downloaded document parsed and walked on a worker thread, so that
// the thread that owns the archive only merges.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Downloads.h"
#include "FeedItems.h"

struct FeedFetchRequest {
    DownloadRequest download;
    std::string feedName;  // tags the titles of the feed's items
};

struct FeedFetch {
    DownloadResult download;  // its body is gone once parsed
    // For an Ok download: whether the body was a document, why not, and what
    // the walk found in it.
    bool parsed = false;
    std::string parseError;
    bool unknownEncoding = false;  // why it was no document: its encoding is unknown
    FeedItems items;
};

class FeedFetcher {
public:
    explicit FeedFetcher(const DownloadOptions& options, DownloadLimits limits = {});
    // Stops the downloads at once; a document being parsed is finished first.
    ~FeedFetcher();
    FeedFetcher(const FeedFetcher&) = delete;
    FeedFetcher& operator=(const FeedFetcher&) = delete;

    // Asked, on the caller's thread, when a document goes to the parser:
    // whether the walk's trace is wanted.
    std::function<bool()> traceWanted;

    int Add(FeedFetchRequest request);
    bool Ready(int id) const { return ready.count(id) > 0; }
    // The fetch of a ready id, handed over once.
    FeedFetch Take(int id);
    // Moves downloads and parses along, waiting at most waitMs when nothing
    // became ready.
    void Run(int waitMs);

private:
    struct ParseJob {
        int id;
        DownloadResult download;
        FeedFetchRequest request;
        bool trace;
    };
    void Work();

    Downloads downloads;
    std::map<int, FeedFetchRequest> requests;  // by id, until downloaded
    std::map<int, FeedFetch> ready;

    std::mutex lock;  // guards jobs, parsed and stopping
    std::condition_variable wake;
    std::deque<ParseJob> jobs;
    std::vector<std::pair<int, FeedFetch>> parsed;
    bool stopping = false;
    std::thread worker;
};
