// Feed download with libcurl's multi interface, so that the caller can keep
// its windows alive while the network is slow.
#include "FeedDownload.h"

#include <chrono>
#include <cstdlib>

#include <curl/curl.h>

namespace {

// Fetches one feed body into memory, or refuses its address before libcurl is touched.
// DownloadFeed asks IsSillyAddress first, then drives a single easy handle through a loop that
// moves the transfer along, asks whileWaiting and waits briefly. Receive appends what arrives to
// the result's body through a Sink. After the loop, the flags and libcurl's code become one
// outcome, and a failed transfer leaves the body empty.
const char kProtocols[] = "http,https,ftp,file";

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct Sink {
    std::string* body;
    size_t maxBytes;
    // libcurl reports a refusal by Receive as a plain write error, so this flag is what tells a
    // body over the limit from other failures.
    bool tooLarge = false;
};

// libcurl's own size limit only holds when the server announces a length.
size_t Receive(char* data, size_t size, size_t count, void* user) {
    Sink& sink = *static_cast<Sink*>(user);
    const size_t bytes = size * count;
    // Compares with the room left instead of adding, so the unsigned sizes cannot wrap: body never
    // grows past maxBytes. With maxBytes 100 and 90 bytes held, a block of 10 is taken and one of
    // 11 is refused whole.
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
    // A function-local static is initialised once, even when several threads arrive together, so
    // the global setup is not repeated, whatever it returned.
    static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)done;
}

}  // namespace

bool IsSillyAddress(std::string_view address) {
    const size_t colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0 || !IsAlpha(address[0])) return true;
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        const char c = address[i];
        if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return true;
        scheme += Lower(c);
    }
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
    // An IPv6 host contains colons itself and stands in brackets: [::1]:8080 gives host ::1 and
    // port :8080. In both branches port keeps its colon, which the digit check skips.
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

DownloadResult DownloadFeed(const std::string& address, const DownloadOptions& options,
                            const std::function<bool()>& whileWaiting) {
    DownloadResult result;
    if (IsSillyAddress(address)) {
        result.outcome = DownloadOutcome::SillyAddress;
        return result;
    }
    InitialiseCurl();
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    // Either handle may exist without the other, and this return must free the one that does. The
    // outcome stays at its default, CouldNotConnect.
    if (!easy || !multi) {
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        result.detail = "libcurl could not be started";
        return result;
    }

    char errorText[CURL_ERROR_SIZE] = "";
    Sink sink{&result.body, options.maxBytes};
    const std::string caFile =
        options.caFile.empty() ? FromEnvironment("SSL_CERT_FILE") : options.caFile;
    const std::string caPath =
        options.caPath.empty() ? FromEnvironment("SSL_CERT_DIR") : options.caPath;

    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kProtocols);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
    // A redirect's own body goes to the parser; the user is told to check the address.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
    // These two give up when the rate stays under 1 byte per second for stallSeconds; a slow
    // trickle passes them and is caught by the deadline below.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, options.stallSeconds);
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(options.maxBytes));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // libcurl ignores these variables when it was built with a fixed bundle.
    if (!caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
    if (!caPath.empty()) curl_easy_setopt(easy, CURLOPT_CAPATH, caPath.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Receive);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_multi_add_handle(multi, easy);

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.totalSeconds);
    bool aborted = false;
    bool overtime = false;
    int running = 1;
    while (true) {
        // running falls to 0 when the transfer has ended, well or badly. Testing it first keeps a
        // completed download from being reported as aborted or too slow.
        if (curl_multi_perform(multi, &running) != CURLM_OK || running == 0) break;
        if (whileWaiting && !whileWaiting()) {
            aborted = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            overtime = true;
            break;
        }
        // Short waits, so that the caller's events are let through often.
        curl_multi_poll(multi, nullptr, 0, 20, nullptr);
    }

    bool finished = false;
    CURLcode code = CURLE_OK;
    int queued = 0;
    // The transfer's result comes as a message, which has to be read before the handle is removed.
    // After an abort or a passed deadline there is none, and finished stays false.
    while (CURLMsg* m = curl_multi_info_read(multi, &queued)) {
        if (m->msg == CURLMSG_DONE) {
            finished = true;
            code = m->data.result;
        }
    }
    // Read while the handle still exists, and for failures too, so that a 404 can be seen beside
    // CouldNotConnect.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);

    if (aborted) {
        result.outcome = DownloadOutcome::Aborted;
    } else if (overtime) {
        result.outcome = DownloadOutcome::TooSlow;
    } else if (finished && code == CURLE_OK) {
        result.outcome = DownloadOutcome::Ok;
        return result;
    } else if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.outcome = DownloadOutcome::TooLarge;
    } else if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL) {
        result.outcome = DownloadOutcome::SillyAddress;
    } else {
        result.outcome = DownloadOutcome::CouldNotConnect;
        result.detail = errorText[0] ? errorText : curl_easy_strerror(code);
    }
    // Part of a body may have arrived before the failure, and it must not pass for a feed.
    result.body.clear();
    return result;
}
