// The archive read on a thread of its own: the list it hands over is the one
// a load on this thread reads, its progress reaches the end of the file, and
// a load asked to stop ends early, leaving the file and any list alone.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "ArchiveLoad.h"
#include "Article.h"
#include "CoreTestSupport.h"
#include "TempDir.h"

namespace {

// Lines of records records, each of about 60 bytes and the description's.
std::string Lines(int records, size_t descriptionBytes = 1) {
    const std::string description(descriptionBytes, 'd');
    std::string bytes;
    for (int i = 0; i < records; ++i)
        bytes += "http://127.0.0.1/" + std::to_string(i) + "|quantum " + std::to_string(i) + "|" +
                 description + "|c|enabled\n";
    return bytes;
}

// About size bytes of records of about 1 KB, as many slices of a load as it takes.
std::string LargeFile(size_t size) {
    const std::string block = Lines(1000, 1000);
    std::string bytes;
    while (bytes.size() < size) bytes += block;
    return bytes;
}

struct FileCase {
    const char* what;
    std::string bytes;
    int records;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.what; }

// Plain UTF-8 is read in place; the others through the line reader.
const FileCase kFiles[] = {
    {"plain UTF-8", Lines(3), 3},
    {"Latin-1", "http://a/1|caf\xE9|d|c|enabled\nhttp://a/2|t|d|c|enabled\n", 2},
    {"CRLF line ends", "http://a/1|t|d|c|enabled\r\nhttp://a/2|t|d|c|disabled\r\n", 2},
};

class LoadWithControl : public TempDirTest, public testing::WithParamInterface<FileCase> {};

TEST_P(LoadWithControl, CountsEveryByteAndRecordItRead) {
    const FileCase& c = GetParam();
    Write(Path("master.txt"), c.bytes);
    ArticleList list;
    LoadControl control;
    ASSERT_EQ(list.Load(Path("master.txt"), LastLine::DropTorn, &control).status, LoadStatus::Loaded);
    EXPECT_EQ(list.GetCount(), c.records);
    EXPECT_EQ(control.bytesRead.load(), c.bytes.size());
    EXPECT_EQ(control.records.load(), static_cast<uint64_t>(c.records));
}

TEST_P(LoadWithControl, AskedToStopLeavesTheListAsItWas) {
    const FileCase& c = GetParam();
    Write(Path("master.txt"), c.bytes);
    ArticleList list;
    list.Append("http://kept/1", "kept", "d", "c", "enabled");
    LoadControl control;
    control.stop = true;
    EXPECT_EQ(list.Load(Path("master.txt"), LastLine::DropTorn, &control).status,
              LoadStatus::Stopped);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list[0].link, "http://kept/1");
}

INSTANTIATE_TEST_SUITE_P(Files, LoadWithControl, testing::ValuesIn(kFiles));

class ArchiveLoadTest : public TempDirTest {};

TEST_F(ArchiveLoadTest, HandsOverWhatALoadHereReadsAndSaysWhenItEnded) {
    // Three slices of the file, with a torn last line that is dropped.
    const std::string bytes = Lines(20000, 1000) + "http://torn|ti|d";
    Write(Path("master.txt"), bytes);
    ArticleList here;
    const LoadResult expected = here.Load(Path("master.txt"), LastLine::DropTorn);
    std::atomic<int> ended{0};
    ArchiveLoad load(Path("master.txt"), LastLine::DropTorn, 1000, [&] { ++ended; });
    EXPECT_EQ(load.FileSize(), bytes.size());
    while (!load.Wait(1000)) {
    }
    ArchiveLoad::Loaded loaded = load.Take();
    // Told once the thread is done with the load, which Take waits for: the
    // end is told after Wait may already have returned.
    EXPECT_EQ(ended.load(), 1);
    EXPECT_EQ(loaded.result.status, LoadStatus::Loaded);
    EXPECT_EQ(loaded.result.tornBytes, expected.tornBytes);
    ASSERT_EQ(loaded.list.GetCount(), here.GetCount());
    EXPECT_TRUE(RecordsOf(loaded.list) == RecordsOf(here));
    const ArchiveLoad::Progress end = load.Now();
    EXPECT_EQ(end.bytesRead, bytes.size());
    EXPECT_EQ(end.fileSize, bytes.size());
    EXPECT_EQ(end.records, 20000u);
    // Readied for whole saves on its thread; the list works the same here.
    EXPECT_EQ(loaded.list.Find("http://127.0.0.1/19999"), 19999);
    EXPECT_TRUE(loaded.list.Save(Path("master.txt")));
    const std::string saved = Read(Path("master.txt"));
    EXPECT_EQ(saved.size(), bytes.size() - 16);
    EXPECT_TRUE(saved == Lines(20000, 1000));
}

TEST_F(ArchiveLoadTest, AMissingFileEndsAtOnceWithAnEmptyList) {
    std::atomic<int> ended{0};
    ArchiveLoad load(Path("master.txt"), LastLine::DropTorn, 1000, [&] { ++ended; });
    EXPECT_EQ(load.FileSize(), 0u);
    while (!load.Wait(1000)) {
    }
    ArchiveLoad::Loaded loaded = load.Take();
    EXPECT_EQ(ended.load(), 1);
    EXPECT_EQ(loaded.result.status, LoadStatus::Missing);
    EXPECT_EQ(loaded.list.GetCount(), 0);
}

TEST_F(ArchiveLoadTest, StopEndsALargeLoadBeforeTheEndOfTheFile) {
    // Many slices, each a chance to stop.
    const std::string bytes = LargeFile(size_t{60} << 20);
    Write(Path("master.txt"), bytes);
    std::atomic<int> ended{0};
    ArchiveLoad load(Path("master.txt"), LastLine::DropTorn, 1000, [&] { ++ended; });
    load.Stop();
    EXPECT_EQ(ended.load(), 1);  // the thread is gone
    EXPECT_LT(load.Now().bytesRead, bytes.size());
    EXPECT_TRUE(load.Wait(0));
    EXPECT_EQ(load.Take().list.GetCount(), 0);
    EXPECT_TRUE(Read(Path("master.txt")) == bytes);
}

TEST_F(ArchiveLoadTest, ProgressCanBeReadWhileItLoads) {
    const std::string bytes = LargeFile(size_t{40} << 20);
    Write(Path("master.txt"), bytes);
    ArchiveLoad load(Path("master.txt"), LastLine::DropTorn, 1000, nullptr);
    uint64_t last = 0;
    while (!load.Wait(0)) {
        const ArchiveLoad::Progress now = load.Now();
        EXPECT_GE(now.bytesRead, last);
        EXPECT_LE(now.bytesRead, bytes.size());
        last = now.bytesRead;
    }
    EXPECT_EQ(load.Take().list.GetCount(), static_cast<int>(load.Now().records));
}

}  // namespace
