// Reading files: every way a read can fail gives one status and one reason,
// whichever reader the program uses.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Article.h"
#include "FileRead.h"
#include "SlowFifoWriter.h"
#include "TempDir.h"
#include "TextLines.h"

namespace {

struct ReadCase {
    std::string name;
    // Makes the file in a folder and gives the path to read.
    std::function<std::string(const std::string& dir)> make;
    size_t maxBytes;
    ReadStatus status;
    std::string error;  // for Unreadable; "*" when any reason will do
    std::string bytes;  // for Read
    ReadFault fault = ReadFault::None;
    bool asAnotherUser = false;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

std::string Made(const std::string& dir, const std::string& bytes) {
    const std::string path = dir + "/file";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A file of size bytes that takes no room: its bytes are a hole.
std::string Sparse(const std::string& dir, uint64_t size) {
    const std::string path = Made(dir, "");
    std::filesystem::resize_file(path, size);
    return path;
}

class ReadFailures : public TempDirTest, public testing::WithParamInterface<ReadCase> {};

// The status and reason, read here or, as another user, in a child.
FileStatus ReadAs(const ReadCase& c, const std::string& path, std::string& bytes) {
    if (!c.asAnotherUser) return ReadWholeFile(path, bytes, c.maxBytes);
    const FileResult r = RunInChild(
        [&] {
            if (geteuid() == 0 && seteuid(65534) != 0) _exit(1);
        },
        [&] {
            std::string ignored;
            const FileStatus s = ReadWholeFile(path, ignored, c.maxBytes);
            return FileResult{true, std::to_string(static_cast<int>(s.status)) + s.error};
        });
    return {static_cast<ReadStatus>(r.error.at(0) - '0'), r.error.substr(1)};
}

TEST_P(ReadFailures, WholeFileReadGivesStatusAndReason) {
    const ReadCase& c = GetParam();
    const std::string path = c.make(dir);
    std::string bytes = "stale";
    const FileStatus read = ReadAs(c, path, bytes);
    EXPECT_EQ(read.status, c.status);
    if (c.status == ReadStatus::Read) {
        EXPECT_EQ(bytes, c.bytes);
    } else {
        EXPECT_EQ(bytes, c.asAnotherUser ? "stale" : "");
        if (c.error != "*") {
            EXPECT_EQ(read.error, c.error);
        }
        EXPECT_FALSE(read.error.empty());
    }
    if (!c.asAnotherUser) {
        EXPECT_EQ(read.fault, c.fault);
    }
}

// The line reader and the list load report the same through the same reader.
TEST_P(ReadFailures, LineReaderAndListLoadAgree) {
    const ReadCase& c = GetParam();
    // Those read in pieces have no limit, and a child of another user shows
    // nothing new.
    if (c.asAnotherUser || c.maxBytes < kWholeFileLimit || c.error.rfind("it is larger", 0) == 0)
        GTEST_SKIP() << "whole reads only";
    const std::string path = c.make(dir);
    const ReadResult lines = ReadLines(path, [](std::string_view) {});
    ArticleList list;
    const LoadResult loaded = list.Load(path);
    if (c.status == ReadStatus::Missing) {
        EXPECT_EQ(lines.status, ReadStatus::Missing);
        EXPECT_EQ(loaded.status, LoadStatus::Missing);
    } else if (c.status == ReadStatus::Unreadable) {
        EXPECT_EQ(lines.status, ReadStatus::Unreadable);
        EXPECT_EQ(loaded.status, LoadStatus::Unreadable);
        if (c.error != "*") {
            EXPECT_EQ(lines.error, c.error);
            EXPECT_EQ(loaded.error, c.error);
        }
    }
}

const size_t kMiB = size_t{1} << 20;

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFailures,
    testing::Values(
        ReadCase{"a_file", [](const std::string& d) { return Made(d, "a|b\nc"); }, kWholeFileLimit,
                 ReadStatus::Read, "", "a|b\nc"},
        ReadCase{"an_empty_file", [](const std::string& d) { return Made(d, ""); }, kWholeFileLimit,
                 ReadStatus::Read, "", ""},
        ReadCase{"missing", [](const std::string& d) { return d + "/none"; }, kWholeFileLimit,
                 ReadStatus::Missing, "No such file or directory", "", ReadFault::System},
        ReadCase{"a_link_to_a_missing_file",
                 [](const std::string& d) {
                     std::filesystem::create_symlink(d + "/unmounted/file", d + "/link");
                     return d + "/link";
                 },
                 kWholeFileLimit, ReadStatus::Unreadable, "*", "", ReadFault::System},
        ReadCase{"a_folder",
                 [](const std::string& d) {
                     std::filesystem::create_directory(d + "/folder");
                     return d + "/folder";
                 },
                 kWholeFileLimit, ReadStatus::Unreadable, "Is a directory", "", ReadFault::System},
        ReadCase{"not_allowed",
                 [](const std::string& d) {
                     const std::string path = Made(d, "secret");
                     chmod(path.c_str(), 0);
                     return path;
                 },
                 kWholeFileLimit, ReadStatus::Unreadable, "Permission denied", "", ReadFault::System,
                 true},
        ReadCase{"exactly_the_limit",
                 [](const std::string& d) { return Made(d, std::string(kMiB, 'x')); }, kMiB,
                 ReadStatus::Read, "", std::string(kMiB, 'x')},
        ReadCase{"a_byte_over_the_limit",
                 [](const std::string& d) { return Made(d, std::string(kMiB + 1, 'x')); }, kMiB,
                 ReadStatus::Unreadable, "it is larger than 1 MiB", "", ReadFault::TooLarge},
        ReadCase{"huge", [](const std::string& d) { return Sparse(d, uint64_t{1} << 34); },
                 kWholeFileLimit, ReadStatus::Unreadable, "it is larger than 64 MiB", "",
                 ReadFault::TooLarge},
        // A device tells no size: the limit holds while reading.
        ReadCase{"endless", [](const std::string&) { return std::string("/dev/zero"); }, kMiB,
                 ReadStatus::Unreadable, "it is larger than 1 MiB", "", ReadFault::TooLarge}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

using FileWaits = TempDirTest;

// A FIFO is read as its writer sends it, with waits and without (as the
// list files are read), and opening it does not wait for the writer.
TEST_F(FileWaits, AFifoIsReadAsItsWriterSendsIt) {
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ReadWaits waits;
    waits.stall = std::chrono::seconds(60);
    {
        SlowFifoWriter writer(fifo, "a|b\n", "c|d\n");
        writer.Go();
        std::string bytes;
        const FileStatus read = ReadWholeFile(fifo, bytes, kWholeFileLimit, waits);
        EXPECT_EQ(read.status, ReadStatus::Read);
        EXPECT_EQ(bytes, "a|b\nc|d\n");
    }
    {
        SlowFifoWriter writer(fifo, "a|b\n", "c|d");
        writer.Go();
        std::vector<std::string> lines;
        const ReadResult read = ReadLines(fifo, [&](std::string_view l) { lines.emplace_back(l); });
        EXPECT_EQ(read.status, ReadStatus::Read);
        EXPECT_EQ(lines, (std::vector<std::string>{"a|b", "c|d"}));
    }
}

// A stop that has come ends the read of a file that sends nothing at once.
TEST_F(FileWaits, AStopEndsTheWaitForAFileThatSendsNothing) {
    const std::string fifo = dir + "/silent";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int stop[2];
    ASSERT_EQ(pipe(stop), 0);
    ASSERT_EQ(write(stop[1], "x", 1), 1);
    ReadWaits waits;
    waits.total = waits.stall = std::chrono::seconds(600);
    waits.stopFd = stop[0];
    std::string bytes = "stale";
    const FileStatus read = ReadWholeFile(fifo, bytes, kWholeFileLimit, waits);
    EXPECT_EQ(read.status, ReadStatus::Unreadable);
    EXPECT_EQ(read.fault, ReadFault::Stopped);
    EXPECT_EQ(read.error, "the read was stopped");
    EXPECT_EQ(bytes, "");
    close(stop[0]);
    close(stop[1]);
}

}  // namespace
