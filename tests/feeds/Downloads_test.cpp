// Downloading feeds from real servers on 127.0.0.1: what each kind of answer
// gives, redirects, conditional requests, compression, what the client says
// about itself, the limits, downloads at once, HTTPS with certificate
// checks, and hostile documents.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/xml/xml.h>

#include "CoreTestSupport.h"
#include "Downloads.h"
#include "FeedParse.h"
#include "AddressText.h"
#include "FeedServer.h"
#include "SlowFifoWriter.h"

namespace {

// Runs Downloads against small local servers, local files, FIFOs and a socket, and compares the
// outcome, body and details of each answer. The Download fixture starts one HTTP and one HTTPS
// FeedServer for the whole suite, both serving one temporary folder. Most tests go through Get,
// which hands the fixture's options to DownloadOne; that adds the request, calls Run until it is
// reported finished, and takes the result. Tests about parallel work drive Downloads themselves.
// Options are new for each test, so one can shorten a limit without affecting the next, while the
// counts of the shared servers go on growing.
const char* Name(DownloadOutcome o) {
    // There is no default label, so a compiler that checks enum switches can point out an outcome
    // not listed here. A value outside the enum ends at the "?" below.
    switch (o) {
        case DownloadOutcome::Ok: return "Ok";
        case DownloadOutcome::SillyAddress: return "SillyAddress";
        case DownloadOutcome::AddressTooLong: return "AddressTooLong";
        case DownloadOutcome::CouldNotConnect: return "CouldNotConnect";
        case DownloadOutcome::TooSlow: return "TooSlow";
        case DownloadOutcome::TooLarge: return "TooLarge";
        case DownloadOutcome::NotModified: return "NotModified";
        case DownloadOutcome::Gone: return "Gone";
        case DownloadOutcome::InsecureRedirect: return "InsecureRedirect";
        case DownloadOutcome::RedirectRefused: return "RedirectRefused";
        case DownloadOutcome::TooManyRedirects: return "TooManyRedirects";
        case DownloadOutcome::Unreadable: return "Unreadable";
    }
    return "?";
}

// One download through Downloads, as the fetches of a pass run it; waits
// counts the rounds in which it waited for the network.
DownloadResult DownloadOne(const DownloadRequest& request, const DownloadOptions& options,
                           int* waits = nullptr) {
    // The first limit is for all downloads together, the second for each server.
    Downloads downloads(options, DownloadLimits{1, 1});
    const int id = downloads.Add(request);
    // The loop has no deadline of its own: it ends because Downloads finishes each request, at the
    // latest through its own time limits.
    while (true) {
        // Finished downloads are looked at before the round is counted. One that is done in the
        // first round leaves waits as it was, which is how the refused addresses further down are
        // shown to need no waiting.
        for (int done : downloads.Run(20))
            if (done == id) return downloads.Take(id);
        if (waits) ++*waits;
    }
}

class Download : public testing::Test {
protected:
    // Runs once before the first test of the suite. The folder and its documents come first,
    // because both servers are started on them.
    static void SetUpTestSuite() {
        root = MakeTempDir();
        for (const char* name : {"rss2.xml", "page.html", "laughs.xml"})
            WriteBytes(root + "/" + name,
                       ReadAll(std::string(QUILLANE_TEST_DATA "/feeds/") + name));
        WriteBytes(root + "/secret.txt", "TOP-SECRET-CONTENT");
        // Written here and not kept as test data, since the entity has to hold the absolute path
        // of a secret.txt in a folder made for this run.
        WriteBytes(root + "/xxe.xml",
                   "<!DOCTYPE rss [<!ENTITY xxe SYSTEM \"file://" + root +
                       "/secret.txt\">]><rss><channel><item><link>https://example.org/x</link>"
                       "<title>&xxe;</title></item></channel></rss>");
        // 3 << 20 is 3145728 bytes of text; with the two tags the file has 3145739, about three
        // times the 1 MiB cap that a test sets.
        WriteBytes(root + "/big.xml", "<rss>" + std::string(3 << 20, 'x') + "</rss>");
        http = std::make_unique<FeedServer>(root);
        https = std::make_unique<FeedServer>(root, root + "/certs");
        // Nothing in this fixture writes the certs folder, so the authority file has to come from
        // the server started with that path.
        ca = root + "/certs/ca.pem";
    }
    static void TearDownTestSuite() {
        // The servers go first, because they serve from the folder that is then removed.
        http.reset();
        https.reset();
        RemoveTree(root);
    }
    void SetUp() override {
        // A failed ASSERT in SetUp skips the test's body, so a server that did not start is
        // reported once and not as a row of odd outcomes.
        ASSERT_TRUE(http->Ok());
        ASSERT_TRUE(https->Ok());
        options.caFile = ca;
    }

