// Feeds fetched through a real squid proxy on 127.0.0.1: what the log and
// the feed list tell the user when the proxy forbids a page, wants a
// password it was not given, refuses to tunnel HTTPS, or is down.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include "FeedServer.h"
#include "FrameFixture.h"
#include "ProxyServer.h"
#include "TestFrame.h"

namespace {

// The link ends in the file's name, which is how the test later looks the article up in the
// archive.
std::string Feed(const std::string& name) {
    return "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>T</title><item>"
           "<title>Quantum " + name + "</title><link>https://example.org/" + name +
           "</link></item></channel></rss>\n";
}

// What a proxy variable is set to. The three password values lead to the same port and differ only
// in the credentials in the URL; None leaves the variable unset.
enum class Via { None, Open, RightPassword, WrongPassword, NoPassword, NoConnect, Down };

struct ProxiedFeed {
    const char* name;
    bool secure;         // over HTTPS, through the proxy's CONNECT tunnel
    const char* file;    // on the feed server
    std::string reason;  // empty: the feed arrives
};

// The two proxies are set separately, one for the plain feeds and one for the secure ones, so a
// case can give each a different fault.
struct ProxyCase {
    const char* what;
    Via httpProxy;
    Via httpsProxy;
    std::vector<ProxiedFeed> feeds;
};

const std::string kDenied = "the proxy refused the request (403 Forbidden)";
const std::string kPassword = "the proxy refused the request (407 Proxy Authentication Required)";
const std::string kDown = "the proxy could not be reached (127.0.0.1 port ";  // + port + ")"

class ProxyFeeds : public FrameFixture, public testing::WithParamInterface<ProxyCase> {
protected:
    // The servers and the proxy are started once and shared by every case; only the proxy
    // variables change between cases.
    static void SetUpTestSuite() {
        if (ProxyServer::Program().empty()) {
            // Counted as skipped (SKIP_RETURN_CODE), not as passed.
            std::fprintf(stderr, "squid is not installed (scripts/deps.sh installs it): the "
                                 "proxy tests cannot run here.\n");
            std::exit(77);
        }
        root = MakeTempDir();
        for (const char* name : {"a.xml", "b.xml", "blocked.xml"}) WriteBytes(root + "/" + name, Feed(name));
        http = std::make_unique<FeedServer>(root);
        https = std::make_unique<FeedServer>(root, root + "/certs");
        proxy = std::make_unique<ProxyServer>();
        down = UnusedPort();
        // Points the TLS library at the authority in the HTTPS server's certificate folder, so the
        // path must match the one given to that server above.
        setenv("SSL_CERT_FILE", (root + "/certs/ca.pem").c_str(), 1);
    }
    // The folder goes last, after the servers that were given it.
    static void TearDownTestSuite() {
        proxy.reset();
        http.reset();
        https.reset();
        RemoveTree(root);
    }

    void SetUp() override {
        FrameFixture::SetUp();
        // A fatal failure here skips the test's body, so a server that did not start is not
        // mistaken for a wrong message in the log.
        ASSERT_TRUE(http->Ok());
        ASSERT_TRUE(https->Ok());
        ASSERT_TRUE(proxy->Ok()) << proxy->CacheLog();
        // The proxy is for every address here, loopback ones included.
        for (const char* name : {"no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY", "HTTPS_PROXY"})
            unsetenv(name);
    }
    // The environment belongs to the whole process, so a proxy left set would carry over into
    // whatever test runs next.
    void TearDown() override {
        unsetenv("http_proxy");
        unsetenv("https_proxy");
        FrameFixture::TearDown();
    }

    static std::string ProxyUrl(Via via) {
        const std::string right = std::string(ProxyServer::kUser) + ":" + ProxyServer::kPassword;
        switch (via) {
            case Via::Open: return ProxyServer::Url(proxy->Open());
            case Via::RightPassword: return ProxyServer::Url(proxy->Auth(), right);
            case Via::WrongPassword:
                return ProxyServer::Url(proxy->Auth(), std::string(ProxyServer::kUser) + ":wrong");
            case Via::NoPassword: return ProxyServer::Url(proxy->Auth());
            case Via::NoConnect: return ProxyServer::Url(proxy->NoConnect());
            case Via::Down: return ProxyServer::Url(down);
            case Via::None: break;
        }
        return std::string();
    }

    static void SetProxy(const char* variable, Via via) {
        if (via == Via::None) unsetenv(variable);
        else setenv(variable, ProxyUrl(via).c_str(), 1);
    }

    // Used both for the feed list and for the expected log line, so the two cannot differ.
    static std::string Address(const ProxiedFeed& f) {
        return (f.secure ? https : http)->Url(std::string("file/") + f.file);
    }

    wxString LogText() const { return frame->memoLog->GetValue(); }

