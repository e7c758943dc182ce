// A whole save written on another thread while the list goes on changing:
// the file holds the list as it was taken, and the next save brings it to the
// list as it is now, by appending only when no record it holds changed.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "ArchiveWriter.h"
#include "Article.h"
#include "CoreTestSupport.h"
#include "TempDir.h"

namespace {

void AppendNumbered(ArticleList& list, int from, int to) {
    for (int i = from; i < to; ++i)
        list.Append("http://a/" + std::to_string(i), "title " + std::to_string(i), "d", "c",
                    "enabled");
}

struct ChangeCase {
    const char* what;
    std::function<void(ArticleList&)> change;  // made while the write runs
    bool appended;                             // whether the next save appends
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.what; }

class WholeSaveElsewhere : public TempDirTest, public testing::WithParamInterface<ChangeCase> {};

TEST_P(WholeSaveElsewhere, WritesTheListAsTakenAndTheNextSaveCatchesUp) {
    const ChangeCase& c = GetParam();
    const std::string path = Path("master.txt");
    ArticleList list;
    AppendNumbered(list, 0, 200);
    ASSERT_TRUE(list.Save(path));
    list.Disable("http://a/3");  // an existing line changed: only a whole file will do
    ASSERT_FALSE(list.SaveByAppending(path).has_value());
    const std::string asTaken = FullSaveOf(list);

    std::promise<void> ended;
    ArchiveWriter writer;
    const std::optional<ArchiveWriter::WriteId> id =
        writer.Start(list.TakeWholeSave(path), [&](ArchiveWriter::WriteId) { ended.set_value(); });
    ASSERT_TRUE(id.has_value());
    EXPECT_TRUE(writer.Busy());
    c.change(list);
    ended.get_future().wait();
    std::optional<ArticleList::WholeSave> done = writer.Finish(*id);
    ASSERT_TRUE(done.has_value());
    EXPECT_FALSE(writer.Busy());
    EXPECT_FALSE(writer.Finish().has_value());
    EXPECT_FALSE(writer.Finish(*id).has_value());
    ASSERT_TRUE(done->result) << done->result.error;
    EXPECT_EQ(Read(path), asTaken);

    list.WholeSaveDone(std::move(*done));
    const uint64_t inode = InodeOf(path);
    ASSERT_TRUE(list.Save(path));
    EXPECT_EQ(Read(path), FullSaveOf(list));
    EXPECT_EQ(InodeOf(path) == inode, c.appended);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, WholeSaveElsewhere,
    testing::Values(
        ChangeCase{"nothing", [](ArticleList&) {}, true},
        ChangeCase{"records appended", [](ArticleList& l) { AppendNumbered(l, 200, 250); }, true},
        ChangeCase{"a record appended, then its state changed",
                   [](ArticleList& l) {
                       AppendNumbered(l, 200, 201);
                       l.Disable("http://a/200");
                   },
                   false},
        ChangeCase{"a written record disabled", [](ArticleList& l) { l.Disable("http://a/9"); },
                   false},
        ChangeCase{"trimmed at the limit",
                   [](ArticleList& l) {
                       AppendNumbered(l, 200, 210);
                       l.TrimOldArticles(200);
                   },
                   false},
        ChangeCase{"a record removed", [](ArticleList& l) { l.Remove("http://a/150"); }, false},
        ChangeCase{"cleared", [](ArticleList& l) { l.Clear(); }, false}),
    CaseName<ChangeCase>);

class WholeSaveTaken : public TempDirTest {};

// The copy's bytes must not change under the writing thread: they are
// sanitised when taken, and the list then holds what the file holds.
TEST_F(WholeSaveTaken, SanitisesTheRecordsNotYetSavedBeforeTheCopy) {
    const std::string path = Path("master.txt");
    ArticleList list;
    list.Append("http://a/1", "first|title", "line\nbreak", "cr\rcreator", "enabled");
    list.Append("http://a/2|x", "t", "d", "c", "enabled");
    ArticleList::WholeSave save = list.TakeWholeSave(path);
    EXPECT_EQ(list[0].title, "first title");
    EXPECT_EQ(list[0].description, "line break");
    EXPECT_EQ(list[0].creator, "cr creator");
    EXPECT_EQ(list.Find("http://a/2 x"), 1);
    save.Write();
    ASSERT_TRUE(save.result);
    EXPECT_EQ(Read(path), "http://a/1|first title|line break|cr creator|enabled\n"
                          "http://a/2 x|t|d|c|enabled\n");
}

TEST_F(WholeSaveTaken, AFailedWriteNamesTheFileAndTheNextSaveIsWhole) {
    const std::string path = Path("missing/master.txt");
    ArticleList list;
    AppendNumbered(list, 0, 3);
    ArticleList::WholeSave save = list.TakeWholeSave(path);
    save.Write();
    ASSERT_FALSE(save.result);
    EXPECT_NE(save.result.error.find("missing/master.txt"), std::string::npos) << save.result.error;
    list.WholeSaveDone(save);
    EXPECT_FALSE(list.SaveByAppending(path).has_value());
}

// A list loaded afresh while a write ran is not the list the file holds,
// even where the counts agree.
TEST_F(WholeSaveTaken, RecordsNothingForAListLoadedMeanwhile) {
    const std::string path = Path("master.txt");
    const std::string other = Path("other.txt");
    Write(other, "http://b/1|t|d|c|enabled\n");
    ArticleList list;
    list.Append("http://a/1", "t", "d", "c", "enabled");
    ArticleList::WholeSave save = list.TakeWholeSave(path);
    save.Write();
    ASSERT_TRUE(save.result);
    ASSERT_EQ(list.Load(other).status, LoadStatus::Loaded);
    list.WholeSaveDone(save);
    ASSERT_TRUE(list.Save(path));
    EXPECT_EQ(Read(path), "http://b/1|t|d|c|enabled\n");
}

class OneWriter : public TempDirTest {};

// A write's end is reported to the list's thread later, by which time quit
// (or another save) may have taken that write and started the next: the
// late report must neither take nor wait for the newer write, which may run
// for seconds.
TEST_F(OneWriter, ALateReportOfAFinishedWriteLeavesTheNextOneAlone) {
    ArticleList list;
    AppendNumbered(list, 0, 10);
    ArchiveWriter writer;
    std::promise<ArchiveWriter::WriteId> firstEnded;
    const std::optional<ArchiveWriter::WriteId> first = writer.Start(
        list.TakeWholeSave(Path("first.txt")),
        [&](ArchiveWriter::WriteId id) { firstEnded.set_value(id); });
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(firstEnded.get_future().get(), *first);
    // Quit-time save takes the first write before its report is handled.
    ASSERT_TRUE(writer.Finish().has_value());

    // The second write cannot end until the report of the first is handled.
    std::promise<void> lateReportHandled;
    std::shared_future<void> handled = lateReportHandled.get_future().share();
    const std::optional<ArchiveWriter::WriteId> second = writer.Start(
        list.TakeWholeSave(Path("second.txt")), [handled](ArchiveWriter::WriteId) { handled.wait(); });
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*second, *first);

