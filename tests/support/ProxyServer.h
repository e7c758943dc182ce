// Test helper: a stock squid proxy on 127.0.0.1 for the length of a test,
// with its own configuration, pid file, logs and cache in a temporary folder.
#pragma once

#include <string>

#include <sys/types.h>

class ProxyServer {
public:
    // The user and password the authenticating port accepts.
    static constexpr const char* kUser = "quillane";
    static constexpr const char* kPassword = "secret";

    // The squid program, or empty when it is not installed.
    static std::string Program();

    // Starts squid with three listening ports: Open() forwards every request
    // but those for paths under "/file/blocked" (403); Auth() wants kUser and
    // kPassword (407 otherwise); NoConnect() forwards plain requests and
    // refuses every CONNECT (403), so HTTPS cannot pass. Squid stops by itself
    // after lifetimeSeconds, whatever happens to the test.
    explicit ProxyServer(int lifetimeSeconds = 240);
    ~ProxyServer();
    ProxyServer(const ProxyServer&) = delete;
    ProxyServer& operator=(const ProxyServer&) = delete;

    bool Ok() const { return ok; }
    int Open() const { return open; }
    int Auth() const { return auth; }
    int NoConnect() const { return noConnect; }
    // "http://[user:password@]127.0.0.1:<port>", for http_proxy.
    static std::string Url(int port, const std::string& credentials = "");
    // Squid's own logs, its requests included, to explain a failure.
    std::string CacheLog() const;

private:
    std::string dir;
    pid_t pid = -1;
    int open = 0, auth = 0, noConnect = 0;
    bool ok = false;
};
