// A whole save written on another thread while the list goes on changing:
// the file holds the list as it was taken, and the next save brings it to the
// list as it is now, by appending only when no record it holds changed.
#include <gtest/gtest.h>

#include <functional>
#include <future>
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
    const std::string asTaken = FullSaveOf(list, Path("scratch.txt"));

    std::promise<void> ended;
    ArchiveWriter writer;
    writer.Start(list.TakeWholeSave(path), [&] { ended.set_value(); });
    EXPECT_TRUE(writer.Busy());
    c.change(list);
    ended.get_future().wait();
    std::optional<ArticleList::WholeSave> done = writer.Finish();
    ASSERT_TRUE(done.has_value());
    EXPECT_FALSE(writer.Busy());
    EXPECT_FALSE(writer.Finish().has_value());
    ASSERT_TRUE(done->result) << done->result.error;
    EXPECT_EQ(Read(path), asTaken);

    list.WholeSaveDone(std::move(*done));
    const uint64_t inode = InodeOf(path);
    ASSERT_TRUE(list.Save(path));
    EXPECT_EQ(Read(path), FullSaveOf(list, Path("scratch.txt")));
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

}  // namespace
