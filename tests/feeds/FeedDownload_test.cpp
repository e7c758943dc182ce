// Downloading feeds from real servers on 127.0.0.1: what each kind of answer
// gives, the limits, HTTPS with certificate checks, and hostile documents.
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <wx/xml/xml.h>

#include "CoreTestSupport.h"
#include "FeedDownload.h"
#include "FeedParse.h"
#include "FeedServer.h"

namespace {

// Gives the outcomes as words, so a failed comparison prints two names and not two numbers. With
// no default in the switch, a compiler that checks enum switches can point at an outcome added
// later.
const char* Name(DownloadOutcome o) {
    switch (o) {
        case DownloadOutcome::Ok: return "Ok";
        case DownloadOutcome::SillyAddress: return "SillyAddress";
        case DownloadOutcome::CouldNotConnect: return "CouldNotConnect";
        case DownloadOutcome::TooSlow: return "TooSlow";
        case DownloadOutcome::TooLarge: return "TooLarge";
        case DownloadOutcome::Aborted: return "Aborted";
    }
    return "?";
}

// The servers and the files they serve are made once for the suite, while options and waits belong
// to the fixture object, which gtest builds anew for each test. A test may change its options
// freely, but must leave the shared files and servers as it found them.
class Download : public testing::Test {
protected:
    static void SetUpTestSuite() {
        root = MakeTempDir();
        for (const char* name : {"rss2.xml", "page.html", "laughs.xml"})
            WriteBytes(root + "/" + name,
                       ReadAll(std::string(QUILLANE_TEST_DATA "/feeds/") + name));
        WriteBytes(root + "/secret.txt", "TOP-SECRET-CONTENT");
        // Built here and not kept with the test data, because the entity needs the absolute path
        // of secret.txt in this run's directory. The file exists, so a parser that loaded it would
        // show its text in the title.
        WriteBytes(root + "/xxe.xml",
                   "<!DOCTYPE rss [<!ENTITY xxe SYSTEM \"file://" + root +
                       "/secret.txt\">]><rss><channel><item><link>https://example.org/x</link>"
                       "<title>&xxe;</title></item></channel></rss>");
        WriteBytes(root + "/big.xml", "<rss>" + std::string(3 << 20, 'x') + "</rss>");
        http = std::make_unique<FeedServer>(root);
        https = std::make_unique<FeedServer>(root, root + "/certs");
        ca = root + "/certs/ca.pem";
    }
    static void TearDownTestSuite() {
        // The servers go first because they serve from root, which is removed last.
        http.reset();
        https.reset();
        RemoveTree(root);
    }
    void SetUp() override {
        ASSERT_TRUE(http->Ok());
        ASSERT_TRUE(https->Ok());
        options.caFile = ca;
    }

    DownloadResult Get(const std::string& url) {
        // Returning true lets the download go on; false ends it, as the abort test below shows.
        return DownloadFeed(url, options, [this] {
            ++waits;
            return true;
        });
    }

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
    const ResponseCase cases[] = {
        {"file/rss2.xml", DownloadOutcome::Ok, 200, "<?xml"},
        {"file/page.html", DownloadOutcome::Ok, 200, "<html>"},
        {"status/301/page.html", DownloadOutcome::Ok, 301, "<html>"},
        {"status/404/page.html", DownloadOutcome::CouldNotConnect, 404, ""},
        {"status/500/rss2.xml", DownloadOutcome::CouldNotConnect, 500, ""},
    };
    for (FeedServer* server : {http.get(), https.get()}) {
        for (const ResponseCase& c : cases) {
            const DownloadResult r = Get(server->Url(c.path));
            // The loops make ten requests, so a failure has to name its address and the reason the
            // download gave.
            SCOPED_TRACE(server->Url(c.path) + " " + r.detail);
            EXPECT_STREQ(Name(r.outcome), Name(c.outcome));
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.body.rfind(c.bodyStart, 0), 0u);
        }
    }
}

TEST_F(Download, TheRedirectIsNotFollowedAndItsBodyIsNoFeed) {
    const DownloadResult r = Get(http->Url("status/302/page.html"));
    // A 302 counts as a completed download, so the caller gets its body and the parser is what
    // turns it away.
    ASSERT_EQ(r.outcome, DownloadOutcome::Ok);
    wxXmlDocument doc;
    EXPECT_FALSE(ParseFeedDocument(r.body, doc));
}

TEST_F(Download, ARefusedPortCannotConnect) {
    const DownloadResult r = Get("http://127.0.0.1:" + std::to_string(UnusedPort()) + "/x");
    EXPECT_STREQ(Name(r.outcome), "CouldNotConnect");
    // A refused port, a 404 and a rejected certificate share one outcome, so the detail has to
    // carry the reason.
    EXPECT_FALSE(r.detail.empty());
}

TEST_F(Download, AServerThatNeverAnswersTimesOutAfterTenSecondsWithoutData) {
    // The real limit: nothing for ten seconds after the request.
    const DownloadResult r = Get(http->Url("silent"));
    // Silence is reported as CouldNotConnect; TooSlow belongs to the limit on the whole download,
    // tested below.
    EXPECT_STREQ(Name(r.outcome), "CouldNotConnect");
    EXPECT_GT(waits, 0);  // the caller's events went through while it waited
}

TEST_F(Download, AServerThatStopsAfterTheHeadersTimesOut) {
    options.stallSeconds = 1;
    EXPECT_STREQ(Name(Get(http->Url("stall")).outcome), "CouldNotConnect");
}

