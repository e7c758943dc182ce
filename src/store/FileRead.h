// FileReader: the one way the program reads a file, whole or in pieces, with
// the same answers for a missing, unreadable, oversized or silent file
// everywhere: the list files, the feed state, OPML, copies and feeds read
// from local files.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

enum class ReadStatus {
    Missing,     // no file at the path
    Read,        // the file was read
    Unreadable,  // the file exists but could not be opened, read or converted
};

// What ended a read that was not Read, for callers that say it in words of
// their own.
enum class ReadFault {
    None,
    System,    // code holds the system's error number
    TooLarge,  // more bytes than the caller's limit
    TooSlow,   // the whole read took longer than ReadWaits::total
    Stalled,   // nothing came for ReadWaits::stall
    Stopped,   // ReadWaits::stopFd became readable
};

struct FileStatus {
    ReadStatus status = ReadStatus::Missing;
    std::string error;  // what went wrong, in the words of strerror where it has them
    ReadFault fault = ReadFault::None;
    int code = 0;  // for System: the error number (ENOENT for Missing)
};

// How long a read may wait for bytes, and what ends it at once: for a FIFO
// or a device, whose bytes come when their writer sends them, and for reads
// that must end when their owner stops. Zero durations do not limit.
struct ReadWaits {
    std::chrono::seconds total{0};
    std::chrono::seconds stall{0};
    int stopFd = -1;

    bool Any() const { return total.count() > 0 || stall.count() > 0 || stopFd >= 0; }
};

// An open file, read from the start to the end. A symbolic link whose
// target is missing is Unreadable, not Missing (a link into a drive that is
// not mounted), and so is a folder. Opening never blocks (a FIFO without a
// writer is opened at once); a read waits with poll for a file that has no
// bytes yet, within waits.
class FileReader {
public:
    explicit FileReader(const std::string& path, const ReadWaits& waits = {});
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
    // and gives how many; 0 at the end, and 0 on an error or when a wait
    // ran out, which makes the status Unreadable.
    size_t Read(char* into, size_t count);

private:
    using Clock = std::chrono::steady_clock;
    void Fail(int err);
    void Fail(ReadFault fault, std::string why);
    // Waits until the file has bytes or its end; false when it failed.
    bool WaitForBytes();

    int fd = -1;
    FileStatus status;
    bool regular = false;
    uint64_t size = 0;
    ReadWaits waits;
    Clock::time_point opened;
    Clock::time_point lastBytes;
};

// Files read whole (the feed state, an OPML file to import) are small; a
// larger one is refused rather than read into memory.
inline constexpr size_t kWholeFileLimit = size_t{64} << 20;

// The whole file into bytes (replaced; emptied on a failure). A file of
// more than maxBytes is Unreadable (TooLarge), whatever its type says of
// its size.
FileStatus ReadWholeFile(const std::string& path, std::string& bytes,
                         size_t maxBytes = kWholeFileLimit, const ReadWaits& waits = {});
