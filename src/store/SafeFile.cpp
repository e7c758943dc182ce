// Crash-safe file replacement (temporary file, fsync, rename), moving a file
// aside, and a safe copy.
#include "SafeFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileRead.h"

namespace {

constexpr size_t kBufferSize = 1 << 20;

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

std::string BaseNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Past a file-size limit a write raises SIGXFSZ, whose default action ends
// the process mid-save. Ignored, the write fails with EFBIG instead and the
// save reports it as it reports a full disk. A handler someone set stays.
void WriteErrorsInsteadOfFileSizeSignal() {
    struct sigaction current {};
    if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        signal(SIGXFSZ, SIG_IGN);
}

// Creates the file named pattern with its last six characters replaced by
// random letters and digits, as mkostemp does, but with mode (less the umask
// or the folder's default access list, as for any new file).
int CreateTemporaryFile(std::string& pattern, mode_t mode) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const size_t at = pattern.size() - 6;
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
        for (size_t i = 0; i < 6; ++i) pattern[at + i] = kLetters[random[i] % 62];
        const int fd = open(pattern.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The rename is only durable once the directory entry is on disk too.
// Some file systems refuse fsync on a directory; the file itself is safe then.
void SyncDirectory(const std::string& dir) {
    const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    fsync(dfd);
    close(dfd);
}

bool WriteAll(int fd, const char* data, size_t size, int& err) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        if (n == 0) {
            err = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

FileIdentity IdentityOfStat(const struct stat& st) {
    FileIdentity id;
    id.device = static_cast<uint64_t>(st.st_dev);
    id.inode = static_cast<uint64_t>(st.st_ino);
    id.size = static_cast<uint64_t>(st.st_size);
    id.mtimeSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    id.mtimeNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    return id;
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return IdentityOfStat(st);
}

FileIdentity IdentityOf(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return {};
    return IdentityOfStat(st);
}

AppendResult AppendToFile(const std::string& path, std::string_view bytes,
                          const FileIdentity& expected) {
    WriteErrorsInsteadOfFileSizeSignal();
    AppendResult out;
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return out;  // the whole-file path says why, in its own words
    if (IdentityOf(fd) != expected) {
        close(fd);
        return out;
    }
    std::string failure;
    const off_t end = static_cast<off_t>(expected.size);
    off_t at = end;
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0 && failure.empty()) {
        const ssize_t n = pwrite(fd, data, left, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failure = "appending to " + Quoted(path) + " failed: " +
                      std::strerror(n < 0 ? errno : ENOSPC);
            break;
        }
        data += n;
        at += n;
        left -= static_cast<size_t>(n);
    }
    if (failure.empty() && fsync(fd) != 0)
        failure = "syncing " + Quoted(path) + " to disk failed: " + std::strerror(errno);
    if (failure.empty()) {
        out.status = AppendStatus::Appended;
        out.identity = IdentityOf(fd);
        close(fd);
        return out;
    }
    // A partial line would glue onto the next save's first line.
    if (ftruncate(fd, end) == 0 && fsync(fd) == 0)
        failure += "; the file is as it was before this save";
    else
        failure += std::string("; cutting it back to its previous length failed too: ") +
                   std::strerror(errno);
    close(fd);
    out.status = AppendStatus::Failed;
    out.result = FileResult::Failure("Could not write " + Quoted(path) + ": " + failure + ".");
    return out;
}

AtomicFileWriter::AtomicFileWriter(std::string path_) : path(std::move(path_)), target(path) {}

AtomicFileWriter::~AtomicFileWriter() {
    if (!committed) Discard();
}

void AtomicFileWriter::Fail(const std::string& step, int err) {
    if (failure.empty()) failure = step + ": " + std::strerror(err);
}

void AtomicFileWriter::Discard() {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
    if (!tempPath.empty()) {
        unlink(tempPath.c_str());
        tempPath.clear();
    }
}

bool AtomicFileWriter::Open() {
    WriteErrorsInsteadOfFileSizeSignal();
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Replace the file the link points to, not the link itself.
        char* real = realpath(path.c_str(), nullptr);
        if (!real) {
            // Replacing the link would orphan the real file once its drive is back.
            const int err = errno;
            const std::optional<std::string> missing = DanglingLinkTarget(path);
            failure = "it is a symbolic link to " + Quoted(missing ? *missing : "?") +
                      ", which cannot be reached (" + std::strerror(err) + ")";
            return false;
        }
        target = real;
        std::free(real);
    }
    // A file the user made read-only stays unchanged, as a write in place would.
    if (access(target.c_str(), F_OK) == 0 && access(target.c_str(), W_OK) != 0) {
        Fail("the file is read-only", errno);
        return false;
    }
    // A new file gets the mode any new file gets; a replaced one keeps its
    // own (set again at Commit, past the umask). Never by changing the
    // umask: other threads create files meanwhile.
    const mode_t mode = stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0666;
    std::string pattern = DirectoryOf(target) + "/." + BaseNameOf(target) + ".XXXXXX";
    fd = CreateTemporaryFile(pattern, mode);
    if (fd < 0) {
        Fail("cannot create a temporary file in " + Quoted(DirectoryOf(target)), errno);
        return false;
    }
    tempPath = pattern;
    buffer.resize(kBufferSize);
    return true;
}

bool AtomicFileWriter::Flush() {
    if (used == 0) return true;
    int err = 0;
    const bool ok = WriteAll(fd, buffer.data(), used, err);
    handedOver += static_cast<off_t>(used);
    used = 0;
    if (!ok) Fail("writing " + Quoted(tempPath) + " failed", err);
    else WriteBehind();
    return ok;
}

void AtomicFileWriter::WriteBehind() {
    // A large file written at once would leave gigabytes of dirty pages for
    // the final fsync, and the kernel then stalls every thread of the
    // program that touches memory while it catches up. Each 8 MiB goes to
    // the disk as it is written instead, waiting for the 8 MiB before it.
    // Failures here show up in the fsync of Commit.
    constexpr off_t kStep = 8 << 20;
    if (handedOver - writingBackFrom < kStep) return;
    sync_file_range(fd, writingBackFrom, handedOver - writingBackFrom, SYNC_FILE_RANGE_WRITE);
    if (writingBackFrom >= kStep)
        sync_file_range(fd, writingBackFrom - kStep, kStep,
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                            SYNC_FILE_RANGE_WAIT_AFTER);
    writingBackFrom = handedOver;
}

void AtomicFileWriter::Write(std::string_view bytes) {
    if (fd < 0 || !failure.empty()) return;
    if (used + bytes.size() > buffer.size()) {
        if (!Flush()) return;
        if (bytes.size() >= buffer.size()) {
            int err = 0;
            if (!WriteAll(fd, bytes.data(), bytes.size(), err))
                Fail("writing " + Quoted(tempPath) + " failed", err);
            handedOver += static_cast<off_t>(bytes.size());
            WriteBehind();
            return;
        }
    }
    std::memcpy(buffer.data() + used, bytes.data(), bytes.size());
    used += bytes.size();
}

FileResult AtomicFileWriter::Commit() {
    if (fd >= 0 && failure.empty() && Flush()) {
        struct stat st;
        if (stat(target.c_str(), &st) == 0 && fchmod(fd, st.st_mode & 07777) != 0)
            Fail("setting the permissions of " + Quoted(tempPath), errno);
        else if (fsync(fd) != 0) Fail("syncing " + Quoted(tempPath) + " to disk failed", errno);
        else written = IdentityOf(fd);
    }
    if (fd >= 0) {
        const int closed = close(fd);
        fd = -1;
        if (closed != 0) Fail("closing " + Quoted(tempPath) + " failed", errno);
    }
    if (failure.empty() && rename(tempPath.c_str(), target.c_str()) != 0)
        Fail("replacing the file failed", errno);
    if (!failure.empty()) {
        Discard();
        if (access(target.c_str(), F_OK) == 0) failure += "; the previous file is unchanged";
        return FileResult::Failure("Could not write " + Quoted(path) + ": " + failure + ".");
    }
    committed = true;
    tempPath.clear();
    SyncDirectory(DirectoryOf(target));
    return {};
}

FileResult WriteFileAtomically(const std::string& path, std::string_view bytes) {
    AtomicFileWriter writer(path);
    if (writer.Open()) writer.Write(bytes);
    return writer.Commit();
}

FileResult CopyFileAtomically(const std::string& from, const std::string& to) {
    FileReader in(from);
    const auto unread = [&] {
        return FileResult::Failure("Could not read " + Quoted(from) + ": " + in.Status().error + ".");
    };
    if (!in.Ok()) return unread();
    AtomicFileWriter writer(to);
    if (writer.Open()) {
        std::vector<char> chunk(kBufferSize);
        while (const size_t n = in.Read(chunk.data(), chunk.size()))
            writer.Write(std::string_view(chunk.data(), n));
        if (!in.Ok()) return unread();
    }
    return writer.Commit();
}

FileResult MoveAside(const std::string& path, const std::string& tag, std::string& movedTo) {
    const std::string base = BaseNameOf(path);
    const size_t dot = base.rfind('.');
    const std::string stem = path.substr(0, path.size() - base.size()) +
                             (dot == std::string::npos || dot == 0 ? base : base.substr(0, dot));
    const std::string ext = dot == std::string::npos || dot == 0 ? "" : base.substr(dot);
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);

