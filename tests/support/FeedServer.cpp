// Test helper: starting and stopping the loopback feed server.
#include "FeedServer.h"

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Test traffic must stay on this machine, whatever the environment says.
void DropProxies() {
    // Client libraries differ in which spelling they read, so both go. The change is made to this
    // process's environment, so children forked later inherit it too.
    for (const char* name : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "HTTP_PROXY",
                             "HTTPS_PROXY", "FTP_PROXY", "ALL_PROXY"})
        unsetenv(name);
}

}  // namespace

// Starts the script as a child process and learns its port from the first line it prints. Each way
// to fail, be it the pipe, the fork, the exec or a missing line, leaves port at 0, so a test must
// check Ok() before it uses Url().
FeedServer::FeedServer(const std::string& root, const std::string& tlsDir,
                       const std::vector<std::string>& extra)
    : tls(!tlsDir.empty()) {
    DropProxies();
    std::vector<std::string> args = {"python3", std::string(QUILLANE_SOURCE_DIR) +
                                                    "/tests/support/feedserver.py",
                                     "--root", root, "--lifetime", "240", "--max-requests",
                                     "400"};
    if (tls) {
        args.push_back("--tls");
        args.push_back(tlsDir);
    }
    args.insert(args.end(), extra.begin(), extra.end());

    // Built before the fork: the child of a threaded process may not allocate.
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must stay unchanged from here to execvp.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return;
    pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execvp(argv[0], argv.data());
        // Leaves without running exit handlers or flushing stdio buffers copied from the test. The
        // pipe then closes, so the parent's read ends at once instead of waiting out the deadline.
        _exit(127);
    }
    // While the parent held a write end itself, read would never report end of file after the
    // child died.
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return;
    }
    // Certificates are made before the port is printed; allow a busy machine.
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The line may arrive in pieces, such as "PORT 80" and then "81\n", so they are joined until
    // the newline. Polling for 200 ms at a time lets the deadline be checked while the script is
    // silent.
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char buf[64];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    // rfind with position 0 tests the start of the line only. From "PORT 8081\n" the text after
    // five characters gives 8081, as atoi stops at the newline.
    if (line.rfind("PORT ", 0) == 0) port = std::atoi(line.c_str() + 5);
}

FeedServer::~FeedServer() {
    // The test keeps kill from ever seeing -1, which would signal every process the user may
    // signal. waitpid then reaps the child.
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

std::string FeedServer::Url(const std::string& path) const {
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + "/" +
           path;
}

FeedServer::Counts FeedServer::Stats(const std::string& path) const {
    Counts counts;
    // Counts that could not be asked for stay at -1, which tells them from a true 0.
    if (tls || port <= 0) return counts;  // asked over plain HTTP only
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    timeval limit{10, 0};
    // A recv that gets nothing for ten seconds returns -1 and ends the loop below.
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string reply;
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const std::string request =
            "GET /stats?path=" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (send(s, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
            char buf[512];
            ssize_t n;
            while ((n = recv(s, buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<size_t>(n));
        }
    }
    close(s);
    // The numbers follow the blank line after the headers: a body of "3 1 2" gives requests 3,
    // bodies 1 and mostAtOnce 2. A field sscanf cannot read keeps its -1.
    const size_t body = reply.find("\r\n\r\n");
    if (body != std::string::npos)
        std::sscanf(reply.c_str() + body + 4, "%ld %ld %ld", &counts.requests, &counts.bodies,
                    &counts.mostAtOnce);
    return counts;
}

std::string MakeTempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillane-feed-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
    if (!mkdtemp(pattern.data())) return std::string();
    return pattern;
}

void RemoveTree(const std::string& path) {
    std::error_code ec;
    // With an error_code, remove_all reports a failure there instead of throwing, so clean-up
    // cannot end a test by exception.
    std::filesystem::remove_all(path, ec);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

int UnusedPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    // Port 0 in a asks the system to choose a free port, and getsockname reads back which one it
    // chose. The result is 0 when either call fails.
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);  // bound but never listening: the port refuses until reused
    return port;
}