    // Sends no validators, so the request is unconditional. The rounds waited add up over all
    // calls within one test.
    DownloadResult Get(const std::string& url) {
        return DownloadOne(DownloadRequest{url, {}}, options, &waits);
    }

    // The static members live as long as the suite; options and waits below them belong to the
    // fixture object, which gtest makes anew for each test.
    static std::string root;
    static std::string ca;
    static std::unique_ptr<FeedServer> http;
    static std::unique_ptr<FeedServer> https;
    DownloadOptions options;
    int waits = 0;
};

std::string Download::root;
std::string Download::ca;
std::unique_ptr<FeedServer> Download::http;
std::unique_ptr<FeedServer> Download::https;

struct ResponseCase {
    const char* path;
    DownloadOutcome outcome;
    long status;
    const char* bodyStart;  // for Ok
};

TEST_F(Download, EachKindOfAnswerOverHttpAndHttps) {
    // The status is that of the last answer, so the 301 row ends with the 200 of the page it leads
    // to. A 300 is taken as an answer with a body of its own, and 410 has its own outcome, unlike
    // the other errors.
    const ResponseCase cases[] = {
        {"file/rss2.xml", DownloadOutcome::Ok, 200, "<?xml"},
        {"file/page.html", DownloadOutcome::Ok, 200, "<html>"},
        {"status/301/page.html", DownloadOutcome::Ok, 200, "<html>"},
        {"status/300/page.html", DownloadOutcome::Ok, 300, "<html>"},
        {"status/404/page.html", DownloadOutcome::CouldNotConnect, 404, ""},
        {"status/500/rss2.xml", DownloadOutcome::CouldNotConnect, 500, ""},
        {"status/503/rss2.xml", DownloadOutcome::CouldNotConnect, 503, ""},
        {"status/429/rss2.xml", DownloadOutcome::CouldNotConnect, 429, ""},
        {"status/410/rss2.xml", DownloadOutcome::Gone, 410, ""},
    };
    for (FeedServer* server : {http.get(), https.get()}) {
        for (const ResponseCase& c : cases) {
            const DownloadResult r = Get(server->Url(c.path));
            SCOPED_TRACE(server->Url(c.path) + " " + r.detail);
            EXPECT_STREQ(Name(r.outcome), Name(c.outcome));
            EXPECT_EQ(r.status, c.status);
            // An empty start matches any body, so for the failures the outcome and the status
            // decide.
            EXPECT_EQ(r.body.rfind(c.bodyStart, 0), 0u);
        }
    }
}

struct RedirectCase {
    const char* what;
    std::string url;
    DownloadOutcome outcome;
    std::string address;       // where the answer came from
    std::string movedTo;       // where the feed list should point now
    std::string redirectedTo;  // the redirect not followed
};

TEST_F(Download, RedirectsAreFollowedHopByHop) {
    // Neither helper captures anything, since both servers are static members.
    const auto h = [](const std::string& path) { return http->Url(path); };
    const auto s = [](const std::string& path) { return https->Url(path); };
    // The feed's address padded with "a"s to n bytes, and a permanent redirect to it.
    const std::string padFrom = h("file/rss2.xml?");
    // Fills up to exactly n bytes: if padFrom has 37, then n = 8192 adds 8155 letters. n must not
    // be smaller than padFrom, or the unsigned subtraction wraps around.
    const auto longAddress = [&](size_t n) { return padFrom + std::string(n - padFrom.size(), 'a'); };
    // Only the number of padding bytes is sent and the server adds them to its Location. The
    // requested address stays short, so the redirect's target is what meets the limit.
    const auto toLong = [&](size_t n) {
        return h("goto/301?pad=" + std::to_string(n - padFrom.size()) + "&to=" + padFrom);
    };
    // The number after "redirect/" counts the hops left. From 6, five hops lead to redirect/1, and
    // the sixth is reported in redirectedTo but not followed. For movedTo only the permanent hops
    // at the start count: a 301 to redirect/1/302 and then a 302 to redirect/0/302 give the first
    // as the new address and the second as the source of the body. When the download fails,
    // movedTo stays empty even after a 301.
    const RedirectCase cases[] = {
        {"one temporary hop", h("redirect/1/302/rss2.xml"), DownloadOutcome::Ok,
         h("redirect/0/302/rss2.xml"), "", ""},
        {"five permanent hops", h("redirect/5/301/rss2.xml"), DownloadOutcome::Ok,
         h("redirect/0/301/rss2.xml"), h("redirect/0/301/rss2.xml"), ""},
        {"a 308", h("redirect/1/308/rss2.xml"), DownloadOutcome::Ok,
         h("redirect/0/308/rss2.xml"), h("redirect/0/308/rss2.xml"), ""},
        {"303 and 307 move nothing", h("goto/303?to=" + h("redirect/1/307/rss2.xml")),
         DownloadOutcome::Ok, h("redirect/0/307/rss2.xml"), "", ""},
        {"a permanent move counts up to the first temporary hop",
         h("goto/301?to=" + h("redirect/1/302/rss2.xml")), DownloadOutcome::Ok,
         h("redirect/0/302/rss2.xml"), h("redirect/1/302/rss2.xml"), ""},
        {"six hops are too many", h("redirect/6/301/rss2.xml"), DownloadOutcome::TooManyRedirects,
         h("redirect/1/301/rss2.xml"), "", "/redirect/0/301/rss2.xml"},
        {"from http to https", h("goto/301?to=" + s("file/rss2.xml")), DownloadOutcome::Ok,
         s("file/rss2.xml"), s("file/rss2.xml"), ""},
        {"from https to http is refused", s("goto/301?to=" + h("file/rss2.xml")),
         DownloadOutcome::InsecureRedirect, s("goto/301"), "", h("file/rss2.xml")},
        {"to a local file is refused", h("goto/302?to=file:///etc/passwd"),
         DownloadOutcome::RedirectRefused, h("goto/302"), "", "file:///etc/passwd"},
        {"to another scheme is refused", h("goto/302?to=gopher://127.0.0.1/x"),
         DownloadOutcome::RedirectRefused, h("goto/302"), "", "gopher://127.0.0.1/x"},
        {"to an address of 8 KiB is followed", toLong(kMaxAddressBytes), DownloadOutcome::Ok,
         h("file/rss2.xml"), longAddress(kMaxAddressBytes), ""},
        {"to a longer address is refused", toLong(kMaxAddressBytes + 1),
         DownloadOutcome::AddressTooLong, h("goto/301"), "", longAddress(kMaxAddressBytes + 1)},
        {"a move to a missing feed is no move", h("goto/301?to=" + h("status/404/page.html")),
         DownloadOutcome::CouldNotConnect, h("status/404/page.html"), "", ""},
    };
    for (const RedirectCase& c : cases) {
        SCOPED_TRACE(c.what);
        const DownloadResult r = Get(c.url);
        EXPECT_STREQ(Name(r.outcome), Name(c.outcome)) << r.detail;
        // The query of the goto route is left out of the address checks.
        EXPECT_EQ(r.address.substr(0, r.address.find('?')), c.address);
        EXPECT_EQ(r.movedTo, c.movedTo);
        // An expected value that begins with a slash is a path on the HTTP server and is made into
        // a full address below; the others are compared as written.
        if (c.redirectedTo.empty() || c.redirectedTo[0] != '/') {
            EXPECT_EQ(r.redirectedTo, c.redirectedTo);
        } else {
            EXPECT_EQ(r.redirectedTo, http->Url(c.redirectedTo.substr(1)));
        }
        if (c.outcome == DownloadOutcome::Ok) {
            EXPECT_EQ(r.body.rfind("<?xml", 0), 0u);
        }
    }
}

TEST_F(Download, AnUnchangedFeedIsNotSentAgain) {
    for (const std::string mode : {"etag", "date", "both"}) {
        SCOPED_TRACE(mode);
        // Stats wants the path with its leading slash and Url without it, hence substr(1) in the
        // calls below.
        const std::string path = "/cond/" + mode + "/rss2.xml";
        // The server is shared by the suite, so only the difference between two readings belongs
        // to this test.
        const FeedServer::Counts before = http->Stats(path);
        const DownloadResult first = Get(http->Url(path.substr(1)));
        ASSERT_STREQ(Name(first.outcome), "Ok");
        // Each mode sends just the validators it names: "date" must leave the etag empty, "etag"
        // must leave the date empty, and "both" must fill the two.
        EXPECT_EQ(first.validators.etag.empty(), mode == "date");
        EXPECT_EQ(first.validators.lastModified.empty(), mode == "etag");

        const DownloadResult second =
            DownloadOne(DownloadRequest{http->Url(path.substr(1)), first.validators}, options);
        EXPECT_STREQ(Name(second.outcome), "NotModified");
        EXPECT_TRUE(second.body.empty());
        const FeedServer::Counts after = http->Stats(path);
        EXPECT_EQ(after.requests - before.requests, 2);
        // Two requests but one body: the second answer really was sent without the feed, and the
        // client did not merely throw it away.
        EXPECT_EQ(after.bodies - before.bodies, 1);
    }
    // Validators the server does not recognise bring the whole feed.
    const DownloadResult stale = DownloadOne(
        DownloadRequest{http->Url("cond/etag/rss2.xml"), {"\"stale\"", ""}}, options);
    EXPECT_STREQ(Name(stale.outcome), "Ok");
}

TEST_F(Download, CompressedBodiesArriveDecoded) {
    const DownloadResult r = Get(https->Url("gzip/rss2.xml"));
    ASSERT_STREQ(Name(r.outcome), "Ok");
    // Compared with the file on disk byte for byte, so neither compressed data nor a shortened
    // body could pass.
    EXPECT_EQ(r.body, ReadAll(QUILLANE_TEST_DATA "/feeds/rss2.xml"));
}

TEST_F(Download, TheSizeCapCountsDecodedBytes) {
    // 1 << 20 is 1048576 bytes. The compressed answer has to be measured after decoding, and once
    // it is over the cap nothing of it is kept.
    options.maxBytes = 1 << 20;
    const DownloadResult r = Get(http->Url("gzipbomb/4"));
    EXPECT_STREQ(Name(r.outcome), "TooLarge");
    EXPECT_TRUE(r.body.empty());
}

TEST_F(Download, TheClientNamesItselfAndTheEncodingsItReads) {
    const DownloadResult r = Get(http->Url("whoami"));
    ASSERT_STREQ(Name(r.outcome), "Ok");
    EXPECT_EQ(DefaultUserAgent().rfind("Quillane/", 0), 0u);
    // Something has to follow the slash, so a name without a version fails.
    EXPECT_GT(DefaultUserAgent().size(), std::string("Quillane/").size());
    // The server answers with a document that repeats what the client said, which makes the
    // request's headers visible in the body.
    EXPECT_NE(r.body.find("<title>" + DefaultUserAgent() + "</title>"), std::string::npos) << r.body;
    EXPECT_NE(r.body.find("gzip"), std::string::npos) << r.body;
}

TEST_F(Download, RetryAfterIsReadFrom429And503Only) {
    const DownloadResult seconds = Get(http->Url("retry/429/120/page.html"));
    EXPECT_STREQ(Name(seconds.outcome), "CouldNotConnect");
    EXPECT_EQ(seconds.retryAfter, 120);
    const DownloadResult date = Get(http->Url("retry/503/date/page.html"));
    // Here the header holds a date an hour ahead instead of a number. The tolerance of 5 covers
    // the time between the server writing it and the client working out what is left.
    EXPECT_NEAR(static_cast<double>(date.retryAfter), 3600.0, 5);
    // The same header on a 500 has no effect, and a 503 without it gives the same 0, so 0 means
    // that no wait was asked for.
    EXPECT_EQ(Get(http->Url("retry/500/120/page.html")).retryAfter, 0);
    EXPECT_EQ(Get(http->Url("status/503/page.html")).retryAfter, 0);
}

TEST_F(Download, TheServersCharsetIsKept) {
    EXPECT_EQ(Get(http->Url("charset/Shift_JIS/rss2.xml")).charset, "Shift_JIS");
    EXPECT_EQ(Get(http->Url("file/rss2.xml")).charset, "");
}

TEST_F(Download, ManyRunAtOnceButAtMostTwoTowardsOneServer) {
    // Servers of its own, so that the peaks read at the end come from these ten downloads alone.
    FeedServer a(root);
    FeedServer b(root);
    ASSERT_TRUE(a.Ok() && b.Ok());
    // Two servers with two downloads each make 4, below the total of 6, so the limit per server is
    // the one at work.
    Downloads downloads(options, DownloadLimits{6, 2});
    std::set<int> open;
    for (int i = 0; i < 5; ++i) {
        open.insert(downloads.Add({a.Url("slow/300/rss2.xml"), {}}));
        open.insert(downloads.Add({b.Url("slow/300/rss2.xml"), {}}));
    }
    // A download that is never reported would keep the loop going for ever. After a minute it
    // stops, and the ids left in open fail the test.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!open.empty() && std::chrono::steady_clock::now() < end)
        for (int id : downloads.Run(20)) {
            EXPECT_STREQ(Name(downloads.Take(id).outcome), "Ok");
            open.erase(id);
        }
    EXPECT_TRUE(open.empty());
    // Equality checks both sides: more than 2 breaks the limit, and 1 would mean that nothing ran
    // in parallel.
    EXPECT_EQ(a.Stats("").mostAtOnce, 2);
    EXPECT_EQ(b.Stats("").mostAtOnce, 2);
}

TEST_F(Download, TheTotalLimitHoldsForOneServerToo) {
    FeedServer a(root);
    ASSERT_TRUE(a.Ok());
    // The limits are the other way round here: seven downloads stay below the 10 for one server,
    // so the total of 3 is what holds them back.
    Downloads downloads(options, DownloadLimits{3, 10});
    std::set<int> open;
    for (int i = 0; i < 7; ++i) open.insert(downloads.Add({a.Url("slow/300/rss2.xml"), {}}));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!open.empty() && std::chrono::steady_clock::now() < end)
        for (int id : downloads.Run(20)) {
            downloads.Take(id);
            open.erase(id);
        }
    EXPECT_TRUE(open.empty());
    EXPECT_EQ(a.Stats("").mostAtOnce, 3);
}