    int err = 0;
    for (int n = 1; n < 100; ++n) {
        std::string candidate = stem + "-" + tag + "-" + stamp;
        if (n > 1) candidate += "-" + std::to_string(n);
        candidate += ext;
        // link() never replaces an existing name; directories and file systems
        // without hard links fall back to a checked rename.
        if (link(path.c_str(), candidate.c_str()) == 0) {
            if (unlink(path.c_str()) != 0) {
                err = errno;
                unlink(candidate.c_str());
                break;
            }
            movedTo = candidate;
            return {};
        }
        err = errno;
        if (err == EEXIST) continue;
        if (err != EPERM && err != EOPNOTSUPP && err != EMLINK) break;
        struct stat st;
        if (lstat(candidate.c_str(), &st) == 0) continue;
        if (rename(path.c_str(), candidate.c_str()) == 0) {
            movedTo = candidate;
            return {};
        }
        err = errno;
        break;
    }
    return FileResult::Failure("Could not move " + Quoted(path) + " aside: " +
                               std::strerror(err ? err : EEXIST) + ".");
}

std::optional<std::string> DanglingLinkTarget(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
    if (stat(path.c_str(), &st) == 0) return std::nullopt;
    std::string target(static_cast<size_t>(PATH_MAX), '\0');
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    target.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return target;
}

bool IsTemporaryFileOf(std::string_view name, std::string_view baseName) {
    // CreateTemporaryFile's six of [A-Za-z0-9].
    constexpr size_t kRandom = 6;
    if (name.size() != baseName.size() + 2 + kRandom) return false;
    if (name[0] != '.' || name.substr(1, baseName.size()) != baseName ||
        name[1 + baseName.size()] != '.')
        return false;
    for (char c : name.substr(name.size() - kRandom))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

RemovedFiles RemoveStaleTemporaryFiles(const std::string& dir,
                                       const std::vector<std::string>& baseNames) {
    RemovedFiles removed;
    DIR* d = opendir(dir.c_str());
    if (!d) return removed;
    while (const dirent* entry = readdir(d)) {
        const std::string_view name = entry->d_name;
        bool ours = false;
        for (const std::string& base : baseNames) ours = ours || IsTemporaryFileOf(name, base);
        if (!ours) continue;
        const std::string path = dir + "/" + std::string(name);
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (unlink(path.c_str()) == 0) {
            removed.names.push_back(path);
            removed.bytes += static_cast<uint64_t>(st.st_size);
        }
    }
    closedir(d);
    return removed;
}
