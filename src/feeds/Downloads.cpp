// Feed downloads with libcurl's multi interface, so that the caller can keep
// its windows alive while the network is slow, and many feeds load at once.
#include "Downloads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include "AddressText.h"
#include "FeedEncoding.h"
#include "LocalFile.h"
#include "standalones.h"

namespace {

using Clock = std::chrono::steady_clock;

// Local files are read by LocalFile, never by libcurl, and a server may not
// send the program to one.
const char kProtocols[] = "http,https,ftp";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Where Receive puts one transfer's body. The pointer aims at the result inside the same Transfer,
// and tooLarge lets Completed tell a body stopped for its size from other write errors.
struct Sink {
    std::string* body = nullptr;
    size_t maxBytes = 0;
    bool tooLarge = false;
};

// libcurl's own size limit only holds when the server announces a length,
// and it counts compressed bytes: this counts what the parser would get.
size_t Receive(char* data, size_t size, size_t count, void* user) {
    Sink& sink = *static_cast<Sink*>(user);
    const size_t bytes = size * count;
    // The body never grows past maxBytes, so the subtraction cannot wrap. Adding the two sizes on
    // the left instead could overflow. With a limit of 100 and 90 bytes held, a block of 10 still
    // fits and one of 11 stops the transfer.
    if (bytes > sink.maxBytes - sink.body->size()) {
        sink.tooLarge = true;
        return 0;  // anything but bytes stops the transfer
    }
    sink.body->append(data, bytes);
    return bytes;
}

std::string FromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

void InitialiseCurl() {
    // A function-local static is initialised once, even if several Downloads objects are made, so
    // libcurl's global set-up is not repeated.
    static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)done;
}

// "scheme://host:port", the unit for the per-host limit.
std::string HostKey(const std::string& address) {
    std::string key = SchemeOf(address) + "://";
    CURLU* url = curl_url();
    char* host = nullptr;
    char* port = nullptr;
    if (url && curl_url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK) {
        curl_url_get(url, CURLUPART_HOST, &host, 0);
        curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
    }
    if (host) {
        for (const char* c = host; *c; ++c) key += AsciiLower(*c);
        key += ':';
        if (port) key += port;
    }
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(url);
    return key;
}

std::string HeaderValue(CURL* easy, const char* name) {
    curl_header* header = nullptr;
    // Index 0 with request -1 asks for the first header of that name in the handle's latest
    // response, so after redirects the value comes from the last hop. The header belongs to
    // libcurl, hence the copy into a string.
    if (curl_easy_header(easy, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || !header)
        return std::string();
    std::string value = header->value;
    // Kept in a line-based file: a value with line breaks or tabs is unusable.
    if (value.find_first_of("\t\r\n") != std::string::npos) return std::string();
    return value;
}

}  // namespace

std::string DefaultUserAgent() { return "Quillane/" QUILLANE_VERSION; }

bool IsSillyAddress(std::string_view address) {
    if (!HasScheme(address)) return true;
    const size_t colon = address.find(':');
    const std::string scheme = SchemeOf(address);
    const std::string_view rest = address.substr(colon + 1);
    if (scheme == "file") return rest.empty();
    if (scheme != "http" && scheme != "https" && scheme != "ftp") return true;
    if (rest.substr(0, 2) != "//") return true;
    std::string_view authority = rest.substr(2);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return true;
        host = authority.substr(1, close - 1);
        port = authority.substr(close + 1);
        if (!port.empty() && port.front() != ':') return true;
    } else {
        const size_t portColon = authority.find(':');
        host = authority.substr(0, portColon);
        if (portColon != std::string_view::npos) port = authority.substr(portColon);
    }
    if (!port.empty())
        for (char c : port.substr(1))
            if (!IsDigit(c)) return true;
    return host.empty();
}

