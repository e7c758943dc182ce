// Saving the archive by appending what a pass added: the file after every
// save is what a whole save writes, a file changed by another program or not
// in the written form is written whole, a cut-short last line is dropped, a
// failed append leaves no partial line, and a writer killed at any moment
// leaves a file that loads as a prefix of what it wrote.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "AppendRecords.h"
#include "Article.h"
#include "CoreTestSupport.h"
#include "TempDir.h"

namespace {

struct StartCase {
    const char* what;
    std::string bytes;  // the file before the load
    bool appended;      // whether the save after one new record appends
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.what; }

class SaveAfterLoad : public TempDirTest, public testing::WithParamInterface<StartCase> {};

// Only a file in exactly the form a save writes can be appended to; any
// other form is written whole the first time.
TEST_P(SaveAfterLoad, AppendsOnlyToAFileInTheWrittenForm) {
    const StartCase& c = GetParam();
    const std::string path = Path("master.txt");
    Write(path, c.bytes);
    ArticleList list;
    list.Load(path, LastLine::DropTorn);
    list.Append("http://x/new", "t|new", "d", "c", "enabled");
    const uint64_t inode = InodeOf(path);
    ASSERT_TRUE(list.Save(path));
    EXPECT_EQ(Read(path), FullSaveOf(list));
    EXPECT_EQ(InodeOf(path) == inode, c.appended);
    if (c.appended) {
        EXPECT_EQ(Read(path), c.bytes + "http://x/new|t new|d|c|enabled\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SaveAfterLoad,
    testing::Values(
        StartCase{"as written", "a|t|d|c|enabled\nu|name\n", true},
        StartCase{"empty file", "", true},
        StartCase{"crlf line ends", "a|t|d|c|enabled\r\n", false},
        StartCase{"lone cr line end", "a|t|d|c|enabled\rb|t|d|c|enabled\n", false},
        StartCase{"utf8 byte order mark", "\xEF\xBB\xBF" "a|t|d|c|enabled\n", false},
        StartCase{"latin1 line", "a|caf\xE9|d|c|enabled\n", false},
        StartCase{"trailing blanks on the link", "a |t|d|c|enabled\n", false},
        StartCase{"trailing blanks on the state", "a|t|d|c|enabled \n", false},
        StartCase{"feed line with a trailing bar", "u|name|\n", false},
        StartCase{"line that is no record", "a|t|d|c|enabled\ngarbage\n", false},
        StartCase{"empty line", "a|t|d|c|enabled\n\n", false},
        StartCase{"damaged line", std::string("a|t|d|c|enabled\nb|\0\0\n", 21), false},
        StartCase{"torn last line", "a|t|d|c|enabled\nb|t|d|c|ena", false}),
    CaseName<StartCase>);

using AppendSave = TempDirTest;

TEST_F(AppendSave, TornLastLineIsDroppedOnlyFromTheArchive) {
    const std::string path = Path("master.txt");
    Write(path, "a|t|d|c|enabled\nb|t|d|c|enab");
    ArticleList kept;
    const LoadResult plain = kept.Load(path);
    EXPECT_EQ(plain.tornBytes, 0u);
    EXPECT_EQ(kept.GetCount(), 2);

    ArticleList archive;
    const LoadResult torn = archive.Load(path, LastLine::DropTorn);
    EXPECT_EQ(torn.status, LoadStatus::Loaded);
    EXPECT_EQ(torn.tornBytes, 12u);
    ASSERT_EQ(archive.GetCount(), 1);
    // Nothing new, but the torn bytes must not stay for the next append to glue onto.
    ASSERT_TRUE(archive.Save(path));
    EXPECT_EQ(Read(path), "a|t|d|c|enabled\n");
    archive.Append("n", "t", "d", "c", "enabled");
    ASSERT_TRUE(archive.Save(path));
    EXPECT_EQ(Read(path), "a|t|d|c|enabled\nn|t|d|c|enabled\n");
}

struct LastLineCase {
    const char* what;
    std::string head;  // the lines before the last one
    std::string last;  // without a line end
    bool complete;
};

class ArchiveLastLine : public TempDirTest, public testing::WithParamInterface<LastLineCase> {};

// A hand-edited archive may end without a line feed: a complete record there
// stays, and only what an interrupted append leaves (part of a record) goes.
TEST_P(ArchiveLastLine, KeepsACompleteRecordAndDropsATornOne) {
    const LastLineCase& c = GetParam();
    const std::string path = Path("master.txt");
    // What the archive must hold: the file with the last line, or without it.
    const std::string expectedPath = Path("expected.txt");
    Write(expectedPath, c.complete ? c.head + c.last : c.head);
    ArticleList expected;
    ASSERT_EQ(expected.Load(expectedPath).status, LoadStatus::Loaded);
    Write(path, c.head + c.last);

    ArticleList archive;
    const LoadResult loaded = archive.Load(path, LastLine::DropTorn);
    EXPECT_EQ(loaded.status, LoadStatus::Loaded);
    EXPECT_EQ(loaded.tornBytes, c.complete ? 0u : c.last.size());
    EXPECT_EQ(RecordsOf(archive), RecordsOf(expected));
    archive.Append("http://x/new", "t", "d", "c", "enabled");
    ASSERT_TRUE(archive.Save(path));
    ArticleList back;
    ASSERT_EQ(back.Load(path, LastLine::DropTorn).tornBytes, 0u);
    EXPECT_EQ(RecordsOf(back), RecordsOf(archive));
}

// Each tail after a plain head (read in place) and after a Latin-1 line (read
// through the converting reader).
std::vector<LastLineCase> LastLineCases() {
    const std::pair<const char*, std::string> heads[] = {
        {"plain", "http://a|t|d|c|enabled\n"},
        {"latin1", "http://a|caf\xE9|d|c|enabled\n"},
    };
    const struct {
        const char* what;
        std::string last;
        bool complete;
    } tails[] = {
        {"enabled record", "http://b|t|d|c|enabled", true},
        {"disabled record", "http://b|t|d|c|disabled", true},
        {"state with trailing blanks", "http://b|t|d|c|disabled  ", true},
        {"feed form", "http://b|name", true},
        {"state cut short", "http://b|t|d|c|enab", false},
        {"other state", "http://b|t|d|c|new", false},
        {"four fields", "http://b|t|d|c", false},
        {"three fields", "http://b|t|d", false},
        {"link alone", "http://b", false},
        {"cut inside a character", "http://b|Schr\xC3", false},
    };
    std::vector<LastLineCase> cases;
    static std::vector<std::string> names;
    names.reserve(std::size(heads) * std::size(tails));  // the cases keep pointers into it
    for (const auto& [head, headBytes] : heads)
        for (const auto& tail : tails) {
            names.push_back(std::string(head) + " " + tail.what);
            cases.push_back({names.back().c_str(), headBytes, tail.last, tail.complete});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Tails, ArchiveLastLine, testing::ValuesIn(LastLineCases()),
                         CaseName<LastLineCase>);

TEST_F(AppendSave, UnchangedListWritesNothing) {
    const std::string path = Path("master.txt");
    Write(path, "a|t|d|c|enabled\n");
    ArticleList list;
    list.Load(path, LastLine::DropTorn);
    list.SetState(0, "enabled");  // the same state: no change
    const auto before = IdentityOf(path);
    ASSERT_TRUE(list.Save(path));
    EXPECT_EQ(IdentityOf(path), before);
}

struct OtherProgramCase {
    const char* what;
    void (*change)(const std::string& path);
};

void PrintTo(const OtherProgramCase& c, std::ostream* os) { *os << c.what; }

class FileChangedByAnotherProgram : public TempDirTest,
                                    public testing::WithParamInterface<OtherProgramCase> {};

TEST_P(FileChangedByAnotherProgram, IsWrittenWholeNotAppendedTo) {
    const std::string path = Path("master.txt");
    Write(path, "a|t|d|c|enabled\n");
    ArticleList list;
    list.Load(path, LastLine::DropTorn);
    list.Append("b", "t", "d", "c", "enabled");
    ASSERT_TRUE(list.Save(path));
    GetParam().change(path);
    list.Append("c", "t", "d", "c", "enabled");
    ASSERT_TRUE(list.Save(path));
    EXPECT_EQ(Read(path), "a|t|d|c|enabled\nb|t|d|c|enabled\nc|t|d|c|enabled\n");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FileChangedByAnotherProgram,
    testing::Values(
        OtherProgramCase{"replaced",
                         [](const std::string& path) {
                             std::ofstream(path + ".new") << "x|t|d|c|enabled\n";
                             std::rename((path + ".new").c_str(), path.c_str());
                         }},
        OtherProgramCase{"appended to",
                         [](const std::string& path) {
                             std::ofstream(path, std::ios::app) << "x|t|d|c|enabled\n";
                         }},
        OtherProgramCase{"rewritten in place at the same size",
                         [](const std::string& path) {
                             std::fstream f(path, std::ios::in | std::ios::out);
                             f << "z";
                             f.close();
                             // As a program running a moment later would leave it.
                             const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
                             utimensat(AT_FDCWD, path.c_str(), times, 0);
                         }}),
    CaseName<OtherProgramCase>);

TEST_F(AppendSave, FailedAppendCutsTheFileBackAndTheNextSaveIsWhole) {
    const std::string path = Path("master.txt");
    const std::string before = "a|t|d|c|enabled\n";
    Write(path, before);
    ArticleList list;
    list.Load(path, LastLine::DropTorn);
    list.Append("b", "t", std::string(100000, 'd'), "c", "enabled");

    // A file size limit refuses the write partway, as a full disk does.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = before.size() + 4096;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const FileResult failed = list.Save(path);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error, "Could not write '" + path + "': appending to '" + path +
                                "' failed: File too large; the file is as it was before this "
                                "save.");
    EXPECT_EQ(Read(path), before);
    const uint64_t inode = InodeOf(path);
    ASSERT_TRUE(list.Save(path));
    EXPECT_NE(InodeOf(path), inode);
    EXPECT_EQ(Read(path), FullSaveOf(list));
}

// Random text with the bytes a save turns into blanks and some non-ASCII.
std::string RandomText(std::mt19937& rng, size_t maxSize) {
    static const char kBytes[] = "abc xyz|\n\r\t\xC3\xA9";
    std::string s(rng() % (maxSize + 1), ' ');
    for (char& c : s) c = kBytes[rng() % (sizeof kBytes - 1)];
    return s;
}

TEST_F(AppendSave, EverySaveOfARandomHistoryEqualsAWholeSave) {
    const std::string path = Path("master.txt");
    std::mt19937 rng(20240531);
    ArticleList list;
    auto link = [&] { return "http://x/" + std::to_string(rng() % 300); };
    int appends = 0, wholes = 0;
    for (int step = 0; step < 1500; ++step) {
        const unsigned op = rng() % 100;
        const int count = list.GetCount();
        if (op < 50) {
            if (rng() % 10 == 0)
                list.Append(link(), RandomText(rng, 8), " ", " ", " ");  // a feed record
            else
                list.Append(link() + (rng() % 20 == 0 ? " " : ""), RandomText(rng, 30),
                            RandomText(rng, 200), RandomText(rng, 10),
                            rng() % 4 ? "enabled" : "disabled");
        } else if (op < 60) {
            list.Disable(link());
        } else if (op < 68) {
            list.Enable(link());
        } else if (op < 71 && count > 0) {
            list.TrimOldArticles(count - static_cast<int>(rng() % 3));
        } else if (op < 73 && count > 0) {
            list.RemoveItem(static_cast<int>(rng() % static_cast<unsigned>(count)));
        } else if (op < 76 && count > 0) {
            list.SetState(static_cast<int>(rng() % static_cast<unsigned>(count)),
                          rng() % 2 ? "enabled" : "disabled");
        } else if (op < 78 && std::filesystem::exists(path)) {
            ASSERT_EQ(list.Load(path, LastLine::DropTorn).status, LoadStatus::Loaded);
        } else {
            const uint64_t inode = InodeOf(path);
            ASSERT_TRUE(list.Save(path));
            ASSERT_EQ(Read(path), FullSaveOf(list)) << "after step " << step;
            ++(InodeOf(path) == inode ? appends : wholes);
        }
    }
    // Both ways of saving were taken many times.
    EXPECT_GT(appends, 40);
    EXPECT_GT(wholes, 40);
}

using SaveKill = TempDirTest;

// The writer (AppendWriter.cpp) appends records and saves after each, and is
// killed at random moments; after each kill the file must load as a prefix of
// its records, and one more step and save must give a well-formed file.
TEST_F(SaveKill, KilledWriterLeavesAPrefixOfItsRecords) {
    const std::string path = Path("master.txt");
    std::mt19937 rng(7);
    int torn = 0;
    int rounds = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(25);
    for (; rounds < 40 && std::chrono::steady_clock::now() < deadline; ++rounds) {
        std::string program = QUILLANE_APPEND_WRITER;
        std::string file = path;
        char* argv[] = {program.data(), file.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + rng() % 60));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;

        ArticleList list;
        const LoadResult loaded = list.Load(path, LastLine::DropTorn);
        if (loaded.status == LoadStatus::Missing) continue;
        ASSERT_EQ(loaded.status, LoadStatus::Loaded);
        torn += loaded.tornBytes > 0;
        const int count = list.GetCount();
        for (int n = 0; n < count; ++n)
            ASSERT_TRUE(append_test::IsRecord(list[n], n, count)) << "record " << n << " of " << count;

        append_test::Step(list, count);
        ASSERT_TRUE(list.Save(path));
        ASSERT_EQ(Read(path), FullSaveOf(list));
        ArticleList back;
        const LoadResult reread = back.Load(path, LastLine::DropTorn);
        ASSERT_EQ(reread.status, LoadStatus::Loaded);
        ASSERT_EQ(reread.tornBytes, 0u);
        ASSERT_EQ(RecordsOf(back), RecordsOf(list));
    }
    EXPECT_GE(rounds, 10);
    RecordProperty("torn_appends", torn);
}

}  // namespace
