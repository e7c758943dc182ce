// What is new since the page was last looked at: the boundary as looks move
// it, trims shift it and its file keeps it (damaged files included), and the
// time of the last look as the page writes it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "NewSince.h"
#include "TempDir.h"

namespace {

ArticleList Archive(int records) {
    ArticleList list;
    for (int i = 0; i < records; ++i)
        list.Append("http://a/" + std::to_string(i), "t", "d", "c", "enabled");
    return list;
}

using NewSinceFile = TempDirTest;

// With no file the boundary is the record count, 3, and the time of the last look is the time
// passed to Load. Save writes that time on one line and the link of the record just before the
// boundary, position 2, on the next.
TEST_F(NewSinceFile, WithoutAFileEverythingIsOldAsOfNowAndTheFirstSaveWritesIt) {
    const ArticleList archive = Archive(3);
    NewSince news;
    news.Load(Path("lastlook.txt"), archive, 1700000000);
    EXPECT_EQ(news.Boundary(), 3);
    EXPECT_EQ(news.LastLook(), 1700000000);
    ASSERT_TRUE(news.Save(Path("lastlook.txt"), archive));
    EXPECT_EQ(Read(Path("lastlook.txt")), "1700000000\nhttp://a/2\n");
}

TEST_F(NewSinceFile, ALookMovesTheBoundaryToWhatThePageShowedAndARestartKeepsIt) {
    ArticleList archive = Archive(2);
    NewSince news;
    news.Load(Path("lastlook.txt"), archive, 100);
    archive.Append("http://a/2", "t", "d", "c", "enabled");
    archive.Append("http://a/3", "t", "d", "c", "enabled");
    // The argument is how many records the page covers, counted from the oldest, so 3 stands for
    // positions 0 to 2.
    news.PageBuilt(3);  // the page shows a/2, a/3 is still on its way
    news.PageSeen();
    archive.Append("http://a/4", "t", "d", "c", "enabled");
    news.PageBuilt(5);  // built again, but not drawn since
    EXPECT_EQ(news.Boundary(), 2) << "the rows stay new while the page is open";
    // PageSeen fixed the count at 3, so the later build for 5 records must not count as looked at.
    // Leaving the page moves the boundary to 3, not 5, and a/3 and a/4 stay new.
    EXPECT_TRUE(news.PageLeft(200));
    EXPECT_EQ(news.Boundary(), 3);
    EXPECT_EQ(news.LastLook(), 200);
    ASSERT_TRUE(news.Save(Path("lastlook.txt"), archive));
    EXPECT_EQ(Read(Path("lastlook.txt")), "200\nhttp://a/2\n");

    NewSince restarted;
    restarted.Load(Path("lastlook.txt"), archive, 300);
    EXPECT_EQ(restarted.Boundary(), 3);
    EXPECT_EQ(restarted.LastLook(), 200);
}

TEST_F(NewSinceFile, APagePutAwayUnseenMovesNothingAndSavingTwiceWritesOnce) {
    const ArticleList archive = Archive(4);
    Write(Path("lastlook.txt"), "50\nhttp://a/1\n");
    NewSince news;
    news.Load(Path("lastlook.txt"), archive, 100);
    ASSERT_EQ(news.Boundary(), 2);
    news.PageBuilt(4);
    // Without a PageSeen since the build, PageLeft returns false and keeps both boundary and time,
    // although the page covered all four records.
    EXPECT_FALSE(news.PageLeft(150));
    EXPECT_EQ(news.Boundary(), 2);
    EXPECT_EQ(news.LastLook(), 50);
    // Unchanged since it was read: not written at all (a folder in its way
    // would make a write fail).
    std::filesystem::remove(Path("lastlook.txt"));
    std::filesystem::create_directory(Path("lastlook.txt"));
    EXPECT_TRUE(news.Save(Path("lastlook.txt"), archive));
    news.PageSeen();
    // Now the boundary moves to 4 and the time to 160, so Save has something to write and fails on
    // the folder. This shows that the success before came from skipping the write.
    news.PageLeft(160);
    EXPECT_FALSE(news.Save(Path("lastlook.txt"), archive));
}

TEST_F(NewSinceFile, TrimsShiftTheBoundaryAndALastOldRecordTrimmedAwayMakesAllNew) {
    ArticleList archive = Archive(10);
    Write(Path("lastlook.txt"), "50\nhttp://a/5\n");
    NewSince news;
    news.Load(Path("lastlook.txt"), archive, 100);
    ASSERT_EQ(news.Boundary(), 6);
    news.PageBuilt(10);
    news.PageSeen();
    // TrimOldArticles takes the number of records to keep, while Trimmed is told how many went:
    // ten cut to seven is 3, and the boundary goes from 6 to 3.
    archive.TrimOldArticles(7);
    news.Trimmed(3);
    EXPECT_EQ(news.Boundary(), 3);
    archive.TrimOldArticles(2);
    // Five more records go but only three old ones were left, so the boundary stops at 0 instead
    // of becoming -2.
    news.Trimmed(5);
    EXPECT_EQ(news.Boundary(), 0);
    ASSERT_TRUE(news.Save(Path("lastlook.txt"), archive));
    EXPECT_EQ(Read(Path("lastlook.txt")), "50\n\n") << "no record left was seen";
    // The page seen showed all ten, of which the two left.
    EXPECT_TRUE(news.PageLeft(200));
    // The count of the seen page shifts with the trims as well: 10 - 3 - 5 leaves 2.
    EXPECT_EQ(news.Boundary(), 2);
}

struct FileCase {
    const char* name;
    const char* bytes;  // nullptr: no file
    int boundary;
    int64_t lastLook;
};

class NewSinceFiles : public TempDirTest, public testing::WithParamInterface<FileCase> {};

TEST_P(NewSinceFiles, GiveTheirBoundaryOrEverythingOld) {
    const FileCase& c = GetParam();
    // Seven records in all, so a boundary of 7 together with the time 999 is the fallback to
    // everything old.
    ArticleList archive = Archive(5);
    archive.Append("http://a/1", "the same link again", "d", "c", "enabled");  // position 5
    archive.Append("http://a/6", "t", "d", "c", "enabled");
    if (c.bytes) Write(Path("lastlook.txt"), c.bytes);
    NewSince news;
    news.Load(Path("lastlook.txt"), archive, 999);
    EXPECT_EQ(news.Boundary(), c.boundary);
    EXPECT_EQ(news.LastLook(), c.lastLook);
}

// A file counts only with exactly two lines, both ended, a time made of digits and a link the
// archive still holds. An empty link is valid and gives boundary 0. A link listed twice counts at
// its last position, 5, hence 6. The time of nineteen digits would still fit into an int64_t, yet
// it is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, NewSinceFiles,
    testing::Values(
        FileCase{"missing", nullptr, 7, 999}, FileCase{"empty", "", 7, 999},
        FileCase{"written", "123\nhttp://a/3\n", 4, 123},
        FileCase{"the_archive_was_empty", "123\n\n", 0, 123},
        FileCase{"the_last_of_a_link_listed_twice", "123\nhttp://a/1\n", 6, 123},
        FileCase{"an_article_the_archive_lost", "123\nhttp://gone/1\n", 7, 999},
        FileCase{"no_line_end", "123\nhttp://a/3", 7, 999},
        FileCase{"one_line", "123\n", 7, 999},
        FileCase{"three_lines", "123\nhttp://a/3\nmore\n", 7, 999},
        FileCase{"a_time_that_is_no_number", "12x\nhttp://a/3\n", 7, 999},
        FileCase{"a_negative_time", "-5\nhttp://a/3\n", 7, 999},
        FileCase{"no_time", "\nhttp://a/3\n", 7, 999},
        FileCase{"a_time_too_long", "1234567890123456789\nhttp://a/3\n", 7, 999},
        FileCase{"binary", "\x01\x02\xff\n\x00\n", 7, 999}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST_F(NewSinceFile, AFolderInThePlaceOfTheFileIsEverythingOld) {
    std::filesystem::create_directory(Path("lastlook.txt"));
    NewSince news;
    news.Load(Path("lastlook.txt"), Archive(3), 5);
    EXPECT_EQ(news.Boundary(), 3);
}

// The time texts in a zone given here, so the table holds wherever it runs.
class LookTime : public testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        if (tz) saved = tz;
        // Kept apart from the text because an unset TZ and an empty one are different states to
        // restore.
        hadZone = tz != nullptr;
    }
    void TearDown() override {
        if (hadZone) setenv("TZ", saved.c_str(), 1);
        else unsetenv("TZ");
        // The C library takes up a changed TZ reliably only after tzset, so restoring the variable
        // alone is not enough.
        tzset();
    }
    static void Zone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
    std::string saved;
    bool hadZone = false;
};