TEST_F(Download, ARefusedPortCannotConnect) {
    // The port comes from UnusedPort, so nothing is expected to listen there and the attempt
    // should fail without waiting for a timeout.
    const DownloadResult r = Get("http://127.0.0.1:" + std::to_string(UnusedPort()) + "/x");
    EXPECT_STREQ(Name(r.outcome), "CouldNotConnect");
    EXPECT_FALSE(r.detail.empty());
}

TEST_F(Download, AServerThatNeverAnswersTimesOutAfterTenSecondsWithoutData) {
    // The real limit: nothing for ten seconds after the request.
    const DownloadResult r = Get(http->Url("silent"));
    EXPECT_STREQ(Name(r.outcome), "CouldNotConnect");
    EXPECT_GT(waits, 0);  // the caller's events went through while it waited
}

TEST_F(Download, AServerThatStopsAfterTheHeadersTimesOut) {
    // The headers have already arrived, so it is the silence after them that has to end the
    // download; one second keeps the test short.
    options.stallSeconds = 1;
    EXPECT_STREQ(Name(Get(http->Url("stall")).outcome), "CouldNotConnect");
}

TEST_F(Download, AConnectionThatIsNeverAcceptedTimesOut) {
    FeedServer full(root, "", {"--full-backlog"});
    ASSERT_TRUE(full.Ok());
    // With its queue of pending connections full, the server does not complete the connection. The
    // limit for connecting has to act here, as no request can be sent yet.
    options.connectTimeoutSeconds = 1;
    const DownloadResult r = Get(full.Url("x"));
    EXPECT_STREQ(Name(r.outcome), "CouldNotConnect");
}

