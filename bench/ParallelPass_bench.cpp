// The downloads of an update pass: N feeds, each answering after the same
// latency L from 8 loopback servers, fetched and parsed as a pass does
// (FeedFetcher with the program's limits of 6 at once, 2 per server),
// against one such feed alone. One at a time the ratio would be N; with 6 at
// once it can be no less than N / 6 rounded up.
//
// ParallelPass: the program's limits. ParallelPassOneAtATime: the same with
// one download at a time, for comparison (information only).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ArchiveGenerator.h"
#include "BenchSupport.h"
#include "FeedFetcher.h"

namespace {

constexpr int kServers = 8;
constexpr int kLatencyMs = 250;

// A loopback HTTP server that answers every request with one small feed
// after kLatencyMs, one thread per connection.
class SlowServer {
public:
    explicit SlowServer(std::string body) : body(std::move(body)) {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(listener, 64) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port = ntohs(a.sin_port);
        acceptor = std::thread([this] { Accept(); });
    }
    ~SlowServer() {
        stopping = true;
        shutdown(listener, SHUT_RDWR);
        acceptor.join();
        close(listener);
        std::lock_guard<std::mutex> hold(lock);
        for (std::thread& t : connections) t.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + "/" + path;
    }

private:
    void Accept() {
        while (!stopping) {
            const int s = accept(listener, nullptr, nullptr);
            if (s < 0) continue;
            std::lock_guard<std::mutex> hold(lock);
            connections.emplace_back([this, s] { Answer(s); });
        }
    }
    void Answer(int s) {
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = recv(s, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, static_cast<size_t>(n));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kLatencyMs));
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\n"
                                  "Content-Length: " + std::to_string(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body;
        for (size_t sent = 0; sent < reply.size();) {
            const ssize_t n = send(s, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        close(s);
    }

    std::string body;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    std::mutex lock;
    std::vector<std::thread> connections;
};

std::vector<std::unique_ptr<SlowServer>>& Servers() {
    static std::vector<std::unique_ptr<SlowServer>> servers = [] {
        std::vector<std::unique_ptr<SlowServer>> made;
        const std::string body = bench::MakeFeedDocument({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        for (int i = 0; i < kServers; ++i) made.push_back(std::make_unique<SlowServer>(body));
        return made;
    }();
    return servers;
}

// Fetches feeds round-robin over the servers until each is parsed.
void FetchAll(int feeds, DownloadLimits limits) {
    FeedFetcher fetcher(DownloadOptions(), limits);
    std::vector<int> ids;
    for (int i = 0; i < feeds; ++i)
        ids.push_back(fetcher.Add(FeedFetchRequest{
            DownloadRequest{Servers()[static_cast<size_t>(i % kServers)]->Url("f" + std::to_string(i)), {}},
            "bench"}));
    for (int id : ids) {
        while (!fetcher.Ready(id)) fetcher.Run(20);
        const FeedFetch fetch = fetcher.Take(id);
        if (!fetch.parsed || fetch.items.items.size() != 10)
            throw std::runtime_error("a feed did not arrive: " + fetch.download.detail);
    }
}

void TimePass(benchmark::State& state, DownloadLimits limits, double target) {
    const int feeds = static_cast<int>(state.range(0));
    bench::PairTimer timer(state);
    for (auto _ : state) {
        const bool baselineFirst = timer.BaselineFirst();
        auto baseline = [&] { timer.Baseline([&] { FetchAll(1, limits); }); };
        if (baselineFirst) baseline();
        timer.Operation([&] { FetchAll(feeds, limits); });
        if (!baselineFirst) baseline();
    }
    timer.Report(target);
}

void ParallelPass(benchmark::State& state) {
    // One round for 6 feeds; for 40, the 10 seconds the program promises for
    // 40 feeds of a second each.
    TimePass(state, DownloadLimits{}, state.range(0) <= 6 ? 1.5 : 10.0);
}

void ParallelPassOneAtATime(benchmark::State& state) {
    TimePass(state, DownloadLimits{1, 1}, 0);
}

const bool registered = [] {
    bench::RegisterPerSize("ParallelPass", ParallelPass, {6, 40}, 5);
    bench::RegisterPerSize("ParallelPassOneAtATime", ParallelPassOneAtATime, {40}, 2);
    return true;
}();

}  // namespace