// Tuesday 12 March 2024, 10:00 UTC.
constexpr int64_t kNow = 1710237600;
constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;

TEST_F(LookTime, IsAWeekdayWithinTheSixDaysBeforeTodayElseADate) {
    Zone("UTC0");
    struct Case {
        int64_t when;
        const char* text;
    };
    // Six days and ten hours before Tuesday 10:00 is Wednesday 00:00, the earliest time that still
    // gets a weekday; a minute earlier becomes 5 Mar. A weekday any further back could be mistaken
    // for today's. The year appears once it differs from the current one, 72 days back, and for
    // times in the future.
    const Case cases[] = {
        {kNow - kHour - 48 * kMinute, "Tue 08:12"},
        {kNow, "Tue 10:00"},
        {kNow - 10 * kHour - kMinute, "Mon 23:59"},
        {kNow - 6 * kDay - 10 * kHour, "Wed 00:00"},
        {kNow - 6 * kDay - 10 * kHour - kMinute, "5 Mar 23:59"},
        {kNow - 7 * kDay, "5 Mar 10:00"},
        {kNow - 71 * kDay, "1 Jan 10:00"},
        {kNow - 72 * kDay, "31 Dec 2023 10:00"},
        {kNow + kMinute, "12 Mar 2024 10:01"},  // a clock set back since
    };
    for (const Case& c : cases) EXPECT_EQ(LookTimeText(c.when, kNow), c.text) << c.when;
}

TEST_F(LookTime, IsLocalTime) {
    // In a POSIX zone text the sign counts westward, so -2 means two hours ahead of UTC.
    Zone("XST-2");  // two hours east of UTC: 12:00 there
    EXPECT_EQ(LookTimeText(kNow - kHour - 48 * kMinute, kNow), "Tue 10:12");
    // Local midnight decides the day: this is Monday 22:00 in UTC but already Tuesday 00:00 in the
    // zone.
    EXPECT_EQ(LookTimeText(kNow - 12 * kHour, kNow), "Tue 00:00");
    EXPECT_EQ(LookTimeText(kNow - 12 * kHour - kMinute, kNow), "Mon 23:59");
}

}  // namespace