    EXPECT_FALSE(writer.Finish(*first).has_value());
    EXPECT_TRUE(writer.Busy());
    lateReportHandled.set_value();
    std::optional<ArticleList::WholeSave> done = writer.Finish(*second);
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->path, Path("second.txt"));
    ASSERT_TRUE(done->result) << done->result.error;
}

TEST_F(OneWriter, RefusesASecondWriteWhileOneRuns) {
    ArticleList list;
    AppendNumbered(list, 0, 10);
    ArchiveWriter writer;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const std::optional<ArchiveWriter::WriteId> running = writer.Start(
        list.TakeWholeSave(Path("running.txt")), [released](ArchiveWriter::WriteId) { released.wait(); });
    ASSERT_TRUE(running.has_value());
    EXPECT_FALSE(writer.Start(list.TakeWholeSave(Path("refused.txt")), nullptr).has_value());
    release.set_value();
    std::optional<ArticleList::WholeSave> done = writer.Finish(*running);
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->path, Path("running.txt"));
    EXPECT_TRUE(done->result);
    EXPECT_TRUE(std::filesystem::exists(Path("running.txt")));
    EXPECT_FALSE(std::filesystem::exists(Path("refused.txt")));
    // The refused save is not lost: the list still needs a whole save.
    EXPECT_FALSE(list.SaveByAppending(Path("running.txt")).has_value());
}

}  // namespace