// One download from Add until its result is stored. libcurl keeps raw pointers to sink, errorText
// and headers, so a Transfer must stay at one place in memory while its handle lives; that is why
// it is passed around by unique_ptr.
struct Downloads::Transfer {
    int id = 0;
    DownloadRequest request;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string url;  // the hop being fetched
    std::string hostKey;
    int redirects = 0;
    // True while every redirect so far was a 301 or 308. Once a temporary one is met it stays
    // false, and movedTo is not advanced again.
    bool permanentSoFar = true;
    // Set once in Start and left alone by redirects, so all hops share one time limit.
    Clock::time_point deadline;
    Sink sink;
    char errorText[CURL_ERROR_SIZE] = "";
    DownloadResult result;

    // The handle goes first because it still refers to the header list. A handle that was added to
    // the multi handle must have been removed from it before this runs, as Finish and ~Downloads
    // do.
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }
};

struct Downloads::FileRead {
    int id = 0;
    std::string hostKey;
    DownloadResult result;
    // Until this is true, result belongs to the reading thread; afterwards it belongs to the
    // thread that calls Run.
    std::atomic<bool> done{false};
    std::thread thread;
};

Downloads::Downloads(DownloadOptions options, DownloadLimits limits)
    : options(std::move(options)), limits(limits) {
    InitialiseCurl();
    multi = curl_multi_init();
    // Both ends are non-blocking, so writing the stop byte cannot hold up the destructor. If there
    // is no pipe, the -1 values tell the destructor there is nothing to write to or close.
    if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) stopPipe[0] = stopPipe[1] = -1;
}

Downloads::~Downloads() {
    // The order matters: handles leave the multi handle before running.clear() destroys them, and
    // the file threads are joined before the pipe is closed and the multi handle cleaned up,
    // because they use the pipe, the options and, through Wake, the multi handle.
    for (auto& [easy, t] : running) curl_multi_remove_handle(multi, easy);
    running.clear();
    if (stopPipe[1] >= 0) {
        const char stop = 's';
        (void)!write(stopPipe[1], &stop, 1);
    }
    for (auto& read : fileReads) read->thread.join();
    for (int fd : stopPipe)
        if (fd >= 0) close(fd);
    if (multi) curl_multi_cleanup(multi);
}

// Starts nothing itself: the download waits until Run finds room for it. A refused address gets an
// id too, and its result is reported by the next Run like any other, so callers need no separate
// error path.
int Downloads::Add(DownloadRequest request) {
    auto t = std::make_unique<Transfer>();
    t->id = nextId++;
    // Copied before request is moved from on the next line.
    t->url = request.address;
    t->request = std::move(request);
    const int id = t->id;
    const bool tooLong = t->url.size() > kMaxAddressBytes;
    if (tooLong || IsSillyAddress(t->url)) {
        t->result.outcome = tooLong ? DownloadOutcome::AddressTooLong : DownloadOutcome::SillyAddress;
        finished[id] = std::move(t->result);
        justFinished.push_back(id);
        return id;
    }
    t->hostKey = HostKey(t->url);
    waiting.push_back(std::move(t));
    return id;
}

void Downloads::Wake() {
    // libcurl allows this call from other threads. A wake-up sent while nobody is polling is
    // remembered and ends the next poll at once, so a file read that finishes just before Run
    // starts to wait is not missed.
    if (multi) curl_multi_wakeup(multi);
}

