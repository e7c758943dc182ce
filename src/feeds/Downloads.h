// Downloading feed bodies over HTTP, HTTPS and FTP with libcurl, or from
// local files on threads of their own: bounded in time and size, following
// redirects hop by hop, asking only for what changed, and many at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// "Quillane/" and the program's version.
std::string DefaultUserAgent();

struct DownloadOptions {
    long connectTimeoutSeconds = 10;  // no connection within this: a failure
    long stallSeconds = 10;           // no data for this long: a failure
    long totalSeconds = 60;           // the whole download, however it trickles
    size_t maxBytes = 32u << 20;      // the body as decoded, whatever the server announces
    int maxRedirects = 5;
    // Some servers refuse requests that do not name their client.
    std::string userAgent = DefaultUserAgent();
    // Certificate authorities to trust. Empty: the files named by the
    // standard OpenSSL variables SSL_CERT_FILE and SSL_CERT_DIR when set,
    // else libcurl's own default. Verification is never switched off.
    std::string caFile;
    std::string caPath;
};

// How many downloads run at once, in all and towards one host and port.
struct DownloadLimits {
    int total = 6;
    int perHost = 2;
};

// The validators of a response, sent back as If-None-Match and
// If-Modified-Since so that an unchanged feed is not sent again.
struct FeedValidators {
    std::string etag;
    std::string lastModified;
    bool empty() const { return etag.empty() && lastModified.empty(); }
    bool operator==(const FeedValidators& o) const {
        return etag == o.etag && lastModified == o.lastModified;
    }
};

struct DownloadRequest {
    std::string address;
    FeedValidators validators;
};

enum class DownloadOutcome {
    Ok,               // body holds what the server sent (also a 1xx-3xx status)
    NotModified,      // 304: nothing changed since the validators were given
    SillyAddress,     // refused before any network activity
    AddressTooLong,   // the address, or a redirect's, is longer than kMaxAddressBytes
    CouldNotConnect,  // no connection, no data in time, or a 4xx/5xx status
    Gone,             // 410: the feed no longer exists
    TooSlow,          // the whole download took longer than totalSeconds
    TooLarge,         // the decoded body went past maxBytes
    InsecureRedirect, // a redirect from HTTPS to an address that is not HTTPS
    RedirectRefused,  // a redirect to a scheme other than http, https and ftp
    TooManyRedirects, // more than maxRedirects redirects
    Unreadable,       // a local file that could not be read; detail says why
};

struct DownloadResult {
    DownloadOutcome outcome = DownloadOutcome::CouldNotConnect;
    long status = 0;     // the last HTTP status, 0 for other schemes or no response
    std::string body;    // for Ok only
    std::string detail;  // libcurl's reason for a failure, or why a file was unreadable
    std::string address;       // where the last response came from, after redirects
    std::string movedTo;       // where the leading permanent redirects (301, 308) led
    std::string redirectedTo;  // the redirect that was not followed
    FeedValidators validators; // of a 2xx response
    std::string charset;       // of the response's Content-Type
    // A 429 or 503 asked not to be asked again for this many seconds (at
    // most kMaxRetryAfterSeconds); retryAfterAsked is what it asked, uncapped.
    int64_t retryAfter = 0;
    int64_t retryAfterAsked = 0;
    int curlCode = 0;          // libcurl's result code of a failed transfer
    long proxyStatus = 0;      // the proxy's answer to CONNECT, when it refused
};

// The longest wait a server's Retry-After imposes; a server asking for more
// is asked again after this.
constexpr int64_t kMaxRetryAfterSeconds = 24 * 60 * 60;

// Why a download that did not bring a document failed, in plain words for
// the log and the feed list ("404 Not Found", "the connection was refused").
std::string FailureReason(const DownloadResult& result, const DownloadOptions& options);

// Whether a failure of this kind is worth asking again before the next
// regular pass: no answer, a server error, 408 and 429 are; a refusal of the
// request (another 4xx), a gone feed and a refused redirect are not.
bool IsRetryable(const DownloadResult& result);

// True when address cannot be fetched at all: no scheme, a scheme other than
// http, https, ftp and file, or no host where the scheme needs one.
bool IsSillyAddress(std::string_view address);

// Runs many downloads on one libcurl multi handle, and local files each on a
// thread of its own, started in the order they were added as the limits
// allow (the local files count as one host), so that one slow server or file
// holds up nobody. Every call but Wake comes from one thread.
class Downloads {
public:
    explicit Downloads(DownloadOptions options, DownloadLimits limits = {});
    ~Downloads();
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;

    // Queues a download; returns its id.
    int Add(DownloadRequest request);
    // Moves the downloads along, waiting at most waitMs for the network when
    // none finished. Returns the ids of the downloads that finished.
    std::vector<int> Run(int waitMs);
    // The result of a finished download, handed over once.
    DownloadResult Take(int id);
    // Ends a wait of Run early; safe from any thread.
    void Wake();

private:
    struct Transfer;
    struct FileRead;
    void StartWaiting();
    void StartFileRead(std::unique_ptr<Transfer> t);
    void CollectFileReads();
    bool Start(Transfer& t);
    void Finish(std::unique_ptr<Transfer> t, DownloadOutcome outcome);
    void Completed(void* easy, int code);

    DownloadOptions options;
    DownloadLimits limits;
    void* multi = nullptr;
    int nextId = 1;
    std::deque<std::unique_ptr<Transfer>> waiting;
    std::map<void*, std::unique_ptr<Transfer>> running;
    std::vector<std::unique_ptr<FileRead>> fileReads;
    int stopPipe[2] = {-1, -1};  // readable once the file reads are to stop
    std::map<std::string, int> perHost;
    std::map<int, DownloadResult> finished;
    std::vector<int> justFinished;  // finished since Run last returned
};