TEST_F(Download, AnEndlessBodyIsCutAtTheSizeCap) {
    // The body has no end, so without the cap only the time limits would stop it. Both servers are
    // tried because the cap has to hold over TLS as well.
    options.maxBytes = 1 << 20;
    for (FeedServer* server : {http.get(), https.get()}) {
        const DownloadResult r = Get(server->Url("endless"));
        EXPECT_STREQ(Name(r.outcome), "TooLarge");
        EXPECT_TRUE(r.body.empty());
    }
}

TEST_F(Download, AnAnnouncedLengthOverTheCapIsRefused) {
    // big.xml is about 3 MiB, so its announced length alone is enough to refuse it.
    options.maxBytes = 1 << 20;
    EXPECT_STREQ(Name(Get(http->Url("file/big.xml")).outcome), "TooLarge");
}

TEST_F(Download, ABodyThatTricklesInIsStoppedAtTheTotalLimit) {
    // Data keeps coming, so a limit on silence would not end this. The limit on the whole download
    // does, and it has an outcome of its own.
    options.totalSeconds = 2;
    EXPECT_STREQ(Name(Get(http->Url("trickle/200")).outcome), "TooSlow");
}

TEST_F(Download, AnUntrustedCertificateIsRefused) {
    // The system's authorities do not know the test authority.
    options.caFile = "/etc/ssl/certs/ca-certificates.crt";
    // The folder is set along with the file, so neither way of finding authorities leads to the
    // test authority.
    options.caPath = "/etc/ssl/certs";
    EXPECT_STREQ(Name(Get(https->Url("file/rss2.xml")).outcome), "CouldNotConnect");
}