// Goes through the queue once, in order, passing over downloads whose host is full rather than
// stopping at them. With the default limits and a queue of A, A, A, B for two hosts, both first A
// and B start, and the third A keeps its place.
void Downloads::StartWaiting() {
    for (auto it = waiting.begin();
         it != waiting.end() &&
         static_cast<int>(running.size() + fileReads.size()) < limits.total;) {
        Transfer& t = **it;
        // A key not seen before is created with a count of 0.
        if (perHost[t.hostKey] >= limits.perHost) {
            ++it;
            continue;
        }
        std::unique_ptr<Transfer> owned = std::move(*it);
        it = waiting.erase(it);
        if (SchemeOf(owned->url) == "file") {
            StartFileRead(std::move(owned));
            continue;
        }
        // A transfer that fails here was never counted in perHost, so nothing is taken back. Its
        // outcome stays at the default, CouldNotConnect, and its handle is freed with owned.
        if (!Start(*owned)) {
            owned->result.detail = "libcurl could not be started";
            finished[owned->id] = std::move(owned->result);
            justFinished.push_back(owned->id);
            continue;
        }
        ++perHost[owned->hostKey];
        // std::move is only a cast here: the pointer changes hands in the assignment, after
        // owned->easy has been read as the key.
        running[owned->easy] = std::move(owned);
    }
}

// Only the address and the ids outlive the Transfer, which is dropped on return; no libcurl handle
// was made for it. The count raised in perHost is lowered by CollectFileReads.
void Downloads::StartFileRead(std::unique_ptr<Transfer> t) {
    std::string path;
    if (!PathOfFileAddress(t->url, path)) {
        t->result.outcome = DownloadOutcome::SillyAddress;
        finished[t->id] = std::move(t->result);
        justFinished.push_back(t->id);
        return;
    }
    auto read = std::make_unique<FileRead>();
    read->id = t->id;
    read->hostKey = t->hostKey;
    read->result.address = t->url;
    ++perHost[read->hostKey];
    FileRead* r = read.get();
    const int stopFd = stopPipe[0];
    // The raw pointer r stays valid because a FileRead is destroyed only after its thread was
    // joined. path is copied into the thread, and options does not change after construction, so
    // it can be read without a lock.
    read->thread = std::thread([this, r, path, stopFd] {
        ReadLocalFile(path, options, stopFd, r->result);
        // The release store makes the finished result visible to the acquire load in
        // CollectFileReads. It comes before Wake so that the Run after the woken one finds the
        // flag set.
        r->done.store(true, std::memory_order_release);
        Wake();
    });
    fileReads.push_back(std::move(read));
}

void Downloads::CollectFileReads() {
    for (auto it = fileReads.begin(); it != fileReads.end();) {
        FileRead& read = **it;
        if (!read.done.load(std::memory_order_acquire)) {
            ++it;
            continue;
        }
        // The thread has at most its call of Wake left, so this wait is short. It cannot be left
        // out: destroying a std::thread that is still joinable ends the program.
        read.thread.join();
        --perHost[read.hostKey];
        finished[read.id] = std::move(read.result);
        justFinished.push_back(read.id);
        it = fileReads.erase(it);
    }
}

// Prepares the handle and hands it to the multi handle; data moves only when Run calls
// curl_multi_perform. On false the caller drops the Transfer, which frees whatever was made so
// far.
bool Downloads::Start(Transfer& t) {
    if (!multi) return false;
    t.easy = curl_easy_init();
    if (!t.easy) return false;
    CURL* easy = t.easy;
    // Counted from here and not from Add, so time spent in the queue does not use up the limit.
    t.deadline = Clock::now() + std::chrono::seconds(options.totalSeconds);
    t.sink = Sink{&t.result.body, options.maxBytes};
    const std::string caFile =
        options.caFile.empty() ? FromEnvironment("SSL_CERT_FILE") : options.caFile;
    const std::string caPath =
        options.caPath.empty() ? FromEnvironment("SSL_CERT_DIR") : options.caPath;

    // libcurl copies string options, so temporaries and local strings may be passed here. The
    // header list, the write data and the error buffer are not copied and live in the Transfer.
    curl_easy_setopt(easy, CURLOPT_URL, t.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kProtocols);
    // Redirects are followed here, hop by hop, so that each hop is checked
    // and a permanent move can be told from a temporary one.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
    // Together with the next option this gives up when the speed stays below 1 byte per second for
    // stallSeconds. A server that trickles more than that is caught by the deadline in Run.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, options.stallSeconds);
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    // Every encoding this libcurl decodes (gzip, deflate, br, zstd).
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, options.userAgent.c_str());
    if (!t.request.validators.etag.empty())
        t.headers = curl_slist_append(t.headers,
                                      ("If-None-Match: " + t.request.validators.etag).c_str());
    if (!t.request.validators.lastModified.empty())
        t.headers = curl_slist_append(
            t.headers, ("If-Modified-Since: " + t.request.validators.lastModified).c_str());
    if (t.headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headers);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 makes libcurl check that the certificate was issued for the host in the address,
    // on top of the check of its chain.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // libcurl ignores these variables when it was built with a fixed bundle.
    if (!caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
    if (!caPath.empty()) curl_easy_setopt(easy, CURLOPT_CAPATH, caPath.c_str());
    // Keeps libcurl from using signals for its timeouts, which do not mix with the threads this
    // program runs.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Receive);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t.sink);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errorText);
    return curl_multi_add_handle(static_cast<CURLM*>(multi), easy) == CURLM_OK;
}

