// Local feed files read with poll and non-blocking reads, so that a FIFO, a
// device or a slow file holds up neither the windows nor the end of a pass.
#include "LocalFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

std::string ErrorText(int error) {
    switch (error) {
        case ENOENT: return "there is no such file";
        case EACCES:
        case EPERM: return "permission to read it is denied";
        case EISDIR: return "it is a folder, not a file";
        case ENOTDIR: return "a part of its path is not a folder";
        case ELOOP: return "its path has too many symbolic links";
        case ENXIO: return "it is a socket or a device that cannot be read";
        default: break;
    }
    char buffer[256] = "";
    // The GNU form returns the text, which need not be in buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    std::string lower = text ? text : "error " + std::to_string(error);
    if (!lower.empty()) lower[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[0])));
    return lower;
}

void Unreadable(DownloadResult& result, std::string why) {
    result.outcome = DownloadOutcome::Unreadable;
    result.detail = std::move(why);
    result.body.clear();
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    const int fd;
};

}  // namespace

bool PathOfFileAddress(const std::string& address, std::string& path) {
    CURLU* url = curl_url();
    char* host = nullptr;
    char* decoded = nullptr;
    bool ok = url && curl_url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK &&
              curl_url_get(url, CURLUPART_PATH, &decoded, CURLU_URLDECODE) == CURLUE_OK &&
              decoded && *decoded;
    // libcurl drops "localhost" and refuses any other host of a file address.
    if (ok && curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host)
        ok = false;
    if (ok) path = decoded;
    curl_free(host);
    curl_free(decoded);
    curl_url_cleanup(url);
    return ok;
}

void ReadLocalFile(const std::string& path, const DownloadOptions& options, int stopFd,
                   DownloadResult& result) {
    result.body.clear();
    // Non-blocking: opening a FIFO would otherwise wait for its writer.
    const Descriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.fd < 0) return Unreadable(result, ErrorText(errno));
    struct stat info {};
    if (fstat(file.fd, &info) != 0) return Unreadable(result, ErrorText(errno));
    if (S_ISDIR(info.st_mode)) return Unreadable(result, ErrorText(EISDIR));
    if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > options.maxBytes) {
        result.outcome = DownloadOutcome::TooLarge;
        return;
    }

    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::seconds(options.totalSeconds);
    Clock::time_point lastData = start;
    std::string chunk(64 * 1024, '\0');
    while (true) {
        const Clock::time_point now = Clock::now();
        const Clock::time_point stall = lastData + std::chrono::seconds(options.stallSeconds);
        if (now >= deadline) {
            result.outcome = DownloadOutcome::TooSlow;
            result.body.clear();
            return;
        }
        if (now >= stall)
            return Unreadable(result, "nothing came from it for " +
                                          std::to_string(options.stallSeconds) + " s");
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::min(deadline, stall) - now).count() + 1;
        // A FIFO shows data, or its writer's end, as readable; a regular
        // file or a device is always readable.
        pollfd watch[2] = {{file.fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int ready = poll(watch, stopFd >= 0 ? 2 : 1, static_cast<int>(wait));
        if (ready < 0 && errno != EINTR) return Unreadable(result, ErrorText(errno));
        if (ready <= 0) continue;
        if (stopFd >= 0 && (watch[1].revents & POLLIN))
            return Unreadable(result, "the read was stopped");
        if (!(watch[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        // One byte more than the limit tells a file of exactly the limit
        // from a larger one.
        const size_t room = options.maxBytes - result.body.size() + 1;
        const ssize_t got = read(file.fd, &chunk[0], std::min(chunk.size(), room));
        if (got == 0) break;
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return Unreadable(result, ErrorText(errno));
        }
        if (static_cast<size_t>(got) > options.maxBytes - result.body.size()) {
            result.outcome = DownloadOutcome::TooLarge;
            result.body.clear();
            return;
        }
        result.body.append(chunk.data(), static_cast<size_t>(got));
        lastData = Clock::now();
    }
    result.outcome = DownloadOutcome::Ok;
}
