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

// Streams the new contents of one file. Nothing is visible at the path until
// Commit succeeds; a writer destroyed without a successful Commit removes its
// temporary file. A new file gets the usual permissions (0666 less the umask),
// a replaced file keeps its mode, and a symbolic link is written through. A
// symbolic link whose target is missing is refused, never replaced.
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

private:
    bool Flush();
    void Fail(const std::string& step, int err);
    void Discard();

    std::string path;    // as given, for messages
    std::string target;  // where the bytes really go (a link's destination)
    std::string tempPath;
    int fd = -1;
    std::vector<char> buffer;
    size_t used = 0;
    std::string failure;  // empty while all went well
    bool committed = false;
};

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