// The common end of each transfer that was started. t must already be out of running, and its
// host's count is given back here exactly once. The handle is cleaned up when t goes out of scope,
// after it has left the multi handle.
void Downloads::Finish(std::unique_ptr<Transfer> t, DownloadOutcome outcome) {
    curl_multi_remove_handle(static_cast<CURLM*>(multi), t->easy);
    --perHost[t->hostKey];
    DownloadResult& r = t->result;
    r.outcome = outcome;
    // The last hop fetched. For a refused redirect this is the address that sent it, while
    // redirectedTo holds the target.
    r.address = t->url;
    if (outcome != DownloadOutcome::Ok) r.body.clear();
    // A move only counts once the feed was found at its new address.
    if (outcome != DownloadOutcome::Ok && outcome != DownloadOutcome::NotModified)
        r.movedTo.clear();
    finished[t->id] = std::move(r);
    justFinished.push_back(t->id);
}

// Judges a transfer libcurl has finished with: it ends in Finish, or, for a redirect that may be
// followed, goes back into running under the same handle and id, so the caller sees one download
// however many hops it takes.
void Downloads::Completed(void* easyHandle, int codeValue) {
    auto it = running.find(easyHandle);
    if (it == running.end()) return;
    std::unique_ptr<Transfer> t = std::move(it->second);
    running.erase(it);
    CURL* easy = t->easy;
    const CURLcode code = static_cast<CURLcode>(codeValue);
    DownloadResult& r = t->result;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &r.status);

    if (code != CURLE_OK) {
        // Receive's refusal reaches this point as a general write error, so the flag is what
        // identifies it. The other code is libcurl's own, for a length announced as too large.
        if (t->sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
            return Finish(std::move(t), DownloadOutcome::TooLarge);
        if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL)
            return Finish(std::move(t), DownloadOutcome::SillyAddress);
        r.curlCode = static_cast<int>(code);
        curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &r.proxyStatus);
        r.detail = t->errorText[0] ? t->errorText : curl_easy_strerror(code);
        return Finish(std::move(t), DownloadOutcome::CouldNotConnect);
    }

    const std::string scheme = SchemeOf(t->url);
    // The status rules below are HTTP's. An FTP transfer that libcurl completed is done.
    if (scheme != "http" && scheme != "https") return Finish(std::move(t), DownloadOutcome::Ok);
    const long status = r.status;
    const char* location = nullptr;
    // libcurl gives the target as an absolute address, already resolved against the current one.
    // The text belongs to the handle, so it is copied before the handle is used again.
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
    const bool redirect = (status == 301 || status == 302 || status == 303 || status == 307 ||
                           status == 308) && location && *location;
    if (redirect) {
        r.redirectedTo = location;
        // redirects counts the hops already followed. With a limit of 5 the fifth redirect is
        // still followed and the sixth ends the download.
        if (t->redirects >= options.maxRedirects)
            return Finish(std::move(t), DownloadOutcome::TooManyRedirects);
        const std::string target = location;
        if (target.size() > kMaxAddressBytes)
            return Finish(std::move(t), DownloadOutcome::AddressTooLong);
        for (unsigned char c : target)
            if (c < 0x20 || c == 0x7F) {
                r.detail = c == '\t' ? "the address it gives holds a tab"
                                     : "the address it gives holds a control character";
                return Finish(std::move(t), DownloadOutcome::RedirectRefused);
            }
        // IsSillyAddress accepts file addresses, so the scheme is checked once more to keep a
        // server from naming a local file.
        const std::string next = SchemeOf(target);
        if (IsSillyAddress(target) || (next != "http" && next != "https" && next != "ftp"))
            return Finish(std::move(t), DownloadOutcome::RedirectRefused);
        if (scheme == "https" && next != "https")
            return Finish(std::move(t), DownloadOutcome::InsecureRedirect);
        // For a 301 to A, a 302 to B and a 301 to C, movedTo stays at A: what lies behind a
        // temporary redirect is no lasting address for the feed.
        if (t->permanentSoFar && (status == 301 || status == 308)) r.movedTo = target;
        else t->permanentSoFar = false;
        // The next hop, on the same handle and within the same time limit.
        curl_multi_remove_handle(static_cast<CURLM*>(multi), easy);
        ++t->redirects;
        // hostKey is left as it was, so a redirected download goes on counting against its first
        // host and Finish lowers the same count that StartWaiting raised.
        t->url = target;
        // The redirect's own response may have had a body. Left in place it would stand in front
        // of the feed and count against maxBytes.
        r.body.clear();
        r.redirectedTo.clear();
        curl_easy_setopt(easy, CURLOPT_URL, t->url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kProtocols);
        if (curl_multi_add_handle(static_cast<CURLM*>(multi), easy) != CURLM_OK) {
            r.detail = "libcurl could not follow the redirect";
            // Not in the multi handle any more: Finish's removal does nothing.
            return Finish(std::move(t), DownloadOutcome::CouldNotConnect);
        }
        running[easy] = std::move(t);
        return;
    }

    if (status == 304) return Finish(std::move(t), DownloadOutcome::NotModified);
    if (status == 410) return Finish(std::move(t), DownloadOutcome::Gone);
    if (status >= 400) {
        if (status == 429 || status == 503) {
            // libcurl reads both forms (seconds and an HTTP date) and gives 0
            // for a value it cannot read, which asks for no wait.
            curl_off_t wait = -1;
            if (curl_easy_getinfo(easy, CURLINFO_RETRY_AFTER, &wait) == CURLE_OK && wait > 0) {
                r.retryAfterAsked = static_cast<int64_t>(wait);
                // A server asking for 172800 s is recorded as such in retryAfterAsked, while
                // retryAfter becomes 86400.
                r.retryAfter = std::min<int64_t>(wait, kMaxRetryAfterSeconds);
            }
        }
        r.detail = "the server answered " + std::to_string(status);
        return Finish(std::move(t), DownloadOutcome::CouldNotConnect);
    }
    if (status >= 200 && status < 300) {
        r.validators.etag = HeaderValue(easy, "ETag");
        r.validators.lastModified = HeaderValue(easy, "Last-Modified");
    }
    const char* type = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        r.charset = CharsetOfContentType(type);
    Finish(std::move(t), DownloadOutcome::Ok);
}