TEST_F(Download, AHostNameTheCertificateDoesNotNameIsRefused) {
    // The same server under another name. SetUp has made its authority known, so the host name is
    // the only thing left to refuse.
    const std::string url = "https://localhost:" + std::to_string(https->Port()) + "/file/rss2.xml";
    EXPECT_STREQ(Name(Get(url).outcome), "CouldNotConnect");
}

TEST_F(Download, TheAuthorityFileCanComeFromSslCertFile) {
    // SetUp names the authority file in the options; without clearing it the environment variable
    // would not be put to the test.
    options.caFile.clear();
    const char* old = std::getenv("SSL_CERT_FILE");
    // Copied before setenv, which may overwrite or free the text that getenv points to.
    const std::string saved = old ? old : "";
    setenv("SSL_CERT_FILE", ca.c_str(), 1);
    EXPECT_STREQ(Name(Get(https->Url("file/rss2.xml")).outcome), "Ok");
    // The environment belongs to the whole process. An unset variable and an empty one are not the
    // same, so the two cases are restored differently.
    if (old)
        setenv("SSL_CERT_FILE", saved.c_str(), 1);
    else
        unsetenv("SSL_CERT_FILE");
}

struct LocalFileCase {
    const char* what;
    std::string address;
    DownloadOutcome outcome;
    std::string reason;  // for a failure; for Ok, how the body starts
};

