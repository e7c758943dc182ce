// Feeds as real servers serve them, through the window's update passes: Atom,
// redirects that move a feed or are refused, conditional requests kept
// across passes and restarts, servers that ask for patience or say a feed is
// gone, compressed bodies and East Asian encodings; and the window's own walk
// of a document.
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/xml/xml.h>

#include "FeedItems.h"
#include "FeedParse.h"
#include "FeedServer.h"
#include "FrameFixture.h"
#include "TestFrame.h"

namespace {

int Count(const wxString& text, const wxString& piece) {
    int n = 0;
    for (size_t at = text.find(piece); at != wxString::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

class RealWorldFeeds : public FrameFixture {
protected:
    static void SetUpTestSuite() {
        root = MakeTempDir();
        for (const char* name : {"rss2.xml", "atom.xml", "page.html", "shift_jis.xml",
                                 "euc-kr.xml", "big5.xml"})
            WriteBytes(root + "/" + name, ReadFile(std::string(QUILLANE_TEST_DATA "/feeds/") + name));
        for (const char* name : {"a", "b", "c", "d"})
            WriteBytes(root + "/" + name + ".xml",
                       std::string("<rss><channel><item><title>Quantum ") + name +
                           "</title><link>https://example.org/" + name +
                           "</link></item></channel></rss>");
        WriteBytes(root + "/x-nothing.xml",
                   "<?xml version=\"1.0\" encoding=\"x-nothing\"?><rss><channel><item><title>"
                   "Quantum x</title><link>https://example.org/x</link></item></channel></rss>");
        // The euc-kr document, stripped of its declaration: only the
        // server's charset says how to read it.
        std::string korean = ReadFile(QUILLANE_TEST_DATA "/feeds/euc-kr.xml");
        korean.erase(0, korean.find("?>") + 2);
        korean.replace(korean.find("/euc-kr<"), 7, "/undeclared");
        WriteBytes(root + "/undeclared-euc-kr.xml", korean);
        http = std::make_unique<FeedServer>(root);
        https = std::make_unique<FeedServer>(root, root + "/certs");
        setenv("SSL_CERT_FILE", (root + "/certs/ca.pem").c_str(), 1);
    }
    static void TearDownTestSuite() {
        http.reset();
        https.reset();
        RemoveTree(root);
    }

    void SetUp() override {
        FrameFixture::SetUp();
        ASSERT_TRUE(http->Ok());
        ASSERT_TRUE(https->Ok());
    }

    void Start(const std::string& feedList) {
        WriteUserFile("feeds.txt", feedList);
        allowUpdates = true;
        StartFrame();
        frame->checkBoxDebug->SetValue(true);
        // The update cycle's clock is the test's: waits pass without sleeping.
        frame->clock = [this] { return now; };
    }

    wxString LogText() const { return frame->memoLog->GetValue(); }
    bool LogHas(const wxString& piece) const { return LogText().Contains(piece); }
    bool WaitForPasses(int passes, int ms = 60000) {
        return PumpUntil(
            [&] {
                const wxString log = LogText();
                return frame->busy == 0 && Count(log, wxT("Update complete with no problems!")) +
                                                   Count(log, wxT("Finished. ")) +
                                                   Count(log, wxT(" still failed: ")) >=
                                               passes;
            },
            ms);
    }

    int64_t now = 1800000000;
    void FetchAgain() {
        wxCommandEvent click(wxEVT_BUTTON, frame->buttonUberFetch->GetId());
        frame->buttonUberFetch->GetEventHandler()->ProcessEvent(click);
    }

    static std::string root;
    static std::unique_ptr<FeedServer> http;
    static std::unique_ptr<FeedServer> https;
};

std::string RealWorldFeeds::root;
std::unique_ptr<FeedServer> RealWorldFeeds::http;
std::unique_ptr<FeedServer> RealWorldFeeds::https;

TEST_F(RealWorldFeeds, AnAtomFeedIsArchivedBesideAnRssFeedWithTheSameRules) {
    Start(https->Url("file/atom.xml") + "|blog\n" + http->Url("file/rss2.xml") + "|rss\n");
    ASSERT_TRUE(WaitForPasses(1));
    EXPECT_TRUE(LogHas(wxT("Update complete with no problems!")));
    EXPECT_EQ(ReadFile("User/master.txt"),
              "https://blog.example.org/physics/2024/05/spin-liquids.html|(blog) Quantum "
              "<em>spin</em> liquids|Frustrated magnets & their ground states.|Ada "
              "Feedwriter|enabled\n"
              "https://mirror.example.net/archive/magnons?page=2#top|(blog) Magnon <b>transport</b> "
              "&amp; heat|<p>Measured at <i>low</i> T<br/>and high field.</p>|Bo Guest, Cy "
              "Second|enabled\n" +
              ItemKey(https->Url("file/atom.xml"), "guid\ntag:blog.example.org,2024:3") +
              "|(blog) Seminar announcement|   Next week in room 2.|Ada Feedwriter|enabled\n"
              "https://blog.example.org/files/talk.pdf|(blog) Slides of the talk|(no "
              "description)|Ada Feedwriter|enabled\n"
              "https://example.org/abs/1|(rss) Quantum spin liquids in a magnet|<p>We study "
              "<b>spin</b> liquids.</p>|A. Author, B. Author|enabled\n"
              "https://example.org/abs/2|(rss) Superconductivity & pressure|Caf\xC3\xA9 "
              "<i>results</i>|C. Writer|enabled\n");
}

TEST_F(RealWorldFeeds, PermanentRedirectsRewriteTheFeedListAndTemporaryOnesDoNot) {
    const std::string moved301 = http->Url("redirect/1/301/a.xml");
    const std::string moved308 = http->Url("redirect/2/308/b.xml");
    const std::string temporary = http->Url("redirect/1/302/c.xml");
    const std::string upgraded = http->Url("goto/301?to=" + https->Url("file/d.xml"));
    Start(moved301 + "|a\n" + moved308 + "|b\n" + temporary + "|c\n" + upgraded + "|d\n");
    ASSERT_TRUE(WaitForPasses(1));
    const std::string final301 = http->Url("redirect/0/301/a.xml");
    const std::string final308 = http->Url("redirect/0/308/b.xml");
    EXPECT_EQ(ReadFile("User/feeds.txt"), final301 + "|a\n" + final308 + "|b\n" + temporary +
                                              "|c\n" + https->Url("file/d.xml") + "|d\n");
    const wxString note = wxT("; the feed list now uses the new address.");
    EXPECT_TRUE(LogHas(wxString::FromUTF8(moved301 + " moved permanently to " + final301) + note));
    EXPECT_TRUE(LogHas(wxString::FromUTF8(moved308 + " moved permanently to " + final308) + note));
    EXPECT_EQ(Count(LogText(), wxT("moved permanently")), 3);
    EXPECT_EQ(frame->archive.GetCount(), 4);
    EXPECT_FALSE(LogHas(wxT("Invalid XML")));

    // The next pass asks the new addresses only.
    FetchAgain();
    ASSERT_TRUE(WaitForPasses(2));
    EXPECT_EQ(http->Stats("/redirect/1/301/a.xml").requests, 1);
    EXPECT_EQ(http->Stats("/redirect/0/301/a.xml").requests, 2);
    EXPECT_EQ(http->Stats("/redirect/1/302/c.xml").requests, 2);
    EXPECT_EQ(Count(LogText(), wxT("moved permanently")), 3);
}

// An address a server moves a feed to goes into the feed list in a form its
// line keeps; one too long for any feed is refused, and the old line stays.
// A user name and password in an address never reach the log.
TEST_F(RealWorldFeeds, MovedAddressesAreListedSafelyAndLoggedWithoutCredentials) {
    const std::string port = std::to_string(http->Port());
    const std::string secret = "http://alice:s3cret@127.0.0.1:" + port + "/";
    const std::string piped = secret + "goto/301?to=http://127.0.0.1:" + port +
                              "/file/a.xml%3Fx%3Dnew%2520evil%7Cshort-pipe";
    const std::string tooLong = secret + "goto/301?pad=9000&to=" + http->Url("file/b.xml?");
    Start(piped + "|a\n" + tooLong + "|b\n");
    ASSERT_TRUE(WaitForPasses(1));
    const std::string listed = http->Url("file/a.xml?x=new%20evil%7Cshort-pipe");
    EXPECT_EQ(ReadFile("User/feeds.txt"), listed + "|a\n" + tooLong + "|b\n");
    ASSERT_EQ(frame->feeds.GetCount(), 2);
    EXPECT_EQ(frame->feeds[0].link, listed);
    EXPECT_EQ(frame->feeds[0].title, "a");
    const std::string shown = "http://\u2026@127.0.0.1:" + port + "/";
    EXPECT_TRUE(LogHas(wxString::FromUTF8(shown + "goto/301?to=http://127.0.0.1:" + port +
                                          "/file/a.xml%3Fx%3Dnew%2520evil%7Cshort-pipe moved "
                                          "permanently to " + listed)));
    EXPECT_TRUE(LogHas(wxString::FromUTF8("Refused the redirect of " + shown + "goto/301?pad=9000") +
                       wxT("&to=")));
    EXPECT_TRUE(LogHas(wxT(" to an address longer than 8192 bytes.")));
    EXPECT_FALSE(LogHas(wxT("s3cret")));
    EXPECT_FALSE(LogHas(wxT("aaaaaaaaaa")));

    // The next pass asks the listed address, and the server sees the same one.
    FetchAgain();
    ASSERT_TRUE(WaitForPasses(2));
    EXPECT_EQ(http->Stats("/file/a.xml").requests, 2);
}

TEST_F(RealWorldFeeds, RedirectsThatCannotBeFollowedAreLoggedAndNotRetried) {
    const std::string downgrade = https->Url("goto/302?to=" + http->Url("file/a.xml"));
    const std::string tooMany = http->Url("redirect/6/302/a.xml");
    const std::string toFile = http->Url("goto/301?to=file:///etc/passwd");
    Start(downgrade + "|down\n" + tooMany + "|loop\n" + toFile + "|local\n" +
          http->Url("status/301/page.html") + "|html\n");
    ASSERT_TRUE(WaitForPasses(1));
    EXPECT_TRUE(LogHas(wxString::FromUTF8("Refused the redirect of " + downgrade + " to " +
                                          http->Url("file/a.xml")) +
                       wxT(": it leaves HTTPS for an address that is not encrypted.")));
    EXPECT_TRUE(LogHas(wxString::FromUTF8(tooMany + " redirects more than 5 times; not followed past " +
                                          http->Url("redirect/0/302/a.xml") + ".")));
    EXPECT_TRUE(LogHas(wxString::FromUTF8("Refused the redirect of " + toFile +
                                          " to file:///etc/passwd: only http, https and ftp "
                                          "addresses are followed.")));
    // A redirect to a page that is no feed still ends in the invalid-XML line.
    EXPECT_TRUE(LogHas(wxString::FromUTF8("Invalid XML file at " + http->Url("status/301/page.html"))));
    // Refused, not retried, and no success: the summary counts them.
    EXPECT_FALSE(LogHas(wxT("no problems")));
    EXPECT_TRUE(LogHas(wxT("Finished. 4 feeds failed: down (it redirects from HTTPS to an address "
                           "that is not encrypted (")));
    EXPECT_TRUE(LogHas(wxT("loop (it redirects more than 5 times), local (a redirect to "
                           "file:///etc/passwd was refused: only http, https and ftp addresses "
                           "are followed), html (not a feed: ")));
    EXPECT_TRUE(LogHas(wxT(". Not retried before the next regular update.")));
    EXPECT_EQ(frame->trayImage, &frame->iconError);
    EXPECT_EQ(frame->pukedFeeds.GetCount(), 0);
    EXPECT_FALSE(frame->timerFetchSingle->IsRunning());
    EXPECT_EQ(frame->archive.GetCount(), 0);
    EXPECT_EQ(ReadFile("User/feeds.txt"), downgrade + "|down\n" + tooMany + "|loop\n" + toFile +
                                              "|local\n" + http->Url("status/301/page.html") +
                                              "|html\n");
}

TEST_F(RealWorldFeeds, LaterPassesAndRestartsOnlyAskWhetherFeedsChanged) {
    const std::string both = http->Url("cond/both/a.xml");
    const std::string etag = https->Url("cond/etag/b.xml");
    const std::string date = http->Url("cond/date/c.xml");
    Start(both + "|both\n" + etag + "|etag\n" + date + "|date\n");
    ASSERT_TRUE(WaitForPasses(1));
    const std::string master = ReadFile("User/master.txt");
    EXPECT_EQ(frame->archive.GetCount(), 3);
    const std::string state = ReadFile("User/feedstate.txt");
    EXPECT_NE(state.find(both + "\t\""), std::string::npos) << state;
    EXPECT_NE(state.find(date + "\t\t"), std::string::npos) << state;

    FetchAgain();
    ASSERT_TRUE(WaitForPasses(2));
    EXPECT_EQ(Count(LogText(), wxT("Unchanged since the last update.")), 3);
    EXPECT_EQ(ReadFile("User/master.txt"), master);

    // The validators outlive the program.
    QuitFrame();
    Start(both + "|both\n" + etag + "|etag\n" + date + "|date\n");
    ASSERT_TRUE(WaitForPasses(1));
    EXPECT_EQ(Count(LogText(), wxT("Unchanged since the last update.")), 3);
    for (const char* path : {"/cond/both/a.xml", "/cond/date/c.xml"}) {
        EXPECT_EQ(http->Stats(path).requests, 3) << path;
        EXPECT_EQ(http->Stats(path).bodies, 1) << path;
    }
    EXPECT_EQ(ReadFile("User/master.txt"), master);
}

TEST_F(RealWorldFeeds, ServersThatAskForPatienceAreNotAskedAgainTooSoon) {
    const std::string busy = http->Url("retry/429/3600/page.html");
    const std::string later = http->Url("retry/503/date/page.html");
    const std::string down = http->Url("status/503/a.xml");
    const std::string gone = http->Url("status/410/b.xml");
    Start(busy + "|busy\n" + later + "|later\n" + down + "|down\n" + gone + "|gone\n");
    ASSERT_TRUE(WaitForPasses(1));
    EXPECT_TRUE(LogHas(wxT("Finished. 4 feeds failed: busy (429 Too Many Requests), later (503 "
                           "Service Unavailable), down (503 Service Unavailable), gone (410 Gone). "
                           "Retry in 30 seconds...")));
    EXPECT_TRUE(LogHas(wxString::FromUTF8(busy) + wxT(" answered 429 and asked not to be asked again before ")));
    EXPECT_TRUE(LogHas(wxString::FromUTF8(gone) +
                       wxT(" is gone: its server answered 410 Gone, so it is not retried. Remove "
                           "it from the feed list, or add the feed's new address.")));
    ASSERT_EQ(frame->pukedFeeds.GetCount(), 3);
    EXPECT_EQ(frame->timerFetchSingle->GetInterval(), 30000);

    // Thirty seconds on, only the feed that asked for no wait is asked again.
    now += 30;
    frame->timerFetchSingle->Start(20, wxTIMER_ONE_SHOT);
    ASSERT_TRUE(WaitForPasses(2));
    EXPECT_TRUE(LogHas(wxT("Retrying the 1 feeds that failed...")));
    EXPECT_TRUE(LogHas(wxT("3 feeds still failed: down (503 Service Unavailable), busy (429 Too "
                           "Many Requests), later (503 Service Unavailable). Next try in 60 "
                           "seconds...")));
    EXPECT_EQ(http->Stats("/retry/429/3600/page.html").requests, 1);
    EXPECT_EQ(http->Stats("/retry/503/date/page.html").requests, 1);
    EXPECT_EQ(http->Stats("/status/503/a.xml").requests, 2);
    EXPECT_EQ(http->Stats("/status/410/b.xml").requests, 1);
    EXPECT_EQ(frame->trayImage, &frame->iconError);
    EXPECT_EQ(frame->trayTooltip,
              wxT("4 feeds failed: down (503 Service Unavailable), busy (429 Too Many Requests), "
                  "later (503 Service Unavailable), gone (410 Gone)"));
    // The wait and the gone mark are kept with the other feed state.
    const std::string state = ReadFile("User/feedstate.txt");
    EXPECT_NE(state.find(busy + "\t\t\t"), std::string::npos);
    EXPECT_NE(state.find("\tgone\t410 Gone\n"), std::string::npos) << state;

    // A regular pass leaves the gone feed and the waiting ones alone...
    frame->FetchOnSchedule();
    ASSERT_TRUE(WaitForPasses(3));
    EXPECT_EQ(http->Stats("/status/410/b.xml").requests, 1);
    EXPECT_EQ(http->Stats("/retry/429/3600/page.html").requests, 1);
    // ... a person's Fetch asks them all.
    frame->Fetch();
    ASSERT_TRUE(WaitForPasses(4));
    EXPECT_EQ(http->Stats("/status/410/b.xml").requests, 2);
    EXPECT_EQ(http->Stats("/retry/429/3600/page.html").requests, 2);
    EXPECT_EQ(http->Stats("/retry/503/date/page.html").requests, 2);
}

// Broken or hostile answers are logged for what they are, in a pass with
// the debug lines on: a wait asked for without bounds is cut to a day (and
// its time formats without any toolkit check failing), and a document in an
// unknown charset, a Content-Encoding that lies and a tab in a redirect's
// address each say so, not "Invalid XML file" nor "only http, https and ftp".
TEST_F(RealWorldFeeds, HostileAnswersAreLoggedForWhatTheyAre) {
    const std::string forever = http->Url("retry/503/9000000000000000000/a.xml");
    const std::string decade = http->Url("retry/429/315360000/b.xml");
    const std::string unknown = http->Url("file/x-nothing.xml");
    const std::string lying = http->Url("gziplie/d.xml");
    const std::string tab = http->Url("goto/301?to=http%3A%2F%2F127.0.0.1%2Fa%09b");
    Start(forever + "|forever\n" + decade + "|decade\n" + unknown + "|unknown\n" + lying +
          "|lying\n" + tab + "|tab\n");
    ASSERT_TRUE(WaitForPasses(1));
    const wxString day = wxT("; it is asked again after 24 hours.");
    EXPECT_TRUE(LogHas(wxString::FromUTF8(forever) +
                       wxT(" asked not to be asked again for 9000000000000000000 seconds") + day));
    EXPECT_TRUE(LogHas(wxString::FromUTF8(decade) +
                       wxT(" asked not to be asked again for 315360000 seconds") + day));
    EXPECT_EQ(frame->feedStates.NotBefore(forever), now + kMaxRetryAfterSeconds);
    EXPECT_EQ(frame->feedStates.NotBefore(decade), now + kMaxRetryAfterSeconds);
    EXPECT_TRUE(LogHas(wxT("unknown (") + wxString::FromUTF8(unknown) +
                       wxT(") is in an encoding this program does not know: ")));
    EXPECT_TRUE(LogHas(wxT("Could not connect. lying (") + wxString::FromUTF8(lying) +
                       wxT("): the server's Content-Encoding does not match its body")));
    EXPECT_TRUE(LogHas(wxT("Refused the redirect of ") + wxString::FromUTF8(tab) +
                       wxT(": the address it gives holds a tab.")));
    EXPECT_FALSE(LogHas(wxT("Invalid XML file")));
    EXPECT_FALSE(LogHas(wxT("only http, https and ftp")));
    EXPECT_EQ(frame->archive.GetCount(), 0);

    // A day on, both are asked again.
    now += kMaxRetryAfterSeconds;
    frame->timerFetchSingle->Start(20, wxTIMER_ONE_SHOT);
    ASSERT_TRUE(WaitForPasses(2));
    EXPECT_EQ(http->Stats("/retry/503/9000000000000000000/a.xml").requests, 2);
    EXPECT_EQ(http->Stats("/retry/429/315360000/b.xml").requests, 2);
}

TEST_F(RealWorldFeeds, CompressedAndEncodedFeedsArriveExactly) {
    Start(https->Url("gzip/a.xml") + "|gzip\n" + http->Url("gzipbomb/4") + "|bomb\n" +
          http->Url("file/shift_jis.xml") + "|ja\n" + https->Url("file/euc-kr.xml") + "|ko\n" +
          http->Url("file/big5.xml") + "|zh\n" +
          http->Url("charset/EUC-KR/undeclared-euc-kr.xml") + "|charset\n" +
          http->Url("whoami") + "|who\n");
    frame->downloadOptions.maxBytes = 1 << 20;
    ASSERT_TRUE(WaitForPasses(1));
    EXPECT_TRUE(LogHas(wxString::FromUTF8("Stopped downloading " + http->Url("gzipbomb/4") +
                                          ": it is larger than 1 MiB.")));
    const std::string master = "\n" + ReadFile("User/master.txt");
    for (const std::string& line : {
             std::string("https://example.org/a|(gzip) Quantum a|"),
             std::string("https://example.org/shift_jis|(ja) \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"
                         "\xE3\x81\xAE\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x88\xE3\x83\xAB\xEF\xBC\x9A"
                         "\xE9\x87\x8F\xE5\xAD\x90\xE3\x82\xB9\xE3\x83\x94\xE3\x83\xB3\xE6\xB6\xB2"
                         "\xE4\xBD\x93|\xE8\xAA\xAC\xE6\x98\x8E\xE6\x96\x87\xE3\x81\xA7\xE3\x81\x99|"),
             std::string("https://example.org/euc-kr|(ko) \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 "
                         "\xEC\xA0\x9C\xEB\xAA\xA9: \xEC\x96\x91\xEC\x9E\x90 \xEC\x9E\x90\xEC\x84"
                         "\xB1\xEC\xB2\xB4|"),
             std::string("https://example.org/big5|(zh) \xE7\xB9\x81\xE9\xAB\x94\xE4\xB8\xAD\xE6"
                         "\x96\x87\xE6\xA8\x99\xE9\xA1\x8C\xEF\xBC\x9A\xE9\x87\x8F\xE5\xAD\x90\xE8"
                         "\x87\xAA\xE6\x97\x8B\xE6\xB6\xB2\xE9\xAB\x94|"),
             std::string("https://example.org/undeclared|(charset) \xED\x95\x9C\xEA\xB5\xAD"
                         "\xEC\x96\xB4 \xEC\xA0\x9C\xEB\xAA\xA9: \xEC\x96\x91\xEC\x9E\x90 "
                         "\xEC\x9E\x90\xEC\x84\xB1\xEC\xB2\xB4|"),
             "urn:" + DefaultUserAgent() + "|(who) " + DefaultUserAgent() + "|"})
        EXPECT_NE(master.find("\n" + line), std::string::npos) << line << "\nin" << master;
    EXPECT_FALSE(LogHas(wxT("Invalid XML")));
}

TEST_F(RealWorldFeeds, TheWindowsOwnWalkTracesAtUberdebugAndKeepsTheLimit) {
    std::string old;
    for (int i = 0; i < 60; ++i) old += "http://old/" + std::to_string(i) + "|(old) o|d|c|enabled\n";
    WriteUserFile("master.txt", old);
    WriteUserFile("feeds.txt", "");
    StartFrame();
    frame->spinLimit->SetValue(100);
    frame->checkBoxLimit->SetValue(true);
    std::string entries;
    for (int i = 0; i < 60; ++i)
        entries += "<entry><link href=\"e" + std::to_string(i) + "\"/></entry>";
    wxXmlDocument doc;
    ASSERT_TRUE(ParseFeedDocument(
        "<feed xmlns=\"http://www.w3.org/2005/Atom\" xml:base=\"http://x.example/\">" +
            entries + "</feed>",
        doc));
    wxString name = wxT("walk");
    frame->checkBoxDebug->SetValue(true);  // level 0 only: no trace
    frame->RecursivelyLoopOverNodes(doc.GetRoot(), name);
    EXPECT_FALSE(LogHas(wxT("Found an <entry> in 'walk'.")));
    ASSERT_EQ(frame->archive.GetCount(), 100);
    EXPECT_EQ(frame->archive[0].link, "http://old/20");
    EXPECT_EQ(frame->archive[99].link, "http://x.example/e59");
    EXPECT_EQ(frame->archive[99].title, "(walk) (no title)");

    frame->checkBoxUberdebug->SetValue(true);
    frame->RecursivelyLoopOverNodes(doc.GetRoot(), name);
    EXPECT_EQ(Count(LogText(), wxT("Found an <entry> in 'walk'.")), 60);
    EXPECT_EQ(frame->archive.GetCount(), 100);
    EXPECT_EQ(frame->archive[0].link, "http://old/20");
}

}  // namespace
