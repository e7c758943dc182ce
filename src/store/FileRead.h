// FileReader: the one way the program reads a file, whole or in pieces, with
// the same answers for a missing, unreadable or oversized file everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class ReadStatus {
    Missing,     // no file at the path
    Read,        // the file was read
    Unreadable,  // the file exists but could not be opened, read or converted
};

struct FileStatus {
    ReadStatus status = ReadStatus::Missing;
    std::string error;  // what went wrong, in the words of strerror where it has them
};

// An open file, read from the start to the end. A symbolic link whose
// target is missing is Unreadable, not Missing (a link into a drive that is
// not mounted), and so is a folder.
class FileReader {
public:
    explicit FileReader(const std::string& path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Read while the file is open and every read so far succeeded.
    const FileStatus& Status() const { return status; }
    bool Ok() const { return status.status == ReadStatus::Read; }
    // Whether it is a plain file, whose Size is known when opened.
    bool Regular() const { return regular; }
    uint64_t Size() const { return size; }
    // Fills into with up to count bytes, fewer only at the end of the file,
    // and gives how many; 0 at the end, and 0 on an error, which makes the
    // status Unreadable.
    size_t Read(char* into, size_t count);

private:
    void Fail(int err);
    int fd = -1;
    FileStatus status;
    bool regular = false;
    uint64_t size = 0;
};

// Files read whole (the feed state, an OPML file to import) are small; a
// larger one is refused rather than read into memory.
inline constexpr size_t kWholeFileLimit = size_t{64} << 20;

// The whole file into bytes (replaced). A file of more than maxBytes is
// Unreadable, whatever its type says of its size.
FileStatus ReadWholeFile(const std::string& path, std::string& bytes,
                         size_t maxBytes = kWholeFileLimit);
