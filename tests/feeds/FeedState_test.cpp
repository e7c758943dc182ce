// The feed state file "User/feedstate.txt": written and read back, damaged
// lines ignored, and what a moved or removed feed does to it.
#include <string>

#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "FeedServer.h"
#include "FeedState.h"

namespace {

using namespace std::string_literals;  // a line below holds a NUL byte

// Eleven columns, thus ten tabs in a full line. The tests compare whole files with this text, so
// any change to the header has to be made here too.
const std::string kHeader =
    "# Quillane feed state: address, ETag, Last-Modified, not before, last success, last "
    "items, failing since, failed at (Unix times), failures, gone, reason; tab-separated\n";
// The health fields of a feed that has none yet.
const std::string kNoHealth = "\t\t\t\t\t\t\t";

// Addresses are added in the order a, b, c but written sorted by their bytes: "http:" comes before
// "https" because the colon sorts before the s. An unset time is written as an empty field, not as
// 0.
TEST(FeedState, WhatIsSavedIsReadBack) {
    const std::string dir = MakeTempDir();
    const std::string path = dir + "/feedstate.txt";
    FeedStates states;
    states.SetValidators("https://a.example/feed", {"\"v1|x\"", "Wed, 01 May 2024 10:00:00 GMT"});
    states.SetValidators("http://b.example/rss?x=1", {"W/\"weak\"", ""});
    states.SetNotBefore("http://b.example/rss?x=1", 1900000000);
    states.SetNotBefore("http://c.example/\xE2\x98\xBA", 1800000000);
    ASSERT_TRUE(states.Save(path));
    // Saving clears the changed mark, and a freshly loaded state starts without one.
    EXPECT_FALSE(states.Changed());
    EXPECT_EQ(ReadAll(path),
              kHeader +
                  "http://b.example/rss?x=1\tW/\"weak\"\t\t1900000000" + kNoHealth + "\n" +
                  "http://c.example/\xE2\x98\xBA\t\t\t1800000000" + kNoHealth + "\n" +
                  "https://a.example/feed\t\"v1|x\"\tWed, 01 May 2024 10:00:00 GMT\t" + kNoHealth +
                  "\n");

    const FeedStates read = FeedStates::Load(path);
    EXPECT_EQ(read.size(), 3u);
    EXPECT_FALSE(read.Changed());
    EXPECT_EQ(read.ValidatorsOf("https://a.example/feed"),
              (FeedValidators{"\"v1|x\"", "Wed, 01 May 2024 10:00:00 GMT"}));
    EXPECT_EQ(read.ValidatorsOf("http://b.example/rss?x=1"), (FeedValidators{"W/\"weak\"", ""}));
    EXPECT_EQ(read.NotBefore("http://b.example/rss?x=1"), 1900000000);
    EXPECT_EQ(read.NotBefore("http://c.example/\xE2\x98\xBA"), 1800000000);
    // Writing out what was read gives the same bytes, so loading and saving alone never alters
    // this file.
    EXPECT_EQ(read.Serialise(), ReadAll(path));
    RemoveTree(dir);
}

TEST(FeedState, DamagedAndUnknownLinesAreIgnored) {
    // Two addresses survive. A line needs the right number of fields, so three or five are
    // refused, and it needs an address, a numeric time, no NUL byte and valid UTF-8: C3 must be
    // followed by a continuation byte, which 28 is not. A line with nothing but an address adds no
    // entry. For a repeated address the first line wins. A carriage return before the line break
    // is tolerated, and the last line counts without a line break.
    const std::string bytes =
        "# a comment\n"
        "http://ok.example/1\t\"e\"\t\t\r\n"
        "no tabs at all\n"
        "http://three.example\tx\ty\n"
        "http://five.example\ta\tb\t1\textra\n"
        "\t\"no address\"\t\t\n"
        "http://letters.example\t\t\tsoon\n"
        "http://nul.example\t\"a\0b\"\t\t\n"
        "http://broken.example\t\"\xC3\x28\"\t\t\n"
        "http://empty.example\t\t\t\n"
        "http://ok.example/1\t\"second\"\t\t\n"
        "http://ok.example/2\t\tMon, 06 May 2024 00:00:00 GMT\t42"s;
    const FeedStates states = FeedStates::Parse(bytes);
    EXPECT_EQ(states.size(), 2u);
    EXPECT_EQ(states.ValidatorsOf("http://ok.example/1"), (FeedValidators{"\"e\"", ""}));
    EXPECT_EQ(states.ValidatorsOf("http://ok.example/2").lastModified,
              "Mon, 06 May 2024 00:00:00 GMT");
    EXPECT_EQ(states.NotBefore("http://ok.example/2"), 42);
    EXPECT_TRUE(states.ValidatorsOf("http://nul.example").empty());
    EXPECT_TRUE(states.ValidatorsOf("http://broken.example").empty());
}

// Neither case is reported as an error: the caller simply gets a state that knows no feeds.
TEST(FeedState, AMissingOrUnreadableFileIsAnEmptyState) {
    const std::string dir = MakeTempDir();
    EXPECT_EQ(FeedStates::Load(dir + "/missing.txt").size(), 0u);
    EXPECT_EQ(FeedStates::Load(dir).size(), 0u);  // a folder in its place
    RemoveTree(dir);
}

TEST(FeedState, MovingAndForgettingFeeds) {
    FeedStates states;
    states.SetValidators("http://old.example/f", {"\"1\"", ""});
    states.SetNotBefore("http://gone.example/f", 5);
    // Clearing the mark before a step lets the next check of Changed() see the effect of that step
    // alone.
    states.MarkSaved();

    states.Move("http://old.example/f", "https://new.example/f");
    EXPECT_TRUE(states.Changed());
    EXPECT_TRUE(states.ValidatorsOf("http://old.example/f").empty());
    EXPECT_EQ(states.ValidatorsOf("https://new.example/f").etag, "\"1\"");

    states.MarkSaved();
    // KeepOnly removes what is not listed but adds nothing: the unknown address gets no entry, so
    // one feed remains.
    states.KeepOnly({"https://new.example/f", "http://unknown.example/"});
    EXPECT_TRUE(states.Changed());
    EXPECT_EQ(states.size(), 1u);
    // 0 stands for no waiting time, which is also the answer for an address without an entry.
    EXPECT_EQ(states.NotBefore("http://gone.example/f"), 0);

    states.MarkSaved();
    // Setting the values already held does not count as a change. Clearing them does, and since
    // this feed has no waiting time or health either, its entry goes away altogether.
    states.SetValidators("https://new.example/f", {"\"1\"", ""});
    EXPECT_FALSE(states.Changed());  // nothing new to save
    states.SetValidators("https://new.example/f", {});
    EXPECT_TRUE(states.Changed());
    EXPECT_EQ(states.size(), 0u);  // nothing left to know about it
}

// A tab would add a field and a line break would start a new line, so such values are dropped
// before they are stored. With both validators of the second feed refused, it has nothing to
// remember and gets no entry.
TEST(FeedState, ValuesThatCouldBreakTheFileAreNotKept) {
    FeedStates states;
    states.SetValidators("http://a.example/\tx", {"\"e\"", ""});
    states.SetValidators("http://b.example/", {"\"e\nInjected: 1\"", "Mon\t"});
    EXPECT_EQ(states.size(), 0u);
    EXPECT_EQ(states.Serialise(), kHeader);
}

TEST(FeedHealth, IsSavedAndReadBackAndOldLinesStillLoad) {
    FeedStates states;
    // The last argument decides whether the time of the last items moves along: after these two
    // calls the last success is 2000, but the last items are still from 1000.
    states.Succeeded("http://ok.example/", 1000, true);
    states.Succeeded("http://ok.example/", 2000, false);
    // The first failure sets the start of the streak. The second leaves that at 3000, moves the
    // last failure to 3100, raises the count to 2 and replaces the reason.
    states.Failed("http://bad.example/", 3000, "404 Not Found\tand\na tab", false);
    states.Failed("http://bad.example/", 3100, "the connection was refused", false);
    states.Failed("http://gone.example/", 4000, "410 Gone", true);
    const std::string text = states.Serialise();
    EXPECT_NE(text.find("http://ok.example/\t\t\t\t2000\t1000\t\t\t\t\t\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("http://bad.example/\t\t\t\t\t\t3000\t3100\t2\t\tthe connection was "
                        "refused\n"),
              std::string::npos)
        << text;
    const FeedStates read = FeedStates::Parse(text);
    const FeedHealth bad = read.HealthOf("http://bad.example/");
    EXPECT_EQ(bad.failingSince, 3000);
    EXPECT_EQ(bad.failedAt, 3100);
    EXPECT_EQ(bad.failures, 2);
    EXPECT_EQ(bad.reason, "the connection was refused");
    EXPECT_TRUE(bad.Failing());
    EXPECT_TRUE(read.HealthOf("http://gone.example/").gone);
    EXPECT_EQ(read.HealthOf("http://ok.example/").lastItems, 1000);
    EXPECT_FALSE(read.HealthOf("http://ok.example/").Failing());

    // A file of the four fields earlier versions wrote.
    const FeedStates old = FeedStates::Parse("# old\nhttp://a/\t\"e\"\t\t1900000000\n");
    EXPECT_EQ(old.ValidatorsOf("http://a/").etag, "\"e\"");
    EXPECT_EQ(old.NotBefore("http://a/"), 1900000000);
    // A line of four fields is complete without the health columns, which then have their default
    // values.
    EXPECT_EQ(old.HealthOf("http://a/"), FeedHealth());

    // A success clears the failure and the gone mark.
    FeedStates again = read;
    again.Succeeded("http://gone.example/", 5000, false);
    EXPECT_FALSE(again.HealthOf("http://gone.example/").Failing());
    EXPECT_EQ(again.HealthOf("http://gone.example/").reason, "");
}

struct RetryCase {
    const char* what;
    int failures;
    int64_t failingFor;  // seconds from the first failure to the last
    bool gone;
    int64_t notBefore;   // relative to the last failure; 0 for none
    int64_t retryIn;     // after the last failure; -1: left to the regular passes
};

TEST(FeedHealth, RetriesBackOffAndStopAfterADay) {
    // The delay is 30 seconds doubled for each failure after the first, at most three hours: the
    // fifth gives 30 * 16 = 480, and the twelfth would give 61440 but is cut to 10800. The later
    // of this and the server's wait applies. A streak of exactly one day already ends the retries,
    // whatever the count.
    const RetryCase cases[] = {
        {"the first retry comes after 30 seconds", 1, 0, false, 0, 30},
        {"then after a minute", 2, 30, false, 0, 60},
        {"then two minutes", 3, 90, false, 0, 120},
        {"then four", 4, 210, false, 0, 240},
        {"never later than the regular pass", 12, 20000, false, 0, 3 * 3600},
        {"a server's wait counts when it is longer", 1, 0, false, 3600, 3600},
        {"the back-off counts when it is longer", 5, 500, false, 60, 480},
        {"after a day of failures only the regular passes ask", 20, 24 * 3600, false, 0, -1},
        {"a gone feed is not retried", 1, 0, true, 0, -1},
    };
    const int64_t last = 1800000000;
    for (const RetryCase& c : cases) {
        SCOPED_TRACE(c.what);
        FeedHealth h;
        h.failures = c.failures;
        h.failedAt = last;
        h.failingSince = last - c.failingFor;
        h.gone = c.gone;
        // The table holds offsets, while NextRetry takes and returns absolute times. 0 is kept
        // apart in both directions: as an argument it means no wait from the server, as a result
        // no retry.
        const int64_t when = NextRetry(h, c.notBefore ? last + c.notBefore : 0);
        EXPECT_EQ(when, c.retryIn < 0 ? 0 : last + c.retryIn);
    }
}

TEST(FeedHealth, AClockSetBackDoesNotLengthenAWait) {
    FeedStates states;
    states.Failed("http://a/", 1800000000, "503 Service Unavailable", false);
    states.SetNotBefore("http://a/", 1800000000 + 3600);
    // The clock goes back a year: the wait still ends an hour from now.
    const int64_t now = 1800000000 - 365 * 86400;
    // The recorded failure now lies in the future. It is brought back to now, and the wait keeps
    // its distance of 3600 seconds from it. The back-off alone would end after 30 seconds, so the
    // server's wait still decides the retry.
    states.Rebase(now);
    EXPECT_EQ(states.NotBefore("http://a/"), now + 3600);
    EXPECT_EQ(states.HealthOf("http://a/").failedAt, now);
    EXPECT_EQ(NextRetry(states.HealthOf("http://a/"), states.NotBefore("http://a/")), now + 3600);
    // A wait for years, as earlier versions kept it, ends within a day.
    FeedStates old = FeedStates::Parse("http://b/\t\t\t900000000000000000\n");
    // This feed has no failure to measure the wait from, so the wait is only cut to the longest
    // one allowed, counted from now.
    old.Rebase(now);
    EXPECT_EQ(old.NotBefore("http://b/"), now + kMaxRetryAfterSeconds);
    // A clock that runs on changes nothing.
    FeedStates same = states;
    // Ten seconds later the end of the wait stays where it was; calling Rebase again does not push
    // it further away.
    same.Rebase(now + 10);
    EXPECT_EQ(same.NotBefore("http://a/"), now + 3600);
}

}  // namespace
