// The fetches of an update pass: downloads on the caller's thread (local files
// on threads of their own), parsing on one worker thread, results collected
// by id.
#include "FeedFetcher.h"


// Carries each request from download to parsed items across two threads. Run, called repeatedly by
// the owner, queues every good download as a job for Work and moves finished parses into ready,
// where Take picks them up. requests and ready belong to the owner's thread and need no lock;
// jobs, parsed and stopping pass between the threads and are used under it.
FeedFetcher::FeedFetcher(const DownloadOptions& options, DownloadLimits limits)
    : downloads(options, limits) {}

FeedFetcher::~FeedFetcher() {
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
        jobs.clear();
    }
    wake.notify_all();
    // Work calls into downloads, so the worker has to end before the members are destroyed.
    if (worker.joinable()) worker.join();
}

int FeedFetcher::Add(FeedFetchRequest request) {
    const int id = downloads.Add(request.download);
    requests[id] = std::move(request);
    return id;
}

FeedFetch FeedFetcher::Take(int id) {
    auto it = ready.find(id);
    if (it == ready.end()) return FeedFetch();
    FeedFetch fetch = std::move(it->second);
    ready.erase(it);
    return fetch;
}

void FeedFetcher::Run(int waitMs) {
    for (int id : downloads.Run(waitMs)) {
        FeedFetch fetch;
        fetch.download = downloads.Take(id);
        if (fetch.download.outcome != DownloadOutcome::Ok) {
            ready[id] = std::move(fetch);
            requests.erase(id);
            continue;
        }
        // traceWanted is asked before the lock is taken, so a slow callback does not hold up the
        // worker.
        ParseJob job{id, std::move(fetch.download), std::move(requests[id]),
                     traceWanted && traceWanted()};
        requests.erase(id);
        std::lock_guard<std::mutex> hold(lock);
        // The first good download starts the worker, which waits for the lock until the job is
        // queued.
        if (!worker.joinable()) worker = std::thread(&FeedFetcher::Work, this);
        jobs.push_back(std::move(job));
        wake.notify_one();
    }
    std::lock_guard<std::mutex> hold(lock);
    for (auto& [id, fetch] : parsed) {
        ready[id] = std::move(fetch);
    }
    parsed.clear();
}

void FeedFetcher::Work() {
    std::unique_lock<std::mutex> hold(lock);
    while (true) {
        wake.wait(hold, [this] { return stopping || !jobs.empty(); });
        if (stopping) return;
        ParseJob job = std::move(jobs.front());
        jobs.pop_front();
        hold.unlock();

        FeedFetch fetch;
        fetch.download = std::move(job.download);
        ItemWalkOptions options;
        options.trace = job.trace;
        options.documentAddress = fetch.download.address;
        options.feedAddress = job.request.download.address;
        FeedDocument read = ReadFeedItems(fetch.download.body, fetch.download.charset,
                                          job.request.feedName, options);
        // Swapping gives the memory back now; clear could keep it allocated.
        std::string().swap(fetch.download.body);
        fetch.parsed = read.parsed;
        fetch.parseError = std::move(read.error);
        fetch.unknownEncoding = read.unknownEncoding;
        fetch.items = std::move(read.found);

        // Needed for parsed, and the wait at the top of the loop expects the lock to be held.
        hold.lock();
        parsed.emplace_back(job.id, std::move(fetch));
        // Ends the owner's wait for the network, so the result is seen at once.
        downloads.Wake();
    }
}
