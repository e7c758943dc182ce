// Test helper: starting a private squid on loopback ports and stopping it.
#include "ProxyServer.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FeedServer.h"

namespace {

// Runs squid as a child process with a configuration written for this one run, and calls it ready
// only when real connections succeed. The constructor finds the program, picks three different
// ports, writes the password file and the configuration, forks, and then tries the ports through
// Accepts. An early return leaves ok false, so a test must check Ok() first. The destructor goes
// by pid and dir alone and so also clears up after a start that got only part of the way.
bool Accepts(int port) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// Trailing line breaks are cut because the result serves as a program path or is joined into a
// line of the password file. A command that prints nothing gives an empty string, which Program()
// passes on as "not installed".
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

}  // namespace

std::string ProxyServer::Program() {
    // The sbin folders are often absent from an ordinary user's PATH, so they are tried before the
    // shell is asked.
    for (const char* path : {"/usr/sbin/squid", "/usr/local/sbin/squid"})
        if (access(path, X_OK) == 0) return path;
    return Output("command -v squid 2>/dev/null");
}

std::string ProxyServer::Url(int port, const std::string& credentials) {
    return "http://" + (credentials.empty() ? std::string() : credentials + "@") + "127.0.0.1:" +
           std::to_string(port);
}

ProxyServer::ProxyServer(int lifetimeSeconds) {
    const std::string program = Program();
    if (program.empty()) return;
    dir = MakeTempDir();
    open = UnusedPort();
    auth = UnusedPort();
    // UnusedPort releases its port before it returns, so the system may hand out the same one
    // again; the loops draw until all three differ.
    noConnect = UnusedPort();
    while (auth == open) auth = UnusedPort();
    while (noConnect == open || noConnect == auth) noConnect = UnusedPort();

    // One "user:hash" line in the htpasswd format, which squid's basic_ncsa_auth helper reads.
    WriteBytes(dir + "/passwd", std::string(kUser) + ":" +
                                    Output(std::string("openssl passwd -apr1 ") + kPassword) +
                                    "\n");
    const auto port = [](int p, const char* name) {
        return "http_port 127.0.0.1:" + std::to_string(p) + " name=" + name + "\n";
    };
    // Squid started as root runs as cache_effective_user: the folder is theirs.
    const bool root = geteuid() == 0;
    // Squid takes the first http_access line that matches, so the two denials must precede the
    // permissions. A CONNECT on the noconnect port stops at the second line, while a plain request
    // there goes on to "allow noconnect". In "allow auth authed" the port is tested before the
    // login, so the other ports never ask for a password.
    WriteBytes(dir + "/squid.conf",
               port(open, "open") + port(auth, "auth") + port(noConnect, "noconnect") +
                   (root ? "cache_effective_user nobody\n" : "") +
                   "visible_hostname quillane-test-proxy\n"
                   "pid_filename " + dir + "/squid.pid\n"
                   "cache_log " + dir + "/cache.log\n"
                   "access_log stdio:" + dir + "/access.log\n"
                   "cache_store_log none\n"
                   "coredump_dir " + dir + "\n"
                   "netdb_filename none\n"
                   "cache deny all\n"
                   "cache_mem 8 MB\n"
                   "max_filedescriptors 1024\n"
                   // Every address the tests use is a loopback literal: no
                   // name is looked up, and none could leave the machine.
                   "dns_nameservers 127.0.0.1\n"
                   "pinger_enable off\n"
                   "shutdown_lifetime 0 seconds\n"
                   "auth_param basic program /usr/lib/squid/basic_ncsa_auth " + dir + "/passwd\n"
                   "auth_param basic realm Quillane test proxy\n"
                   "acl open myportname open\n"
                   "acl auth myportname auth\n"
                   "acl noconnect myportname noconnect\n"
                   "acl CONNECT method CONNECT\n"
                   "acl blocked urlpath_regex ^/file/blocked\n"
                   "acl authed proxy_auth REQUIRED\n"
                   "http_access deny blocked\n"
                   "http_access deny noconnect CONNECT\n"
                   "http_access allow open\n"
                   "http_access allow noconnect\n"
                   "http_access allow auth authed\n"
                   "http_access deny all\n");
    if (root) {
        if (const passwd* nobody = getpwnam("nobody")) {
            // The empty name stands for the folder itself. mkdtemp opens it to its owner only, so
            // squid could not write its logs or pid file there without this change.
            for (const char* name : {"", "/passwd", "/squid.conf"})
                if (chown((dir + name).c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return;
        }
    }

    // timeout bounds squid's life even if this process dies; squid runs in
    // the foreground (-N) as its child, so the pid kept is the one to stop.
    std::vector<std::string> args = {"timeout", "--kill-after=5", std::to_string(lifetimeSeconds),
                                     program, "-N", "-f", dir + "/squid.conf"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The :: is needed because plain open names the member that holds a port. O_CLOEXEC closes
    // this descriptor at the exec, while the copies made by dup2 stay open as squid's output.
    const int out = ::open((dir + "/squid.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                           0644);
    if (out < 0) return;
    pid = fork();
    if (pid == 0) {
        dup2(out, 1);
        dup2(out, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out);
    if (pid < 0) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        // WNOHANG returns 0 at once while the child runs. A child that has ended is reaped here,
        // so pid is reset to keep the destructor from signalling a number the system may have
        // given to another process.
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        // All three ports must accept, as squid may open one before another. If 60 seconds pass
        // first, ok stays false and the child is left for the destructor to stop.
        if (Accepts(open) && Accepts(auth) && Accepts(noConnect)) {
            ok = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

ProxyServer::~ProxyServer() {
    if (pid > 0) {
        // The signal goes to timeout, which passes it on to squid. Waiting for it comes before the
        // folder with squid's files is removed.
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    if (!dir.empty()) RemoveTree(dir);
}

std::string ProxyServer::CacheLog() const {
    std::ifstream in(dir + "/cache.log");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // squid.out holds what squid printed to its standard output and error. A file that does not
    // exist adds nothing to the text.
    for (const char* name : {"/squid.out", "/access.log"}) {
        std::ifstream more(dir + name);
        text.append(std::istreambuf_iterator<char>(more), std::istreambuf_iterator<char>());
    }
    return text;
}