// One step of the whole machine, to be called again and again. It returns at once when something
// finished and otherwise waits, then returns an empty list; what arrived during the wait is
// handled by the next call.
std::vector<int> Downloads::Run(int waitMs) {
    StartWaiting();
    CollectFileReads();
    CURLM* m = static_cast<CURLM*>(multi);
    if (m) {
        int active = 0;
        curl_multi_perform(m, &active);
        int queued = 0;
        // The handle and the code are passed by value because the message is no longer valid once
        // Completed removes the handle from the multi handle.
        while (CURLMsg* msg = curl_multi_info_read(m, &queued))
            if (msg->msg == CURLMSG_DONE) Completed(msg->easy_handle, msg->data.result);
        const Clock::time_point now = Clock::now();
        // Late handles are listed first, since erasing from running inside the loop over it would
        // invalidate the iterator. Finished transfers were taken out above, so one that completed
        // in this same pass is not called too slow.
        std::vector<void*> late;
        for (auto& [easy, t] : running)
            if (now >= t->deadline) late.push_back(easy);
        for (void* easy : late) {
            std::unique_ptr<Transfer> t = std::move(running[easy]);
            running.erase(easy);
            Finish(std::move(t), DownloadOutcome::TooSlow);
        }
    }
    std::vector<int> done;
    // The swap empties justFinished, so an id is reported only once.
    done.swap(justFinished);
    if (!done.empty()) {
        // Fills the freed places before the caller works on its results. A download refused at
        // this point is added to justFinished and comes with the next Run.
        StartWaiting();
        return done;
    }
    // Short waits, so that the caller's events are let through often.
    if (m) curl_multi_poll(m, nullptr, 0, waitMs, nullptr);
    return done;
}

