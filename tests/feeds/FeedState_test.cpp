// The feed state file "User/feedstate.txt": written and read back, damaged
// lines ignored, and what a moved or removed feed does to it.
#include <string>

#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "FeedServer.h"
#include "FeedState.h"

namespace {

using namespace std::string_literals;  // a line below holds a NUL byte

const std::string kHeader =
    "# Quillane feed state: address, ETag, Last-Modified, not before (Unix time); "
    "tab-separated\n";

TEST(FeedState, WhatIsSavedIsReadBack) {
    const std::string dir = MakeTempDir();
    const std::string path = dir + "/feedstate.txt";
    FeedStates states;
    states.SetValidators("https://a.example/feed", {"\"v1|x\"", "Wed, 01 May 2024 10:00:00 GMT"});
    states.SetValidators("http://b.example/rss?x=1", {"W/\"weak\"", ""});
    states.SetNotBefore("http://b.example/rss?x=1", 1900000000);
    states.SetNotBefore("http://c.example/\xE2\x98\xBA", 1800000000);
    ASSERT_TRUE(states.Save(path));
    EXPECT_FALSE(states.Changed());
    EXPECT_EQ(ReadAll(path),
              kHeader +
                  "http://b.example/rss?x=1\tW/\"weak\"\t\t1900000000\n"
                  "http://c.example/\xE2\x98\xBA\t\t\t1800000000\n"
                  "https://a.example/feed\t\"v1|x\"\tWed, 01 May 2024 10:00:00 GMT\t\n");

    const FeedStates read = FeedStates::Load(path);
    EXPECT_EQ(read.size(), 3u);
    EXPECT_FALSE(read.Changed());
    EXPECT_EQ(read.ValidatorsOf("https://a.example/feed"),
              (FeedValidators{"\"v1|x\"", "Wed, 01 May 2024 10:00:00 GMT"}));
    EXPECT_EQ(read.ValidatorsOf("http://b.example/rss?x=1"), (FeedValidators{"W/\"weak\"", ""}));
    EXPECT_EQ(read.NotBefore("http://b.example/rss?x=1"), 1900000000);
    EXPECT_EQ(read.NotBefore("http://c.example/\xE2\x98\xBA"), 1800000000);
    EXPECT_EQ(read.Serialise(), ReadAll(path));
    RemoveTree(dir);
}

TEST(FeedState, DamagedAndUnknownLinesAreIgnored) {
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
    states.MarkSaved();

    states.Move("http://old.example/f", "https://new.example/f");
    EXPECT_TRUE(states.Changed());
    EXPECT_TRUE(states.ValidatorsOf("http://old.example/f").empty());
    EXPECT_EQ(states.ValidatorsOf("https://new.example/f").etag, "\"1\"");

    states.MarkSaved();
    states.KeepOnly({"https://new.example/f", "http://unknown.example/"});
    EXPECT_TRUE(states.Changed());
    EXPECT_EQ(states.size(), 1u);
    EXPECT_EQ(states.NotBefore("http://gone.example/f"), 0);

    states.MarkSaved();
    states.SetValidators("https://new.example/f", {"\"1\"", ""});
    EXPECT_FALSE(states.Changed());  // nothing new to save
    states.SetValidators("https://new.example/f", {});
    EXPECT_TRUE(states.Changed());
    EXPECT_EQ(states.size(), 0u);  // nothing left to know about it
}

TEST(FeedState, ValuesThatCouldBreakTheFileAreNotKept) {
    FeedStates states;
    states.SetValidators("http://a.example/\tx", {"\"e\"", ""});
    states.SetValidators("http://b.example/", {"\"e\nInjected: 1\"", "Mon\t"});
    EXPECT_EQ(states.size(), 0u);
    EXPECT_EQ(states.Serialise(), kHeader);
}

}  // namespace
