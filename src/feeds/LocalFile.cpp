// Local feed files: their addresses, and the reasons a read failed in the
// words of the feed list and the log.
#include "LocalFile.h"

#include <cerrno>
#include <cstring>

#include <curl/curl.h>

#include "FileRead.h"
#include "standalones.h"

namespace {

// Common errno values get fixed phrases; all others fall through to the system's own text. Its
// first letter is lowered so that it reads like the fixed phrases, for example "No space left on
// device" becomes "no space left on device". ReadLocalFile puts the result in detail.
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
    if (!lower.empty()) lower[0] = AsciiLower(lower[0]);
    return lower;
}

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
    // All three calls accept null, so every failure above can reach this one exit. The decoded
    // path has been copied into path by now.
    curl_free(host);
    curl_free(decoded);
    curl_url_cleanup(url);
    return ok;
}

void ReadLocalFile(const std::string& path, const DownloadOptions& options, int stopFd,
                   DownloadResult& result) {
    ReadWaits waits;
    waits.total = std::chrono::seconds(options.totalSeconds);
    waits.stall = std::chrono::seconds(options.stallSeconds);
    waits.stopFd = stopFd;
    const FileStatus read = ReadWholeFile(path, result.body, options.maxBytes, waits);
    // Faults with an outcome of their own return from the switch. The others set detail and break,
    // to share Unreadable below. Only System carries an errno code to translate; Stalled and
    // Stopped bring their text ready-made.
    switch (read.fault) {
        case ReadFault::None: result.outcome = DownloadOutcome::Ok; return;
        case ReadFault::TooLarge: result.outcome = DownloadOutcome::TooLarge; return;
        case ReadFault::TooSlow: result.outcome = DownloadOutcome::TooSlow; return;
        case ReadFault::System: result.detail = ErrorText(read.code); break;
        case ReadFault::Stalled:
        case ReadFault::Stopped: result.detail = read.error; break;
    }
    result.outcome = DownloadOutcome::Unreadable;
}
