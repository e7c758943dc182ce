// Opening and reading files, with the program's error cases.
#include "FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "SafeFile.h"

FileReader::FileReader(const std::string& path) {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because later calls may change errno.
        const int err = errno;
        if (err != ENOENT) {
            // open gives ENOENT for a dangling link too, so the path itself has to be looked at to
            // tell the two cases apart.
            Fail(err);
        } else if (const std::optional<std::string> target = DanglingLinkTarget(path)) {
            status = {ReadStatus::Unreadable,
                      "it is a symbolic link to '" + *target + "', which does not exist"};
        } else {
            status = {ReadStatus::Missing, std::strerror(ENOENT)};
        }
        return;
    }
    status.status = ReadStatus::Read;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        Fail(errno);
        return;
    }
    // Opening a folder for reading succeeds, so it has to be refused here. The descriptor stays
    // open until the destructor closes it.
    if (S_ISDIR(st.st_mode)) {
        Fail(EISDIR);
        return;
    }
    regular = S_ISREG(st.st_mode);
    if (regular) size = static_cast<uint64_t>(st.st_size);
}

FileReader::~FileReader() {
    if (fd >= 0) close(fd);
}

void FileReader::Fail(int err) {
    // An err of 0 would be described as success, so EIO stands in for it.
    status = {ReadStatus::Unreadable, std::strerror(err ? err : EIO)};
}

size_t FileReader::Read(char* into, size_t count) {
    if (!Ok()) return 0;
    size_t filled = 0;
    // read may deliver less than asked, from a pipe for example. Looping until the buffer is full
    // or the file ends lets callers take a short count as the end.
    while (filled < count) {
        const ssize_t n = read(fd, into + filled, count - filled);
        // A signal interrupted the call before any byte arrived; it is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            Fail(errno);
            return 0;
        }
        if (n == 0) break;
        filled += static_cast<size_t>(n);
    }
    return filled;
}

FileStatus ReadWholeFile(const std::string& path, std::string& bytes, size_t maxBytes) {
    bytes.clear();
    FileReader file(path);
    const auto tooLarge = [maxBytes] {
        return FileStatus{ReadStatus::Unreadable,
                          "it is larger than " + std::to_string(maxBytes >> 20) + " MiB"};
    };
    if (!file.Ok()) return file.Status();
    if (file.Regular() && file.Size() > maxBytes) return tooLarge();
    // A pipe or device tells no size, and a file may grow while read: one
    // byte past the limit shows it is too large.
    size_t want = file.Regular() ? static_cast<size_t>(file.Size()) + 1 : size_t{1} << 16;
    for (;;) {
        const size_t at = bytes.size();
        // bytes holds at most maxBytes here, so at least one byte is always asked for.
        if (want > maxBytes + 1 - at) want = maxBytes + 1 - at;
        bytes.resize(at + want);
        const size_t got = file.Read(&bytes[at], want);
        bytes.resize(at + got);
        // Read gives 0 on an error as well as at the end, so the status must be checked before the
        // count is trusted.
        if (!file.Ok()) {
            bytes.clear();
            return file.Status();
        }
        if (bytes.size() > maxBytes) {
            bytes.clear();
            return tooLarge();
        }
        // A plain file of 10 bytes is asked for 11 and gives 10, so one round is enough. If it has
        // grown, the request is filled and the loop goes on.
        if (got < want) return file.Status();
        want = std::min(bytes.size(), maxBytes);  // doubles
    }
}
