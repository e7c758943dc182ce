// The update cycle under the real event loop: full and retry passes against
// feed servers on 127.0.0.1, what the log and the tray show, one pass at a
// time, changes made while a pass waits, and quitting during a pass.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "FeedServer.h"
#include "FrameFixture.h"
#include "HtmlPage.h"
#include "SlowFifoWriter.h"
#include "TestFrame.h"
#include "htmlFrame.h"
#include "ids.h"

namespace {

// Link and title are pasted in as raw XML, so the caller must pass text that needs no escaping. An
// item has neither a description nor a creator, which is why the archive lines below carry "(no
// description)" and "(no dc:creator)".
std::string Item(const std::string& link, const std::string& title) {
    return "<item><title>" + title + "</title><link>" + link + "</link></item>";
}

// Takes ready-made item markup and puts it inside one RSS channel. An empty string gives a
// well-formed feed without items.
std::string Feed(const std::string& items) {
    return "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>T</title>" + items +
           "</channel></rss>\n";
}

// The search resumes one character after the last hit, so overlapping hits count too: "aa" is
// found twice in "aaa". The piece must not be empty, since an empty one matches at each position.
int Count(const wxString& text, const wxString& piece) {
    int n = 0;
    for (size_t at = text.find(piece); at != wxString::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// Runs action once, from the event loop, after ms milliseconds: the way a
// user's click arrives while a pass waits for the network.
class Later {
public:
    // The handler holds this object's address, so the object has to stay alive and in place until
    // the timer fires. If it goes out of scope earlier, its timer goes with it and the action does
    // not run.
    Later(int ms, std::function<void()> action) : run(std::move(action)) {
        timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { run(); });
        timer.StartOnce(ms);
    }

private:
    // Declared before the timer, so it is destroyed after it: the handler cannot find the function
    // already gone.
    std::function<void()> run;
    wxTimer timer;
};

// The two servers and their directory are shared by the whole suite, while the frame and the clock
// belong to one test. Tests must leave the files under root as they are, because later tests are
// served the same ones.
class UpdateCycle : public FrameFixture {
protected:
    static void SetUpTestSuite() {
        root = MakeTempDir();
        WriteBytes(root + "/a.xml", Feed(Item("https://example.org/a1", "Quantum a1") +
                                         Item("https://example.org/a2", "Quantum a2")));
        WriteBytes(root + "/b.xml", Feed(Item("https://example.org/b1", "Boring b1")));
        WriteBytes(root + "/c.xml", Feed(Item("https://example.org/c1", "Quantum c1")));
        WriteBytes(root + "/page.html", "<html><body><p>not<br>xml</body></html>");
        WriteBytes(root + "/laughs.xml", ReadFile(QUILLANE_TEST_DATA "/feeds/laughs.xml"));
        // A marker that must not turn up in an archive: the feed xxe.xml points an external entity
        // at this file.
        WriteBytes(root + "/secret.txt", "TOP-SECRET-CONTENT");
        // Pretty-printed by the feed's generator: each link on its own indented line.
        WriteBytes(root + "/pretty.xml",
                   Feed("<item>\n\t<title>Quantum pretty</title>\n\t<link>\n\t\t"
                        "https://example.org/p1\n\t</link>\n</item>\n"
                        "<item>\n\t<title>Quantum old</title>\n\t<link>\n\t\t"
                        "https://example.org/p0\n\t</link>\n</item>"));
        WriteBytes(root + "/xxe.xml",
                   "<!DOCTYPE rss [<!ENTITY xxe SYSTEM \"file://" + root +
                       "/secret.txt\">]><rss><channel><item><link>https://example.org/x</link>"
                       "<title>&xxe;</title></item></channel></rss>");
        // Both servers serve the same directory, so a test can ask for any of these files over
        // either protocol. Only the second is given a certificate directory.
        http = std::make_unique<FeedServer>(root);
        https = std::make_unique<FeedServer>(root, root + "/certs");
        // The program trusts what the standard variable names; it never
        // switches verification off.
        setenv("SSL_CERT_FILE", (root + "/certs/ca.pem").c_str(), 1);
    }
    // The servers go first, because they serve files from the tree that is removed last.
    static void TearDownTestSuite() {
        http.reset();
        https.reset();
        RemoveTree(root);
    }

    void SetUp() override {
        FrameFixture::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so a server that did not
        // start is reported here and not as a puzzling feed error later.
        ASSERT_TRUE(http->Ok());
        ASSERT_TRUE(https->Ok());
    }

    // Writes the feed list, starts the frame with the debug box ticked and
    // lets its first update run.
    void Start(const std::string& feedList) {
        // The feed list and the permission to update have to be in place before the frame starts.
        // The first pass runs only once the event loop is pumped, so what a test sets on the frame
        // after Start returns, such as the clock or the download limits, still applies to that
        // pass.
        WriteUserFile("feeds.txt", feedList);
        allowUpdates = true;
        StartFrame();
        frame->checkBoxDebug->SetValue(true);
        // The update cycle's clock is the test's: waits pass without sleeping.
        frame->clock = [this] { return now; };
    }

    // In seconds. It stands still unless a test adds to it, so back-off times can be checked to
    // the second.
    int64_t now = 1800000000;

    wxString LogText() const { return frame->memoLog->GetValue(); }
    bool LogHas(const wxString& piece) const { return LogText().Contains(piece); }

    // Also waits for busy to drop to 0, because a line can be in the log before its pass has
    // ended. The whole log is searched, so a piece left by an earlier pass satisfies the wait at
    // once; after a second pass, wait for a text that only this pass writes. A timeout adds a
    // failure with the full log, and the caller's ASSERT_TRUE then ends the test.
    bool WaitForLog(const wxString& piece, int ms = 30000) {
        const bool found = PumpUntil([&] { return LogHas(piece) && frame->busy == 0; }, ms);
        if (!found) ADD_FAILURE() << "not in the log: " << piece << "\nlog:\n" << LogText();
        return found;
    }

    // ProcessEvent runs the handler before it returns, so the effects of the click can be checked
    // on the next line without pumping events.
    void ClickButton(wxButton* button) {
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }

    static std::string root;
    static std::unique_ptr<FeedServer> http;
    static std::unique_ptr<FeedServer> https;
};

std::string UpdateCycle::root;
std::unique_ptr<FeedServer> UpdateCycle::http;
std::unique_ptr<FeedServer> UpdateCycle::https;

TEST_F(UpdateCycle, AFullPassMergesEveryFeedOverHttpAndHttpsAndSavesTheArchive) {
    Start(http->Url("file/a.xml") + "|alpha\n" + https->Url("file/b.xml") + "|beta\n");
    ASSERT_TRUE(WaitForLog(wxT("Update complete with no problems!")));
    EXPECT_EQ(Count(LogText(), wxT("Updating alpha ...")), 1);
    EXPECT_EQ(Count(LogText(), wxT("Updating beta ...")), 1);
    // Two items from a.xml and one from b.xml, in feed list order: alpha takes indexes 0 and 1,
    // beta index 2.
    ASSERT_EQ(frame->archive.GetCount(), 3);
    EXPECT_EQ(frame->archive[0].title, "(alpha) Quantum a1");
    EXPECT_EQ(frame->archive[2].title, "(beta) Boring b1");
    EXPECT_EQ(ReadFile("User/master.txt"),
              "https://example.org/a1|(alpha) Quantum a1|(no description)|(no dc:creator)|enabled\n"
              "https://example.org/a2|(alpha) Quantum a2|(no description)|(no dc:creator)|enabled\n"
              "https://example.org/b1|(beta) Boring b1|(no description)|(no dc:creator)|enabled\n");
    // The default filter lets the two "Quantum" titles through.
    // Both arrived since the page was last looked at.
    EXPECT_EQ(frame->trayTooltip, wxT("2 new of 2 matching articles"));
    // The tray image is a pointer to one of the frame's own icons, so comparing addresses tells
    // which one is shown.
    EXPECT_EQ(frame->trayImage, &frame->iconSome);
    EXPECT_FALSE(frame->timerFetchSingle->IsRunning());
    EXPECT_EQ(frame->pukedFeeds.GetCount(), 0);
}

// The five feeds cover three outcomes: a silly address is logged but not counted as failed, an
// answer that is not a feed fails without a retry, and a 503 is retried. "once" recovers at its
// second request and "twice" at its third. The indexes used further down follow the list: silly 0,
// html 1, moved 2, once 3, twice 4.
TEST_F(UpdateCycle, FailuresAreReportedAndRetriedWithBackOffUntilTheyRecover) {
    const std::string silly = "feeds/local.xml";
    Start(silly + "|silly\n" + http->Url("file/page.html") + "|html\n" +
          http->Url("status/301/page.html") + "|moved\n" + http->Url("flaky/1/a.xml") +
          "|once\n" + https->Url("flaky/2/b.xml") + "|twice\n");
    ASSERT_TRUE(WaitForLog(wxT("Retry in 30 seconds...")));
    const wxString notAFeed = wxT("(not a feed: mismatched tag at line 1)");
    EXPECT_TRUE(LogHas(wxT("Finished. 4 feeds failed: html ") + notAFeed + wxT(", moved ") +
                       notAFeed + wxT(", once (503 Service Unavailable), twice (503 Service "
                                      "Unavailable). Retry in 30 seconds...")));
    EXPECT_FALSE(LogHas(wxT("no problems")));
    EXPECT_TRUE(LogHas(wxString(silly) + wxT("is a silly address. SILLY.")));
    const wxString invalid = wxT(". Try checking the address in your browser (and make sure it's "
                                 "not automatically redirecting you). ");
    EXPECT_TRUE(LogHas(wxT("Invalid XML file at ") + http->Url("file/page.html") + invalid +
                       wxT("html: the answer is not a feed: mismatched tag at line 1.")));
    EXPECT_TRUE(LogHas(wxT("Invalid XML file at ") + http->Url("status/301/page.html") + invalid));
    EXPECT_EQ(Count(LogText(), wxT("Could not connect.")), 2);
    EXPECT_TRUE(LogHas(wxT("Could not connect. once (") + http->Url("flaky/1/a.xml") +
                       wxT("): 503 Service Unavailable.")));
    // Only the two 503 feeds are queued for a retry. html and moved did get an answer, so they
    // count among the four failures but are not in this list.
    ASSERT_EQ(frame->pukedFeeds.GetCount(), 2);
    const Article& first = frame->pukedFeeds[0];
    // A queued feed is kept as an Article, with the feed's address as link and its name as title.
    // Description and creator hold one blank, not an empty string.
    EXPECT_EQ(first.link, http->Url("flaky/1/a.xml"));
    EXPECT_EQ(first.title, "once");
    EXPECT_EQ(first.description, " ");
    EXPECT_EQ(first.creator, " ");
    EXPECT_EQ(first.state, "enabled");
    EXPECT_TRUE(frame->timerFetchSingle->IsRunning());
    EXPECT_TRUE(frame->timerFetchSingle->IsOneShot());
    EXPECT_EQ(frame->timerFetchSingle->GetInterval(), 30000);
    EXPECT_EQ(frame->trayTooltip, wxT("4 feeds failed: html ") + notAFeed + wxT(", moved ") +
                                      notAFeed + wxT(", once (503 Service Unavailable), twice "
                                                     "(503 Service Unavailable)"));
    EXPECT_EQ(frame->trayImage, &frame->iconError);
    EXPECT_EQ(frame->archive.GetCount(), 0);

    // Thirty seconds on, the retry timer fires (for real, without the wait).
    now += 30;
    // Restarting the timer replaces its 30 seconds by 20 milliseconds. The clock has to be moved
    // as well, since a feed is asked again only when its back-off has run out by that clock.
    frame->timerFetchSingle->Start(20, wxTIMER_ONE_SHOT);
    // The second failure in a row doubles the wait from 30 to 60 seconds.
    ASSERT_TRUE(WaitForLog(wxT("1 feed still failed: twice (503 Service Unavailable). Next try "
                               "in 60 seconds...")));
    EXPECT_TRUE(LogHas(wxT("Retrying the 2 feeds that failed...")));
    EXPECT_EQ(Count(LogText(), wxT("Updating silly ...")), 1);  // not retried
    EXPECT_EQ(Count(LogText(), wxT("Updating html ...")), 1);   // not retried
    ASSERT_EQ(frame->pukedFeeds.GetCount(), 1);
    EXPECT_EQ(frame->pukedFeeds[0].title, "twice");
    // Both articles are from a.xml, which "once" delivered at its second request.
    EXPECT_EQ(frame->archive.GetCount(), 2);
    EXPECT_TRUE(frame->timerFetchSingle->IsRunning());
    EXPECT_EQ(frame->timerFetchSingle->GetInterval(), 60000);
    // The tray speaks for all feeds and not just for those retried: the failure of this pass comes
    // first, then the two left from the full pass, then the matching articles.
    EXPECT_EQ(frame->trayTooltip, wxT("3 feeds failed: twice (503 Service Unavailable), html ") +
                                      notAFeed + wxT(", moved ") + notAFeed +
                                      wxT("; 2 new of 2 matching articles"));

    // Before its back-off has run out the feed is not asked.
    now += 59;
    // "twice" failed at 1800000030 and is due 60 seconds later, at 1800000090. The clock now shows
    // 1800000089, so the timer fires but the pass finds 0 feeds to ask.
    frame->timerFetchSingle->Start(20, wxTIMER_ONE_SHOT);
    ASSERT_TRUE(WaitForLog(wxT("Retrying the 0 feeds that failed...")));
    // One request in the full pass and one in the first retry; the pass that came too early added
    // none.
    EXPECT_EQ(Count(LogText(), wxT("Updating twice ...")), 2);
    // This reaches 1800000090 exactly, so it also checks that a feed is due at the very second its
    // back-off ends.
    now += 1;
    frame->timerFetchSingle->Start(20, wxTIMER_ONE_SHOT);
    ASSERT_TRUE(WaitForLog(wxT("Retrying the 1 feeds that failed...")));
    // The message covers the retried feed alone. html and moved are still failing, as the tray
    // shows at the end of this test.
    ASSERT_TRUE(WaitForLog(wxT("Update complete with no problems!")));
    EXPECT_EQ(frame->pukedFeeds.GetCount(), 0);
    EXPECT_EQ(frame->archive.GetCount(), 3);
    EXPECT_FALSE(frame->timerFetchSingle->IsRunning());
    // The feed list tells each feed's health, under the pointer too.
    EXPECT_TRUE(frame->FeedHealthText(1).StartsWith(wxT("html: failing since ")));
    EXPECT_TRUE(frame->FeedHealthText(1).EndsWith(
        wxT(": not a feed: mismatched tag at line 1\nNo new items yet")));
    EXPECT_TRUE(frame->FeedHealthText(3).StartsWith(wxT("once: working; last fetched ")));
    EXPECT_TRUE(frame->FeedHealthText(3).Contains(wxT("\nLast new items: ")));
    EXPECT_EQ(frame->FeedHealthText(0), wxT("silly: not fetched yet\nNo new items yet"));
    // SetSelection sends no event in wxWidgets, so the selection event is built and sent by hand
    // to make the frame update its tooltip.
    frame->listBoxFeeds->SetSelection(1);
    wxCommandEvent select(wxEVT_LISTBOX, frame->listBoxFeeds->GetId());
    select.SetEventObject(frame->listBoxFeeds);
    select.SetInt(1);
    frame->listBoxFeeds->GetEventHandler()->ProcessEvent(select);
    EXPECT_EQ(frame->listBoxFeeds->GetToolTipText(), frame->FeedHealthText(1));
    // The documents that are no feeds still fail, and the tray says so.
    EXPECT_EQ(frame->trayTooltip, wxT("2 feeds failed: html ") + notAFeed + wxT(", moved ") +
                                      notAFeed + wxT("; 2 new of 2 matching articles"));
    EXPECT_EQ(frame->trayImage, &frame->iconError);
}

// Nothing listens on the unused port, so the connection is refused at once. The two names share
// one address: the report names both, but the retry list goes by link and keeps one entry, so the
// address is not queued twice.
TEST_F(UpdateCycle, ARefusedFeedListedTwiceIsRecordedOnceUnderItsFirstName) {
    const std::string dead = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/feed";
    Start(dead + "|one\n" + dead + "|two\n");
    ASSERT_TRUE(WaitForLog(wxT("Finished. 2 feeds failed: one (the connection was refused), two "
                               "(the connection was refused). Retry in 30 seconds...")));
    ASSERT_EQ(frame->pukedFeeds.GetCount(), 1);
    EXPECT_EQ(frame->pukedFeeds[0].title, "one");
    EXPECT_EQ(Count(LogText(), wxT("Could not connect.")), 2);
    EXPECT_TRUE(LogHas(wxT("Could not connect. one (") + wxString::FromUTF8(dead) +
                       wxT("): the connection was refused.")));
    EXPECT_EQ(frame->trayTooltip,
              wxT("2 feeds failed: one (the connection was refused), two (the connection was "
                  "refused)"));
    // The failure itself shows the name of the feed that failed last.
    frame->AddToPuked(frame->feeds[1]);
    EXPECT_EQ(frame->trayTooltip, wxT("two puked."));
    EXPECT_EQ(frame->trayImage, &frame->iconError);
    // The link was already in the list, so adding the feed under its second name changed the tray
    // but not the count.
    EXPECT_EQ(frame->pukedFeeds.GetCount(), 1);
}

// While the slow feed holds the pass open, further updates are asked for through Fetch, the button
// and the retry timer's event. None of them may start a second pass, neither at once nor after the
// first has ended.
TEST_F(UpdateCycle, OnlyOnePassRunsAtATimeAndTheTrayShowsItsProgress) {
    Start(http->Url("slow/1500/a.xml") + "|slow\n");
    frame->Fetch();  // a second request, queued behind the first
    // These are filled from inside the pass, because the tray shows something else by the time it
    // has ended. The starting values, nullptr and -1, fail the checks below if the timer's action
    // did not run.
    wxString tooltipDuringPass, tooltipAfterStatus;
    const wxIcon* imageDuringPass = nullptr;
    int busyDuringPass = -1;
    Later during(500, [&] {
        busyDuringPass = frame->busy;
        tooltipDuringPass = frame->trayTooltip;
        imageDuringPass = frame->trayImage;
        frame->Status();  // a page rebuild during the pass leaves the icon alone
        tooltipAfterStatus = frame->trayTooltip;
        ClickButton(frame->buttonUberFetch);
        // The event is sent by hand, so the retry handler runs in the middle of the pass although
        // no retry is due.
        wxTimerEvent retry(*frame->timerFetchSingle);
        frame->GetEventHandler()->ProcessEvent(retry);
    });
    ASSERT_TRUE(WaitForLog(wxT("Update complete with no problems!")));
    ASSERT_TRUE(Settle());  // a second pass would have been queued by now
    // Shows that the action did run inside the pass, without which the tray checks that follow
    // would prove nothing.
    EXPECT_EQ(busyDuringPass, 1);
    EXPECT_EQ(tooltipDuringPass, wxT("updating slow"));
    EXPECT_EQ(imageDuringPass, &frame->iconUpdating);
    EXPECT_EQ(tooltipAfterStatus, wxT("updating slow"));
    EXPECT_EQ(Count(LogText(), wxT("Updating slow ...")), 1);
    EXPECT_EQ(Count(LogText(), wxT("Update complete with no problems!")), 1);
    EXPECT_FALSE(LogHas(wxT("Retrying")));
    // Three requests were counted, yet the log shows one pass.
    EXPECT_EQ(updateRequests, 3);
    EXPECT_EQ(frame->archive.GetCount(), 2);
}

// Removing entry 0 during its download moves b and c down by one, so a pass that only counted
// indexes would skip a feed. The removed feed's articles are still merged, and the article
// disabled meanwhile must not be saved as enabled again.
TEST_F(UpdateCycle, RemovingFeedsAndDisablingArticlesWhileAPassWaitsLosesNothing) {
    WriteUserFile("master.txt", "http://old/1|(old) Quantum old|d|c|enabled\n");
    Start(http->Url("slow/1500/a.xml") + "|a\n" + http->Url("file/b.xml") + "|b\n" +
          http->Url("file/c.xml") + "|c\n");
    Later during(500, [&] {
        frame->feeds.RemoveItem(0);  // the feed being fetched
        frame->archive.Disable("http://old/1");
    });
    ASSERT_TRUE(WaitForLog(wxT("Update complete with no problems!")));
    EXPECT_EQ(Count(LogText(), wxT("Updating b ...")), 1);
    EXPECT_EQ(Count(LogText(), wxT("Updating c ...")), 1);
    // One old article, two from a, one from b and one from c.
    ASSERT_EQ(frame->archive.GetCount(), 5);
    EXPECT_EQ(frame->archive[0].state, "disabled");
    EXPECT_EQ(frame->archive[1].title, "(a) Quantum a1");
    EXPECT_EQ(frame->archive[3].title, "(b) Boring b1");
    EXPECT_EQ(frame->archive[4].title, "(c) Quantum c1");
    EXPECT_NE(ReadFile("User/master.txt").find("http://old/1|(old) Quantum old|d|c|disabled"),
              std::string::npos);
}

TEST_F(UpdateCycle, APassUnderTheArchiveLimitShowsTheKeptAndTheNewMatchesInArchiveOrder) {
    // 99 records at a limit of 100: the pass's two items push out the first.
    std::string master = "http://old/0|(old) Quantum first|d|c|enabled\n";
    for (int i = 1; i < 98; ++i)
        master += "http://old/" + std::to_string(i) + "|(old) Boring|d|c|enabled\n";
    master += "http://old/98|(old) Quantum last|d|c|enabled\n";
    WriteUserFile("master.txt", master);
    // The first line is the filter word and the last one the archive limit of 100.
    WriteUserFile("config.txt", "quantum\nupdated\nyou@example.org\n1\n1\n1\n1\n100\n");
    Start(http->Url("file/a.xml") + "|a\n");
    ASSERT_TRUE(WaitForLog(wxT("Update complete with no problems!")));
    ASSERT_EQ(frame->archive.GetCount(), 100);
    std::vector<wxString> rows;
    // Each article shown has a link of the form "disable:" plus its address. Cutting off those
    // eight characters gives the addresses in page order.
    for (const wxString& href : PageLinks(frame->articleWindow->pageView))
        if (href.StartsWith(wxT("disable:"))) rows.push_back(href.Mid(8));
    // One kept match and two new ones. The 97 "Boring" records do not pass the filter.
    EXPECT_EQ(rows, (std::vector<wxString>{"http://old/98", "https://example.org/a1",
                                           "https://example.org/a2"}));
    EXPECT_TRUE(PageText(frame->articleWindow->pageView)
                    .StartsWith(wxT("3 Filtered Articles (100 Archived)")));
}

// With no feeds nothing can fail, so the pass must still reach its closing message and set the
// tray, and not stay busy.
TEST_F(UpdateCycle, AnEmptyFeedListCompletesWithoutProblems) {
    Start("");
    ASSERT_TRUE(WaitForLog(wxT("Update complete with no problems!")));
    EXPECT_EQ(frame->trayTooltip, wxT("no matching articles"));
    EXPECT_EQ(frame->trayImage, &frame->iconNone);
}

// Each bad feed is stopped in another way: laughs by the parser, endless by the size limit and
// trickle by the time limit, while xxe is accepted with its entity left empty. The plain feed
// comes last to show that the pass gets past all of them.
TEST_F(UpdateCycle, HostileFeedsAreRefusedOrDefusedAndTheProgramGoesOn) {
    Start(https->Url("file/laughs.xml") + "|laughs\n" + http->Url("file/xxe.xml") + "|xxe\n" +
          http->Url("endless") + "|endless\n" + http->Url("trickle/300") + "|trickle\n" +
          http->Url("file/c.xml") + "|c\n");
    // 1 << 20 is 1048576 bytes, the "1 MiB" of the messages below. The limit is set after Start
    // but before the event loop runs, so the first pass already uses it.
    frame->downloadOptions.maxBytes = 1 << 20;
    // These are real seconds: the test's clock stands still here, so the limit cannot be measured
    // by it.
    frame->downloadOptions.totalSeconds = 2;
    // The search text ends before the parser's own reason, so the test does not depend on its
    // wording.
    ASSERT_TRUE(WaitForLog(wxT("Finished. 3 feeds failed: laughs (not a feed: ")));
    EXPECT_TRUE(LogHas(wxT("endless (the document is larger than 1 MiB), trickle (the download "
                           "took longer than 2 s). Retry in 30 seconds...")));
    EXPECT_TRUE(LogHas(wxT("Invalid XML file at ") + https->Url("file/laughs.xml")));
    EXPECT_TRUE(LogHas(wxT("Stopped downloading ") + http->Url("endless") +
                       wxT(": it is larger than 1 MiB.")));
    // A feed that never finishes is a connection failure, retried later.
    EXPECT_TRUE(LogHas(wxT("Could not connect. trickle (") + http->Url("trickle/300") +
                       wxT("): the download took longer than 2 s.")));
    // Only trickle is queued for a retry. laughs and endless count as failed, but their documents
    // were refused for what they are.
    ASSERT_EQ(frame->pukedFeeds.GetCount(), 1);
    EXPECT_EQ(frame->pukedFeeds[0].title, "trickle");
    ASSERT_EQ(frame->archive.GetCount(), 2);
    // The title is the feed's prefix with nothing after it: the entity gave no text, and the item
    // was stored all the same.
    EXPECT_EQ(frame->archive[0].title, "(xxe) ");
    EXPECT_EQ(ReadFile("User/master.txt").find("TOP-SECRET"), std::string::npos);
    EXPECT_EQ(frame->archive[1].title, "(c) Quantum c1");
    // The library's own messages were silenced only for the parse.
    EXPECT_TRUE(wxLog::IsEnabled());
}

// p0 is archived with blanks before its link, and the feed now delivers the same link with other
// white space around it. The two must be seen as one article, so only p1 is added.
TEST_F(UpdateCycle, PrettyPrintedLinksAreStoredTrimmedAndTheirMoreLinkOpens) {
    // p0 was archived by an earlier version: its line break a blank, the tabs kept.
    WriteUserFile("master.txt",
                  " \t\thttps://example.org/p0|(pretty) Quantum old|(no description)|"
                  "(no dc:creator)|enabled\n");
    Start(http->Url("file/pretty.xml") + "|pretty\n");
    std::vector<wxString> opened;
    // Replaces the function that opens a link, so that the click below only records its target.
    frame->articleWindow->openTarget = [&](const wxString& target) { opened.push_back(target); };
    ASSERT_TRUE(WaitForLog(wxT("Update complete with no problems!")));
    // Stored trimmed; the old line stays as it is and is not added again.
    EXPECT_EQ(ReadFile("User/master.txt"),
              " \t\thttps://example.org/p0|(pretty) Quantum old|(no description)|"
              "(no dc:creator)|enabled\n"
              "https://example.org/p1|(pretty) Quantum pretty|(no description)|"
              "(no dc:creator)|enabled\n");
    // The link is looked up by its trimmed address, so this fails if the page still carries the
    // feed's line breaks or tabs.
    ASSERT_TRUE(ClickLink(frame->articleWindow->pageView, wxT("https://example.org/p1")));
    EXPECT_EQ(opened, (std::vector<wxString>{"https://example.org/p1"}));
    EXPECT_FALSE(LogHas(wxT("Not opening")));
}

TEST_F(UpdateCycle, AFeedNameInLatin1KeepsItsLettersInTheArchive) {
    // The feed list edited in an 8-bit editor: "Über" as the single byte 0xDC.
    Start(http->Url("file/c.xml") + "|\xDC" "ber\n");
    ASSERT_TRUE(WaitForLog(wxT("Update complete with no problems!")));
    const std::string archive = ReadFile("User/master.txt");
    // The single byte 0xDC has become C3 9C, the same letter in UTF-8. The literal is split
    // because a hex escape takes in all hex digits that follow, and the "be" of "ber" would count
    // as such.
    EXPECT_EQ(archive, "https://example.org/c1|(\xC3\x9C" "ber) Quantum c1|(no description)|"
                       "(no dc:creator)|enabled\n");
    EXPECT_EQ(archive.find("\xEF\xBF\xBD"), std::string::npos);  // U+FFFD
    EXPECT_EQ(frame->listBoxFeeds->GetString(0), wxString::FromUTF8("\xC3\x9C" "ber"));
}

// The first feed does not answer, so the click arrives while its download is still open. The quit
// has to break off that download, skip the next feed, save and close the windows.
TEST_F(UpdateCycle, QuitDuringAPassStopsItSavesAndEndsTheProgram) {
    WriteUserFile("master.txt", "http://old/1|(old) Quantum old|d|c|enabled\n");
    Start(http->Url("silent") + "|hang\n" + http->Url("file/a.xml") + "|after\n");
    std::chrono::steady_clock::time_point clicked;
    Later quit(500, [&] {
        // This changes the archive in memory, so the saved file tells whether the quit wrote it
        // out.
        frame->archive.Disable("http://old/1");  // as the page would, before quitting
        clicked = std::chrono::steady_clock::now();
        ClickButton(frame->buttonQuit);
    });
    // The program counts as ended when no top-level window is left; until then events must be
    // pumped so that the quit can finish.
    ASSERT_TRUE(PumpUntil([&] { return wxTopLevelWindows.IsEmpty(); }, 20000));
    // The frame no longer exists, and clearing the pointer keeps later code from using it.
    frame = nullptr;  // destroyed by its own Quit
    // The silent server would hold the download for ten seconds: the quit
    // stops it instead of waiting.
    EXPECT_LT(std::chrono::steady_clock::now() - clicked, std::chrono::seconds(8));
    EXPECT_TRUE(FileExists("User/config.txt"));
    // Saved at quit, and the feed after the one interrupted was not fetched.
    EXPECT_EQ(ReadFile("User/master.txt"), "http://old/1|(old) Quantum old|d|c|disabled\n");
}

TEST_F(UpdateCycle, AFeedReadFromAFifoLeavesTheWindowsAnswering) {
    const std::string fifo = workDir + "/slow.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string feed = Feed(Item("https://example.org/f1", "Quantum fifo"));
    // The first 40 characters end just before the ">" of the rss tag: 22 for the XML declaration
    // with its line break and 18 of the tag. The reader therefore has to wait for the second part
    // to get a usable document.
    SlowFifoWriter writer(fifo, feed.substr(0, 40), feed.substr(40));
    // The pass runs inside an event handler; a timer's events come through
    // only while that handler lets the event loop run. The writer holds the
    // feed's second half back until they do.
    wxTimer poke;
    // Both conditions are needed: the pass must be running and the first part written. Only then
    // does a tick prove that events are handled while the read is waiting.
    poke.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (frame->busy && writer.HalfWritten()) writer.Go();
    });
    poke.Start(20);
    Start("file://" + fifo + "|fifo\n");
    // Three times the usual limit, so that a writer that gives up waiting can be reported by the
    // TimedOut check below and not just as a missing log line.
    ASSERT_TRUE(WaitForLog(wxT("Update complete with no problems!"), 90000));
    poke.Stop();
    EXPECT_FALSE(writer.TimedOut()) << "the windows were held while the FIFO was read";
    ASSERT_EQ(frame->archive.GetCount(), 1);
    EXPECT_EQ(frame->archive[0].title, "(fifo) Quantum fifo");
}

