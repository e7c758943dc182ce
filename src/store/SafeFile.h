// Crash-safe file replacement: a file is written whole to a temporary file
// beside it, synced to disk and then renamed over the old one, so a save that
// dies halfway leaves the previous file as it was. Also moving a file aside
// without replacing anything, and a safe copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The outcome of a file operation. error names the file and says what failed.
struct FileResult {
    bool ok = true;
    std::string error;
    explicit operator bool() const { return ok; }
    static FileResult Failure(std::string text) { return FileResult{false, std::move(text)}; }
};

// What tells one version of a file from another: a file replaced by another
// program, written in place or appended to differs in at least one of these.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t mtimeSeconds = 0;
    int64_t mtimeNanoseconds = 0;
    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               mtimeSeconds == o.mtimeSeconds && mtimeNanoseconds == o.mtimeNanoseconds;
    }
    bool operator!=(const FileIdentity& o) const { return !(*this == o); }
};

// The identity of the file at path (a symbolic link followed); nothing when
// there is no such file.
std::optional<FileIdentity> IdentityOf(const std::string& path);
FileIdentity IdentityOf(int fd);

// Streams the new contents of one file. Nothing is visible at the path until
// Commit succeeds; a writer destroyed without a successful Commit removes its
// temporary file. A new file gets the usual permissions (0666 less the umask,
// or what the folder's default access list gives), a replaced file keeps its
// mode, and a symbolic link is written through. A symbolic link whose target
// is missing is refused, never replaced. Writes past a file-size limit fail
// (EFBIG) instead of ending the process: the store ignores SIGXFSZ unless the
// program handles it.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::string path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary file. On failure Commit reports why.
    bool Open();
    // Buffered; the first failure is kept and later writes are ignored.
    void Write(std::string_view bytes);
    // Flushes, syncs and closes the temporary file, then renames it over the
    // target. On any failure the temporary file is removed and the old file stays.
    FileResult Commit();
    // After a successful Commit: the identity of the file now at the path.
    const FileIdentity& Written() const { return written; }

private:
    bool Flush();
    void WriteBehind();
    void Fail(const std::string& step, int err);
    void Discard();

    std::string path;    // as given, for messages
    std::string target;  // where the bytes really go (a link's destination)
    std::string tempPath;
    int fd = -1;
    std::vector<char> buffer;
    size_t used = 0;
    // Write-behind: the bytes handed to the file so far, and where the range
    // whose write-back was started last begins.
    off_t handedOver = 0;
    off_t writingBackFrom = 0;
    std::string failure;  // empty while all went well
    bool committed = false;
    FileIdentity written;
};

enum class AppendStatus {
    Appended,  // bytes are on disk at the end of the file
    Changed,   // the file is not the one expected (or cannot be opened): nothing written
    Failed,    // the write or the sync failed; see result
};

struct AppendResult {
    AppendStatus status = AppendStatus::Changed;
    FileResult result;      // for Failed: why, in the words of a failed Commit
    FileIdentity identity;  // for Appended: the file's identity now
};

// Appends bytes to the file at path and syncs them, only when the file is
// still the one identified by expected. A failed write (a full disk, a
// file-size limit) cuts the file back to its previous length, so no partial
// line stays behind.
AppendResult AppendToFile(const std::string& path, std::string_view bytes,
                          const FileIdentity& expected);

// Replaces the file at path with bytes, through AtomicFileWriter.
FileResult WriteFileAtomically(const std::string& path, std::string_view bytes);

// Copies from to to, replacing to only when the whole copy is on disk.
FileResult CopyFileAtomically(const std::string& from, const std::string& to);

// Renames the file (or directory) at path to a free name beside it built from
// tag, "User/master.txt" -> "User/master-<tag>-20240131-235959.txt" (with a
// number added when that name is taken), never replacing anything. On success
// movedTo holds the new name.
FileResult MoveAside(const std::string& path, const std::string& tag, std::string& movedTo);

// The target of the symbolic link at path when following it finds nothing
// (a link into a drive that is not mounted); nothing for a link that
// resolves, a plain file or no file at all.
std::optional<std::string> DanglingLinkTarget(const std::string& path);

// The folder a path names a file in: "." for a bare name, "/" at the root.
std::string DirectoryOf(const std::string& path);

// The temporary file names AtomicFileWriter makes for a file called
// baseName: "." + baseName + "." + six letters or digits.
bool IsTemporaryFileOf(std::string_view name, std::string_view baseName);

struct RemovedFiles {
    std::vector<std::string> names;
    uint64_t bytes = 0;
};

// Removes from dir the plain files named as AtomicFileWriter's temporary
// files of any of baseNames: what a process killed in the middle of a save
// leaves. Only safe while no other process saves into dir (the instance lock).
RemovedFiles RemoveStaleTemporaryFiles(const std::string& dir,
                                       const std::vector<std::string>& baseNames);