TEST_F(Download, LocalFilesAreReadWithinTheLimitsOrSayWhyNot) {
    options.maxBytes = 1 << 20;
    options.stallSeconds = 1;
    const std::string local = MakeTempDir();
    WriteBytes(local + "/a feed.xml", ReadAll(root + "/rss2.xml"));
    WriteBytes(local + "/limit.xml", std::string(options.maxBytes, 'x'));
    WriteBytes(local + "/over.xml", std::string(options.maxBytes + 1, 'x'));
    // Opening or reading a FIFO that nobody writes can block without end; the stall limit of one
    // second set above has to end it.
    ASSERT_EQ(mkfifo((local + "/silent").c_str(), 0600), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    const std::string sockPath = local + "/socket";
    // sun_path is a small fixed array, and a long temporary path might not fit. Strictly smaller
    // leaves room for the closing zero, which is there because name was zeroed.
    ASSERT_LT(sockPath.size(), sizeof name.sun_path);
    std::copy(sockPath.begin(), sockPath.end(), name.sun_path);
    // Binding is what makes the socket appear as a file in the folder; nobody needs to listen on
    // it.
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&name), sizeof name), 0);
    const std::string f = "file://" + local;
    // The two files around the limit differ by one byte: 1048576 pass and 1048577 do not.
    // /dev/zero has no size to ask for, so it can only be stopped by counting what was read. An
    // address with another host or a null byte is refused as an address, before it comes to
    // reading a file.
    const LocalFileCase cases[] = {
        {"a feed, its blank written as %20", f + "/a%20feed.xml", DownloadOutcome::Ok, "<?xml"},
        {"a feed at localhost", "file://localhost" + local + "/a%20feed.xml", DownloadOutcome::Ok,
         "<?xml"},
        {"a file of exactly the limit", f + "/limit.xml", DownloadOutcome::Ok, "xxx"},
        {"a file one byte over the limit", f + "/over.xml", DownloadOutcome::TooLarge,
         "the document is larger than 1 MiB"},
        {"a device without end", "file:///dev/zero", DownloadOutcome::TooLarge,
         "the document is larger than 1 MiB"},
        {"a missing file", f + "/missing.xml", DownloadOutcome::Unreadable,
         "the file could not be read: there is no such file"},
        {"a folder", f, DownloadOutcome::Unreadable,
         "the file could not be read: it is a folder, not a file"},
        {"a path through a file", f + "/limit.xml/x", DownloadOutcome::Unreadable,
         "the file could not be read: a part of its path is not a folder"},
        {"a FIFO nobody writes", f + "/silent", DownloadOutcome::Unreadable,
         "the file could not be read: nothing came from it for 1 s"},
        {"a socket", f + "/socket", DownloadOutcome::Unreadable,
         "the file could not be read: it is a socket or a device that cannot be read"},
        {"another host", "file://example.org" + local + "/limit.xml",
         DownloadOutcome::SillyAddress, "the address cannot be fetched"},
        {"a null byte in the path", f + "/a%00b", DownloadOutcome::SillyAddress,
         "the address cannot be fetched"},
    };
    for (const LocalFileCase& c : cases) {
        SCOPED_TRACE(c.what);
        const DownloadResult r = Get(c.address);
        EXPECT_STREQ(Name(r.outcome), Name(c.outcome));
        if (c.outcome == DownloadOutcome::Ok) {
            EXPECT_EQ(r.body.rfind(c.reason, 0), 0u);
            EXPECT_EQ(r.address, c.address);
        } else {
            // FailureReason is given the options because its texts quote the limits in force, here
            // "1 MiB" and "1 s".
            EXPECT_EQ(FailureReason(r, options), c.reason);
            EXPECT_TRUE(r.body.empty());
        }
    }
    // The table checks just the start of this body; this makes sure that a file exactly at the
    // limit arrives whole.
    EXPECT_EQ(Get(f + "/limit.xml").body.size(), options.maxBytes);
    close(sock);
    RemoveTree(local);
}

