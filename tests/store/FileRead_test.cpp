// Reading files: every way a read can fail gives one status and one reason,
// whichever reader the program uses.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "Article.h"
#include "FileRead.h"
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
                 ReadStatus::Missing, "No such file or directory", ""},
        ReadCase{"a_link_to_a_missing_file",
                 [](const std::string& d) {
                     std::filesystem::create_symlink(d + "/unmounted/file", d + "/link");
                     return d + "/link";
                 },
                 kWholeFileLimit, ReadStatus::Unreadable, "*", ""},
        ReadCase{"a_folder",
                 [](const std::string& d) {
                     std::filesystem::create_directory(d + "/folder");
                     return d + "/folder";
                 },
                 kWholeFileLimit, ReadStatus::Unreadable, "Is a directory", ""},
        ReadCase{"not_allowed",
                 [](const std::string& d) {
                     const std::string path = Made(d, "secret");
                     chmod(path.c_str(), 0);
                     return path;
                 },
                 kWholeFileLimit, ReadStatus::Unreadable, "Permission denied", "", true},
        ReadCase{"exactly_the_limit",
                 [](const std::string& d) { return Made(d, std::string(kMiB, 'x')); }, kMiB,
                 ReadStatus::Read, "", std::string(kMiB, 'x')},
        ReadCase{"a_byte_over_the_limit",
                 [](const std::string& d) { return Made(d, std::string(kMiB + 1, 'x')); }, kMiB,
                 ReadStatus::Unreadable, "it is larger than 1 MiB", ""},
        ReadCase{"huge", [](const std::string& d) { return Sparse(d, uint64_t{1} << 34); },
                 kWholeFileLimit, ReadStatus::Unreadable, "it is larger than 64 MiB", ""},
        // A device tells no size: the limit holds while reading.
        ReadCase{"endless", [](const std::string&) { return std::string("/dev/zero"); }, kMiB,
                 ReadStatus::Unreadable, "it is larger than 1 MiB", ""}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

}  // namespace