DownloadResult Downloads::Take(int id) {
    auto it = finished.find(id);
    // An unknown id, or one already taken, gives a default result, which reads as CouldNotConnect
    // with no detail.
    if (it == finished.end()) return DownloadResult();
    DownloadResult r = std::move(it->second);
    finished.erase(it);
    return r;
}

namespace {

const char* ReasonPhrase(long status) {
    switch (status) {
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 407: return "Proxy Authentication Required";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Content Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 421: return "Misdirected Request";
        case 426: return "Upgrade Required";
        case 429: return "Too Many Requests";
        case 451: return "Unavailable For Legal Reasons";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        default: return "";
    }
}

std::string StatusText(long status) {
    const std::string phrase = ReasonPhrase(status);
    // A status without a phrase above is shown as its number alone, such as "418".
    return std::to_string(status) + (phrase.empty() ? "" : " " + phrase);
}

// libcurl names the host and port it could not reach ("Failed to connect to
// HOST port N after ..."), the proxy's when a proxy stands between. Returns
// "HOST port N" when that is not the address's own server, else nothing.
std::string UnreachedProxy(const DownloadResult& r) {
    static const std::string lead = "Failed to connect to ";
    const size_t at = r.detail.find(lead);
    if (at == std::string::npos) return std::string();
    const size_t hostStart = at + lead.size();
    const size_t portWord = r.detail.find(" port ", hostStart);
    if (portWord == std::string::npos) return std::string();
    const std::string host = r.detail.substr(hostStart, portWord - hostStart);
    const long port = std::strtol(r.detail.c_str() + portWord + 6, nullptr, 10);
    std::string ownHost;
    long ownPort = -1;
    if (CURLU* url = curl_url()) {
        char* part = nullptr;
        if (curl_url_set(url, CURLUPART_URL, r.address.c_str(), 0) == CURLUE_OK) {
            if (curl_url_get(url, CURLUPART_HOST, &part, 0) == CURLUE_OK) ownHost = part;
            curl_free(part);
            part = nullptr;
            if (curl_url_get(url, CURLUPART_PORT, &part, CURLU_DEFAULT_PORT) == CURLUE_OK)
                ownPort = std::strtol(part, nullptr, 10);
            curl_free(part);
        }
        curl_url_cleanup(url);
    }
    // An IPv6 address is bracketed in an address and bare in the message.
    if (ownHost.size() > 2 && ownHost.front() == '[') ownHost = ownHost.substr(1, ownHost.size() - 2);
    if (ownHost.empty() || (host == ownHost && port == ownPort)) return std::string();
    return host + " port " + std::to_string(port);
}

}  // namespace

