// Downloading one feed body over HTTP, HTTPS, FTP or from a local file, with
// libcurl, bounded in time and size.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

struct DownloadOptions {
    long connectTimeoutSeconds = 10;  // no connection within this: a failure
    long stallSeconds = 10;           // no data for this long: a failure
    long totalSeconds = 60;           // the whole download, however it trickles
    size_t maxBytes = 32u << 20;      // the body, whatever the server announces
    // Certificate authorities to trust. Empty: the files named by the
    // standard OpenSSL variables SSL_CERT_FILE and SSL_CERT_DIR when set,
    // else libcurl's own default. Verification is never switched off.
    std::string caFile;
    std::string caPath;
};

enum class DownloadOutcome {
    Ok,              // body holds what the server sent (also for a 1xx-3xx status)
    SillyAddress,    // refused before any network activity
    CouldNotConnect, // no connection, no data in time, or a 4xx/5xx status
    TooSlow,         // the whole download took longer than totalSeconds
    TooLarge,        // the body went past maxBytes
    Aborted,         // whileWaiting asked to stop
};

struct DownloadResult {
    DownloadOutcome outcome = DownloadOutcome::CouldNotConnect;
    long status = 0;     // the HTTP status, 0 for other schemes or no response
    std::string body;
    std::string detail;  // libcurl's reason for a failure
};

// True when address cannot be fetched at all: no scheme, a scheme other than
// http, https, ftp and file, or no host where the scheme needs one.
bool IsSillyAddress(std::string_view address);

// Downloads address into memory. whileWaiting runs repeatedly while the
// transfer waits for the network (the GUI lets its events through there);
// returning false aborts the download at once.
DownloadResult DownloadFeed(const std::string& address, const DownloadOptions& options,
                            const std::function<bool()>& whileWaiting);
