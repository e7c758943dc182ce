// Opening and reading files, with the program's error cases, and waiting
// with poll for files that send their bytes when they come.
#include "FileRead.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "SafeFile.h"

// The outcome of opening is left in status, which Read tests before it touches fd, so a failed
// open needs no other guard. Both wait clocks start here, when the file is open: total is measured
// from opened, stall from lastBytes.
FileReader::FileReader(const std::string& path, const ReadWaits& waits) : waits(waits) {
    // Non-blocking: opening a FIFO would otherwise wait for its writer.
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        // ENOENT has two meanings: no entry at the path, or a link whose target is gone. Only the
        // first may become Missing.
        if (err != ENOENT) {
            Fail(err);
        } else if (const std::optional<std::string> target = DanglingLinkTarget(path)) {
            status = {ReadStatus::Unreadable,
                      "it is a symbolic link to '" + *target + "', which does not exist",
                      ReadFault::System, ENOENT};
        } else {
            status = {ReadStatus::Missing, std::strerror(ENOENT), ReadFault::System, ENOENT};
        }
        return;
    }
    status.status = ReadStatus::Read;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        Fail(errno);
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        Fail(EISDIR);
        return;
    }
    regular = S_ISREG(st.st_mode);
    if (regular) size = static_cast<uint64_t>(st.st_size);
    opened = lastBytes = Clock::now();
}

FileReader::~FileReader() {
    if (fd >= 0) close(fd);
}

// The other overload sets code to 0, so the error number must be stored after that call. A zero
// err becomes EIO, so a failure never carries the text for success.
void FileReader::Fail(int err) {
    if (!err) err = EIO;
    Fail(ReadFault::System, std::strerror(err));
    status.code = err;
}

void FileReader::Fail(ReadFault fault, std::string why) {
    status = {ReadStatus::Unreadable, std::move(why), fault, 0};
}

bool FileReader::WaitForBytes() {
    // A plain file always has its bytes; only waits set make it worth asking.
    if (regular && !waits.Any()) return true;
    const Clock::time_point never = Clock::time_point::max();
    const Clock::time_point deadline = waits.total.count() > 0 ? opened + waits.total : never;
    while (true) {
        const Clock::time_point now = Clock::now();
        const Clock::time_point stall = waits.stall.count() > 0 ? lastBytes + waits.stall : never;
        if (now >= deadline) {
            Fail(ReadFault::TooSlow,
                 "it took longer than " + std::to_string(waits.total.count()) + " s");
            return false;
        }
        if (now >= stall) {
            Fail(ReadFault::Stalled,
                 "nothing came from it for " + std::to_string(waits.stall.count()) + " s");
            return false;
        }
        const Clock::time_point until = std::min(deadline, stall);
        // The cast cuts off part milliseconds, so one is added: with 0.4 ms left poll waits 1 ms,
        // where 0 would make this loop spin until the deadline.
        const int timeout =
            until == never ? -1
                           : static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  until - now).count() + 1);
        // A FIFO shows bytes, or its writer's end, as readable; a plain file
        // or a device is always readable.
        pollfd watch[2] = {{fd, POLLIN, 0}, {waits.stopFd, POLLIN, 0}};
        const int ready = poll(watch, waits.stopFd >= 0 ? 2 : 1, timeout);
        if (ready < 0 && errno != EINTR) {
            Fail(errno);
            return false;
        }
        // After a timeout or a signal the loop starts again, and the checks at its top decide
        // whether a limit has passed and which fault to report.
        if (ready <= 0) continue;
        // Looked at before the file's own events, so a writer that keeps sending cannot hold off a
        // stop.
        if (waits.stopFd >= 0 && (watch[1].revents & POLLIN)) {
            Fail(ReadFault::Stopped, "the read was stopped");
            return false;
        }
        if (watch[0].revents & (POLLIN | POLLHUP | POLLERR)) return true;
    }
}

// A failure gives 0 even when earlier rounds already put bytes into the buffer, so a caller must
// ask Ok to tell it from the end of the file.
size_t FileReader::Read(char* into, size_t count) {
    if (!Ok()) return 0;
    size_t filled = 0;
    while (filled < count) {
        if (!WaitForBytes()) return 0;
        const ssize_t n = read(fd, into + filled, count - filled);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) {
            Fail(errno);
            return 0;
        }
        if (n == 0) break;
        filled += static_cast<size_t>(n);
        // Each arrival restarts the stall wait but not the total one.
        lastBytes = Clock::now();
    }
    return filled;
}

FileStatus ReadWholeFile(const std::string& path, std::string& bytes, size_t maxBytes,
                         const ReadWaits& waits) {
    bytes.clear();
    FileReader file(path, waits);
    const auto tooLarge = [maxBytes] {
        return FileStatus{ReadStatus::Unreadable,
                          "it is larger than " + std::to_string(maxBytes >> 20) + " MiB",
                          ReadFault::TooLarge, 0};
    };
    if (!file.Ok()) return file.Status();
    if (file.Regular() && file.Size() > maxBytes) return tooLarge();
    // A pipe or device tells no size, and a file may grow while read: one
    // byte past the limit shows it is too large.
    size_t want = file.Regular() ? static_cast<size_t>(file.Size()) + 1 : size_t{1} << 16;
    for (;;) {
        const size_t at = bytes.size();
        // Here at is at most maxBytes, since a larger size has returned below, so the subtraction
        // cannot wrap. With a limit of 100, a pipe's first want is cut from 65536 to 101: 100
        // bytes pass, 101 are refused.
        if (want > maxBytes + 1 - at) want = maxBytes + 1 - at;
        bytes.resize(at + want);
        const size_t got = file.Read(&bytes[at], want);
        bytes.resize(at + got);
        if (!file.Ok()) {
            bytes.clear();
            return file.Status();
        }
        if (bytes.size() > maxBytes) {
            bytes.clear();
            return tooLarge();
        }
        // A short read means the end: an unchanged plain file of 10 bytes is asked for 11, gives
        // 10 and is done in one pass.
        if (got < want) return file.Status();
        want = std::min(bytes.size(), maxBytes);  // doubles
    }
}