TEST_F(Download, AConnectionThatIsNeverAcceptedTimesOut) {
    // This needs a server of its own, since the flag applies to the whole process and the shared
    // servers must keep accepting.
    FeedServer full(root, "", {"--full-backlog"});
    ASSERT_TRUE(full.Ok());
    options.connectTimeoutSeconds = 1;
    const DownloadResult r = Get(full.Url("x"));
    EXPECT_STREQ(Name(r.outcome), "CouldNotConnect");
}

TEST_F(Download, AnEndlessBodyIsCutAtTheSizeCap) {
    options.maxBytes = 1 << 20;
    for (FeedServer* server : {http.get(), https.get()}) {
        const DownloadResult r = Get(server->Url("endless"));
        EXPECT_STREQ(Name(r.outcome), "TooLarge");
        // What arrived before the cap is dropped, so a cut body cannot be taken for a document.
        EXPECT_TRUE(r.body.empty());
    }
}

TEST_F(Download, AnAnnouncedLengthOverTheCapIsRefused) {
    options.maxBytes = 1 << 20;
    // The file has 3 MiB of filler and 11 bytes of tags, 3145739 bytes against a cap of 1048576.
    EXPECT_STREQ(Name(Get(http->Url("file/big.xml")).outcome), "TooLarge");
}

TEST_F(Download, ABodyThatTricklesInIsStoppedAtTheTotalLimit) {
    // Data keeps arriving here, so a limit on silence would not end the download; the limit on its
    // whole duration has to.
    options.totalSeconds = 2;
    EXPECT_STREQ(Name(Get(http->Url("trickle/200")).outcome), "TooSlow");
}

TEST_F(Download, TheCallerCanAbortWhileItWaits) {
    int calls = 0;
    // The first two calls return true and the third returns false. The count of exactly 3 also
    // shows that the callback is not asked again once it has refused.
    const DownloadResult r = DownloadFeed(http->Url("silent"), options, [&] { return ++calls < 3; });
    EXPECT_STREQ(Name(r.outcome), "Aborted");
    EXPECT_EQ(calls, 3);
}

TEST_F(Download, AnUntrustedCertificateIsRefused) {
    // The system's authorities do not know the test authority.
    options.caFile = "/etc/ssl/certs/ca-certificates.crt";
    options.caPath = "/etc/ssl/certs";
    EXPECT_STREQ(Name(Get(https->Url("file/rss2.xml")).outcome), "CouldNotConnect");
}

TEST_F(Download, AHostNameTheCertificateDoesNotNameIsRefused) {
    // Written by hand to change the host name alone: server, port and authority are the ones that
    // work elsewhere in this suite.
    const std::string url = "https://localhost:" + std::to_string(https->Port()) + "/file/rss2.xml";
    EXPECT_STREQ(Name(Get(url).outcome), "CouldNotConnect");
}

TEST_F(Download, TheAuthorityFileCanComeFromSslCertFile) {
    options.caFile.clear();
    const char* old = std::getenv("SSL_CERT_FILE");
    // Copied before setenv, which may invalidate the text getenv pointed to. Afterwards old serves
    // only as a flag, so that a variable that was unset is removed again and not left behind with
    // a value.
    const std::string saved = old ? old : "";
    setenv("SSL_CERT_FILE", ca.c_str(), 1);
    EXPECT_STREQ(Name(Get(https->Url("file/rss2.xml")).outcome), "Ok");
    if (old)
        setenv("SSL_CERT_FILE", saved.c_str(), 1);
    else
        unsetenv("SSL_CERT_FILE");
}

TEST_F(Download, ALocalFileIsRead) {
    const DownloadResult r = Get("file://" + root + "/rss2.xml");
    EXPECT_STREQ(Name(r.outcome), "Ok");
    EXPECT_EQ(r.body.rfind("<?xml", 0), 0u);
    EXPECT_STREQ(Name(Get("file://" + root + "/missing.xml").outcome), "CouldNotConnect");
}

TEST_F(Download, ASchemeInCapitalsIsAccepted) {
    const std::string url = "HTTP://127.0.0.1:" + std::to_string(http->Port()) + "/file/rss2.xml";
    EXPECT_STREQ(Name(Get(url).outcome), "Ok");
}

TEST_F(Download, HostileDocumentsArriveAndAreRefusedOrDefusedByTheParser) {
    const DownloadResult laughs = Get(https->Url("file/laughs.xml"));
    ASSERT_EQ(laughs.outcome, DownloadOutcome::Ok);
    wxXmlDocument doc;
    EXPECT_FALSE(ParseFeedDocument(laughs.body, doc));

    const DownloadResult xxe = Get(http->Url("file/xxe.xml"));
    ASSERT_EQ(xxe.outcome, DownloadOutcome::Ok);
    ASSERT_TRUE(ParseFeedDocument(xxe.body, doc));
    // From rss down to channel, item and link, then across to the title beside it. The path
    // depends on xxe.xml having no white space between its tags.
    wxXmlNode* title = doc.GetRoot()->GetChildren()->GetChildren()->GetChildren()->GetNext();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetName(), wxT("title"));
    EXPECT_EQ(title->GetNodeContent(), wxT(""));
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
    const DownloadResult r = DownloadFeed("gopher://127.0.0.1:1/", DownloadOptions(), [&] {
        ++waits;
        return true;
    });
    EXPECT_EQ(r.outcome, DownloadOutcome::SillyAddress);
    // The callback runs while a download waits, so a count of zero shows that none was begun.
    EXPECT_EQ(waits, 0);
}

}  // namespace