    static std::string root;
    static std::unique_ptr<FeedServer> http;
    static std::unique_ptr<FeedServer> https;
    static std::unique_ptr<ProxyServer> proxy;
    static int down;
};

std::string ProxyFeeds::root;
std::unique_ptr<FeedServer> ProxyFeeds::http;
std::unique_ptr<FeedServer> ProxyFeeds::https;
std::unique_ptr<ProxyServer> ProxyFeeds::proxy;
int ProxyFeeds::down = 0;

TEST_P(ProxyFeeds, EachFeedArrivesOrSaysWhyInTheLogAndTheFeedList) {
    const ProxyCase& c = GetParam();
    // Both variables are set before the frame starts, so that they are in place when its first
    // pass fetches.
    SetProxy("http_proxy", c.httpProxy);
    SetProxy("https_proxy", c.httpsProxy);
    std::string list;
    // The list is written in the order of c.feeds, so a feed's index there is also its row in the
    // frame.
    for (const ProxiedFeed& f : c.feeds) list += Address(f) + "|" + f.name + "\n";
    WriteUserFile("feeds.txt", list);
    allowUpdates = true;
    StartFrame();  // the debug box stays clear: the reasons show all the same
    frame->clock = [] { return int64_t{1800000000}; };
    // The pass is over when every feed has worked or failed.
    const bool done = PumpUntil(
        [&] {
            // An idle frame alone does not prove the pass is over, as it may not have begun. Each
            // row must also have lost its "not fetched yet" text.
            if (frame->busy != 0) return false;
            for (size_t row = 0; row < c.feeds.size(); ++row)
                if (frame->FeedHealthText(static_cast<int>(row)).Contains(wxT("not fetched yet")))
                    return false;
            return true;
        },
        60000);
    ASSERT_TRUE(done) << LogText() << "\n" << proxy->CacheLog();

    for (size_t row = 0; row < c.feeds.size(); ++row) {
        const ProxiedFeed& f = c.feeds[row];
        SCOPED_TRACE(f.name);
        std::string reason = f.reason;
        if (reason == kDown) reason += std::to_string(down) + ")";
        const wxString health = frame->FeedHealthText(static_cast<int>(row));
        if (reason.empty()) {
            EXPECT_GE(frame->archive.Find("https://example.org/" + std::string(f.file)), 0)
                << LogText();
            EXPECT_TRUE(health.StartsWith(wxString::FromUTF8(f.name) + wxT(": working; ")))
                << health;
            continue;
        }
        // The whole line is compared, address and final full stop included. For the forbidden page
        // it reads "Could not connect. blocked (", the address, then "): 403 Forbidden."
        const wxString line = wxT("Could not connect. ") + wxString::FromUTF8(f.name) + wxT(" (") +
                              wxString::FromUTF8(Address(f)) + wxT("): ") +
                              wxString::FromUTF8(reason) + wxT(".");
        EXPECT_TRUE(LogText().Contains(line)) << "not in the log: " << line << "\nlog:\n"
                                              << LogText();
        EXPECT_TRUE(health.StartsWith(wxString::FromUTF8(f.name) + wxT(": failing since ")))
            << health;
        // The text between "failing since" and the reason is left unchecked. The ending also shows
        // that a failed feed reports no new items.
        EXPECT_TRUE(health.EndsWith(wxT(": ") + wxString::FromUTF8(reason) +
                                    wxT("\nNo new items yet")))
            << health;
        EXPECT_TRUE(frame->trayTooltip.Contains(wxString::FromUTF8(f.name) + wxT(" (") +
                                                wxString::FromUTF8(reason) + wxT(")")))
            << frame->trayTooltip;
    }
}

// A page forbidden over plain HTTP is expected as a bare "403 Forbidden", while a refused tunnel
// must name the proxy, as must a missing or wrong password on either route. In the last but one
// case the two password faults swap routes, so each is tried both ways.
INSTANTIATE_TEST_SUITE_P(
    Squid, ProxyFeeds,
    testing::Values(
        ProxyCase{"a page the proxy forbids", Via::Open, Via::None,
                  {{"fine", false, "a.xml", ""}, {"blocked", false, "blocked.xml", "403 Forbidden"}}},
        ProxyCase{"a proxy that refuses to tunnel HTTPS", Via::NoConnect, Via::NoConnect,
                  {{"plain", false, "a.xml", ""}, {"secure", true, "b.xml", kDenied}}},
        ProxyCase{"the right proxy password", Via::RightPassword, Via::RightPassword,
                  {{"plain", false, "a.xml", ""}, {"secure", true, "b.xml", ""}}},
        ProxyCase{"a wrong proxy password, or none", Via::WrongPassword, Via::NoPassword,
                  {{"plain", false, "a.xml", kPassword}, {"secure", true, "b.xml", kPassword}}},
        ProxyCase{"a wrong password for the HTTPS tunnel", Via::NoPassword, Via::WrongPassword,
                  {{"plain", false, "a.xml", kPassword}, {"secure", true, "b.xml", kPassword}}},
        ProxyCase{"a proxy that is down", Via::Down, Via::Down,
                  {{"plain", false, "a.xml", kDown}, {"secure", true, "b.xml", kDown}}}),
    [](const testing::TestParamInfo<ProxyCase>& info) {
        // Test names may not hold spaces or punctuation, so these are dropped: "a proxy that is
        // down" becomes "aproxythatisdown". Descriptions must still differ after that. The cast is
        // needed because isalnum is undefined for negative char values.
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

}  // namespace