std::string FailureReason(const DownloadResult& r, const DownloadOptions& options) {
    switch (r.outcome) {
        case DownloadOutcome::Ok:
        case DownloadOutcome::NotModified:
            return std::string();
        case DownloadOutcome::SillyAddress:
            return "the address cannot be fetched";
        case DownloadOutcome::Gone:
            return StatusText(410);
        case DownloadOutcome::TooSlow:
            return "the download took longer than " + std::to_string(options.totalSeconds) + " s";
        case DownloadOutcome::TooLarge:
            return "the document is larger than " + std::to_string(options.maxBytes >> 20) + " MiB";
        case DownloadOutcome::InsecureRedirect:
            return "it redirects from HTTPS to an address that is not encrypted (" +
                   r.redirectedTo + ")";
        case DownloadOutcome::RedirectRefused:
            if (!r.detail.empty()) return "a redirect was refused: " + r.detail;
            return "a redirect to " + r.redirectedTo +
                   " was refused: only http, https and ftp addresses are followed";
        case DownloadOutcome::TooManyRedirects:
            return "it redirects more than " + std::to_string(options.maxRedirects) + " times";
        case DownloadOutcome::AddressTooLong:
            return "the address is longer than " + std::to_string(kMaxAddressBytes) + " bytes";
        case DownloadOutcome::Unreadable:
            return "the file could not be read: " + r.detail;
        case DownloadOutcome::CouldNotConnect:
            break;
    }
    if (r.curlCode == CURLE_OK && r.status >= 400) {
        if (r.status == 407) return "the proxy refused the request (" + StatusText(407) + ")";
        return StatusText(r.status);
    }
    if (r.proxyStatus >= 400)
        return "the proxy refused the request (" + StatusText(r.proxyStatus) + ")";
    const std::string detail = r.detail.empty() ? std::string() : " (" + r.detail + ")";
    switch (static_cast<CURLcode>(r.curlCode)) {
        case CURLE_OPERATION_TIMEDOUT:
            return "the server did not answer within " +
                   std::to_string(options.connectTimeoutSeconds) + " s";
        case CURLE_COULDNT_RESOLVE_HOST:
            return "the server's name was not found" + detail;
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "the proxy's name was not found" + detail;
        case CURLE_COULDNT_CONNECT: {
            const std::string proxy = UnreachedProxy(r);
            if (!proxy.empty()) return "the proxy could not be reached (" + proxy + ")";
            if (r.detail.find("proxy") != std::string::npos)
                return "the proxy could not be reached" + detail;
            if (r.detail.find("refused") != std::string::npos ||
                r.detail.find("Couldn't connect") != std::string::npos)
                return "the connection was refused";
            return "no connection could be made" + detail;
        }
        case CURLE_PEER_FAILED_VERIFICATION:
            return "the server's certificate is not trusted" + detail;
        case CURLE_SSL_CONNECT_ERROR:
            return "the secure connection failed" + detail;
        case CURLE_BAD_CONTENT_ENCODING:
            return "the server's Content-Encoding does not match its body" + detail;
        case CURLE_GOT_NOTHING:
            return "the server closed the connection without an answer";
        default:
            return "the download failed" + detail;
    }
}

bool IsRetryable(const DownloadResult& r) {
    // A missing file may be back, and a FIFO may find its writer.
    if (r.outcome == DownloadOutcome::TooSlow || r.outcome == DownloadOutcome::Unreadable)
        return true;
    if (r.outcome != DownloadOutcome::CouldNotConnect) return false;
    // 404 is final and 429 is not. A 5xx status, or any failure libcurl reported itself, falls
    // through to true.
    if (r.curlCode == CURLE_OK && r.status >= 400 && r.status < 500)
        return r.status == 408 || r.status == 429;
    return true;
}