// Three addresses fail for different reasons and the readable file comes last, so the test also
// shows that a local failure does not end the pass.
TEST_F(UpdateCycle, LocalFilesThatCannotBeReadSayWhy) {
    const std::string folder = workDir + "/folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    WriteFile(workDir + "/c.xml", ReadFile(root + "/c.xml"));
    Start("file://" + folder + "/missing.xml|missing\nfile://" + folder +
          "|folder\nfile:///dev/zero|zero\nfile://" + workDir + "/c.xml|c\n");
    // Waits for the start of the message only; the full text is compared next, so a wrong reason
    // is reported there without waiting for a timeout.
    ASSERT_TRUE(WaitForLog(wxT("Finished. 3 feeds failed: ")));
    EXPECT_TRUE(LogHas(wxT("3 feeds failed: missing (the file could not be read: there is no "
                           "such file), folder (the file could not be read: it is a folder, not "
                           "a file), zero (the document is larger than 32 MiB). Retry in 30 "
                           "seconds...")));
    EXPECT_TRUE(LogHas(wxT("Could not read missing (file://") + wxString(folder) +
                       wxT("/missing.xml): there is no such file.")));
    EXPECT_TRUE(LogHas(wxT("Could not read folder (file://") + wxString(folder) +
                       wxT("): it is a folder, not a file.")));
    // /dev/zero has no end, so only the size limit can stop this read. The download options are
    // left alone here, so 32 MiB is the frame's own limit.
    EXPECT_TRUE(LogHas(wxT("Stopped downloading file:///dev/zero: it is larger than 32 MiB.")));
    ASSERT_EQ(frame->archive.GetCount(), 1);
    EXPECT_EQ(frame->archive[0].title, "(c) Quantum c1");
}

}  // namespace