TEST_F(Download, AFifoIsReadWhileTheCallerGoesOn) {
    const std::string local = MakeTempDir();
    const std::string fifo = local + "/feed";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string feed = ReadAll(root + "/rss2.xml");
    // Integer division: for an odd length the second part is one byte longer, and the two still
    // join to the whole feed.
    const size_t half = feed.size() / 2;
    // Default limits, so the file and the server's feed can be under way together.
    Downloads downloads(options);
    const int id = downloads.Add(DownloadRequest{"file://" + fifo, {}});
    const int other = downloads.Add(DownloadRequest{http->Url("file/rss2.xml"), {}});
    DownloadResult fromFifo;
    bool otherDone = false;
    {
        SlowFifoWriter writer(fifo, feed.substr(0, half), feed.substr(half));
        bool done = false;
        // The second half is released only from inside this loop. If Run were stuck on the FIFO,
        // Go would not be reached, and the writer's own timeout, checked below, would end the
        // wait.
        while (!done) {
            for (int finished : downloads.Run(20)) {
                if (finished == id) done = true;
                if (finished == other) otherDone = true;
            }
            // Run came back with the FIFO half written: the caller is free,
            // and the server's feed was not held up either.
            if (writer.HalfWritten() && otherDone) writer.Go();
        }
        fromFifo = downloads.Take(id);
        EXPECT_FALSE(writer.TimedOut()) << "Run did not come back while the FIFO was read";
    }
    EXPECT_TRUE(otherDone);
    EXPECT_STREQ(Name(fromFifo.outcome), "Ok");
    // Both halves in order and nothing twice, though they were written with a pause between them.
    EXPECT_EQ(fromFifo.body, feed);
    RemoveTree(local);
}

TEST_F(Download, DroppingTheDownloadsStopsAFileReadAtOnce) {
    const std::string local = MakeTempDir();
    ASSERT_EQ(mkfifo((local + "/never").c_str(), 0600), 0);
    // Ten minutes for both limits, so that neither can be what ends the read within the few
    // seconds allowed below.
    options.stallSeconds = 600;
    options.totalSeconds = 600;
    const auto start = std::chrono::steady_clock::now();
    {
        // The inner block makes the destructor run before the time is checked. It has to break off
        // a read from a FIFO that nobody writes.
        Downloads downloads(options);
        downloads.Add(DownloadRequest{"file://" + local + "/never", {}});
        downloads.Run(0);
    }
    // Not the ten minutes the FIFO's writer could keep it waiting.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    RemoveTree(local);
}

TEST_F(Download, ASchemeInCapitalsIsAccepted) {
    // Built by hand because the scheme has to be in capitals; schemes are the same in either case.
    const std::string url = "HTTP://127.0.0.1:" + std::to_string(http->Port()) + "/file/rss2.xml";
    EXPECT_STREQ(Name(Get(url).outcome), "Ok");
}

TEST_F(Download, HostileDocumentsArriveAndAreRefusedOrDefusedByTheParser) {
    // The download itself succeeds, as it does not judge what is in a document. Refusing the
    // nested entities is left to ParseFeedDocument.
    const DownloadResult laughs = Get(https->Url("file/laughs.xml"));
    ASSERT_EQ(laughs.outcome, DownloadOutcome::Ok);
    wxXmlDocument doc;
    EXPECT_FALSE(ParseFeedDocument(laughs.body, doc));

    const DownloadResult xxe = Get(http->Url("file/xxe.xml"));
    ASSERT_EQ(xxe.outcome, DownloadOutcome::Ok);
    ASSERT_TRUE(ParseFeedDocument(xxe.body, doc));
    // From rss to channel, to item, to its first child link, and on to the title after it. Each
    // step relies on xxe.xml having no blanks between its tags, which could show up as text nodes.
    wxXmlNode* title = doc.GetRoot()->GetChildren()->GetChildren()->GetChildren()->GetNext();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetName(), wxT("title"));
    // The title consists of the external entity alone, so an empty content shows that the text of
    // secret.txt was not read in.
    EXPECT_EQ(title->GetNodeContent(), wxT(""));
}

struct ReasonCase {
    const char* what;
    std::string path;  // on the HTTP server; empty: a port where nothing listens
    std::string reason;
    bool retryable;
};

