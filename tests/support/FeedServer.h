// Test helper: runs tests/support/feedserver.py on 127.0.0.1 for the length
// of a test, and makes temporary folders.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

class FeedServer {
public:
    // Serves the files of root; with tlsDir, over HTTPS with a certificate
    // made there for 127.0.0.1 (tlsDir + "/ca.pem" is its authority).
    // extra: further arguments, e.g. {"--full-backlog"}.
    explicit FeedServer(const std::string& root, const std::string& tlsDir = "",
                        const std::vector<std::string>& extra = {});
    ~FeedServer();
    FeedServer(const FeedServer&) = delete;
    FeedServer& operator=(const FeedServer&) = delete;

    bool Ok() const { return port > 0; }
    int Port() const { return port; }
    // "http://127.0.0.1:<port>/" + path, or https for a TLS server.
    std::string Url(const std::string& path) const;

    // What the server counted for path ("/cond/both/a.xml"): requests,
    // bodies sent by the conditional routes, and the most /slow requests it
    // answered at once (for the whole server).
    struct Counts {
        long requests = -1;
        long bodies = -1;
        long mostAtOnce = -1;
    };
    Counts Stats(const std::string& path) const;

private:
    pid_t pid = -1;
    int port = 0;
    bool tls = false;
};

// A new empty folder under the temporary directory.
std::string MakeTempDir();
void RemoveTree(const std::string& path);
// Writes bytes to path, replacing it.
void WriteBytes(const std::string& path, const std::string& bytes);
// A loopback port on which nothing listens.
int UnusedPort();