TEST_F(Download, EveryFailureSaysWhyInPlainWords) {
    // Failures that may pass by themselves count as retryable: a 500, 408, 429, a refused
    // connection and a wrong Content-Encoding. Answers such as 403, 404, 407 and 410 do not. In
    // the last row %09 is an encoded tab that ends up in the redirect's address.
    const ReasonCase cases[] = {
        {"a missing feed", "status/404/a.xml", "404 Not Found", false},
        {"a server error", "status/500/a.xml", "500 Internal Server Error", true},
        {"a forbidden feed", "status/403/a.xml", "403 Forbidden", false},
        {"a proxy that wants a password", "status/407/a.xml",
         "the proxy refused the request (407 Proxy Authentication Required)", false},
        {"a request that took the server too long", "status/408/a.xml", "408 Request Timeout", true},
        {"too many requests", "status/429/a.xml", "429 Too Many Requests", true},
        {"a gone feed", "status/410/a.xml", "410 Gone", false},
        {"a refused connection", "", "the connection was refused", true},
        {"a Content-Encoding that lies", "gziplie/rss2.xml",
         "the server's Content-Encoding does not match its body", true},
        {"a tab in a redirect's address", "goto/301?to=http%3A%2F%2F127.0.0.1%2Fa%09b",
         "a redirect was refused: the address it gives holds a tab", false},
    };
    for (const ReasonCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string url = c.path.empty()
                                    ? "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/f"
                                    : http->Url(c.path);
        const DownloadResult r = Get(url);
        // Only as much of the text is compared as the case gives, so a reason may go on with
        // further details.
        EXPECT_EQ(FailureReason(r, options).substr(0, c.reason.size()), c.reason)
            << FailureReason(r, options);
        EXPECT_EQ(IsRetryable(r), c.retryable);
    }
    options.stallSeconds = 1;
    EXPECT_EQ(FailureReason(Get(http->Url("stall")), options), "the server did not answer within 10 s");
    options.caFile = "/etc/ssl/certs/ca-certificates.crt";
    options.caPath = "/etc/ssl/certs";
    const std::string untrusted = FailureReason(Get(https->Url("file/rss2.xml")), options);
    // Only the start is fixed; the full text is printed if it does not match.
    EXPECT_EQ(untrusted.rfind("the server's certificate is not trusted (", 0), 0u) << untrusted;
}

TEST_F(Download, RetryAfterIsCappedAtADayAndIgnoredWhenUnreadable) {
    const DownloadResult huge = Get(http->Url("retry/503/9000000000000000000/a.xml"));
    // The number is just below the largest signed 64-bit value, 9223372036854775807, so adding a
    // time to it would soon overflow. What the server asked for is kept for reporting, while
    // retryAfter, the value to act on, stops at the cap.
    EXPECT_EQ(huge.retryAfterAsked, 9000000000000000000LL);
    EXPECT_EQ(huge.retryAfter, kMaxRetryAfterSeconds);
    // 315360000 seconds are 3650 days: an ordinary number without any danger of overflow, but
    // still far over the cap of one day.
    const DownloadResult years = Get(http->Url("retry/429/315360000/a.xml"));
    EXPECT_EQ(years.retryAfter, kMaxRetryAfterSeconds);
    const DownloadResult unreadable = Get(http->Url("retry/503/soon/a.xml"));
    // A value that is neither a number nor a date counts as if the header had not been sent.
    EXPECT_EQ(unreadable.retryAfter, 0);
    const DownloadResult hour = Get(http->Url("retry/429/3600/a.xml"));
    EXPECT_EQ(hour.retryAfter, 3600);
}

struct AddressCase {
    const char* address;
    bool silly;
};

TEST(SillyAddress, OnlyFetchableAddressesPass) {
    const AddressCase cases[] = {
        {"http://example.org/feed.xml", false},
        {"https://example.org:8443/feed?x=1#y", false},
        {"HTTPS://Example.org/", false},
        {"ftp://user:pw@ftp.example.org/feed.xml", false},
        {"http://[::1]:8080/feed", false},
        {"file:///home/me/feed.xml", false},
        {"file:feed.xml", false},
        {"feeds/local.xml", true},
        {"example.org/feed.xml", true},
        {"", true},
        {"://example.org", true},
        {"gopher://example.org/", true},
        {"javascript:alert(1)", true},
        {"mailto:me@example.org", true},
        {"http://", true},
        {"http:///path", true},
        {"http:example.org/feed", true},
        {"https://user@/feed", true},
        {"http://example.org:80a/", true},
        {"http://[::1/", true},
        {"file:", true},
        {"1http://example.org/", true},
    };
    for (const AddressCase& c : cases)
        EXPECT_EQ(IsSillyAddress(c.address), c.silly) << c.address;
}

TEST(SillyAddress, IsRefusedBeforeAnyNetworkActivity) {
    int waits = 0;
    const DownloadResult r =
        DownloadOne(DownloadRequest{"gopher://127.0.0.1:1/", {}}, DownloadOptions(), &waits);
    EXPECT_EQ(r.outcome, DownloadOutcome::SillyAddress);
    // No round of waiting means that the result was there at the first call of Run.
    EXPECT_EQ(waits, 0);
}

TEST(SillyAddress, AnAddressLongerThan8KiBIsRefusedBeforeAnyNetworkActivity) {
    int waits = 0;
    // The part before the letters has 19 bytes, so the address is 19 over the limit. It is
    // otherwise well formed, which leaves its length as the reason to refuse it.
    const std::string address = "http://127.0.0.1:1/" + std::string(kMaxAddressBytes, 'a');
    const DownloadResult r =
        DownloadOne(DownloadRequest{address, {}}, DownloadOptions(), &waits);
    EXPECT_EQ(r.outcome, DownloadOutcome::AddressTooLong);
    EXPECT_EQ(waits, 0);
}

}  // namespace
