// Streaming line reader of the program's text files.
#include "TextLines.h"

#include <cstring>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <wx/strconv.h>
#include <wx/string.h>

#include "standalones.h"

namespace {

// Cuts a byte stream fed in chunks into lines; a line may span chunks.
class LineSplitter {
public:
    explicit LineSplitter(const std::function<void(std::string_view)>& onLine_) : onLine(onLine_) {}

    void Feed(std::string_view data) {
        // A "\r" that ended the previous chunk and a "\n" that starts this
        // one are a single line end.
        if (afterCR && !data.empty() && data.front() == '\n') data.remove_prefix(1);
        afterCR = false;
        size_t start = 0;
        // memchr finds line ends many bytes at a time; each kind's next
        // position is kept until passed, so lone "\r"s never rescan the rest.
        const char* base = data.data();
        const size_t size = data.size();
        const auto findFrom = [&](char c, size_t from) {
            if (from >= size) return size;
            const void* p = std::memchr(base + from, c, size - from);
            return p ? static_cast<size_t>(static_cast<const char*>(p) - base) : size;
        };
        size_t nextLF = findFrom('\n', 0);
        size_t nextCR = findFrom('\r', 0);
        for (size_t i = 0; i < size; ++i) {
            if (nextLF < i) nextLF = findFrom('\n', i);
            if (nextCR < i) nextCR = findFrom('\r', i);
            i = std::min(nextLF, nextCR);
            if (i >= size) break;
            const char c = data[i];
            const std::string_view piece = data.substr(start, i - start);
            if (pending.empty()) {
                onLine(piece);
            } else {
                pending.append(piece);
                onLine(pending);
                pending.clear();
            }
            if (c == '\r') {
                sawCR = true;
                if (i + 1 < data.size()) {
                    if (data[i + 1] == '\n') ++i;
                } else {
                    afterCR = true;
                }
            }
            start = i + 1;
        }
        pending.append(data.substr(start));
    }

    // Passes on the unfinished last line unless isComplete says it is not
    // whole; gives its length, and whether it was dropped.
    size_t Finish(bool (*isComplete)(std::string_view), bool& dropped) {
        const size_t unfinished = pending.size();
        dropped = unfinished && isComplete && !isComplete(pending);
        if (unfinished && !dropped) onLine(pending);
        pending.clear();
        return unfinished;
    }

    bool SawCR() const { return sawCR; }

private:
    const std::function<void(std::string_view)>& onLine;
    std::string pending;  // the unfinished last line of the chunks so far
    bool afterCR = false;
    bool sawCR = false;  // some line ended in "\r" or "\r\n"
};

std::unique_ptr<wxMBConv> WideConverterFor(std::string_view head, size_t& bomSize) {
    using namespace std::string_view_literals;
    if (head.substr(0, 4) == "\xFF\xFE\0\0"sv) { bomSize = 4; return std::make_unique<wxMBConvUTF32LE>(); }
    if (head.substr(0, 4) == "\0\0\xFE\xFF"sv) { bomSize = 4; return std::make_unique<wxMBConvUTF32BE>(); }
    if (head.substr(0, 2) == "\xFF\xFE"sv) { bomSize = 2; return std::make_unique<wxMBConvUTF16LE>(); }
    if (head.substr(0, 2) == "\xFE\xFF"sv) { bomSize = 2; return std::make_unique<wxMBConvUTF16BE>(); }
    return nullptr;
}

ReadResult Unreadable(const std::string& why) { return {ReadStatus::Unreadable, why}; }

}  // namespace

namespace {

// Whether bytes are well-formed UTF-8; when plain, also free of NUL and "\r".
// ASCII, nearly every byte of the program's files, is checked eight bytes
// at a time.
template <bool plain>
bool ScanUtf8(std::string_view bytes) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    // Whether some byte of x is zero, for a whole word at once.
    const auto hasZeroByte = [](uint64_t x) { return ((x - kOnes) & ~x & kHighs) != 0; };
    const size_t size = bytes.size();
    size_t i = 0;
    while (i < size) {
        if (i + 8 <= size) {
            uint64_t block;
            std::memcpy(&block, bytes.data() + i, 8);
            if ((block & kHighs) == 0 &&
                (!plain || (!hasZeroByte(block) && !hasZeroByte(block ^ (kOnes * '\r'))))) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (plain && (c == 0 || c == '\r')) return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        char32_t cp;
        const size_t n = DecodeUtf8(bytes, i, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) { return ScanUtf8<false>(bytes); }
bool IsPlainUtf8(std::string_view bytes) { return ScanUtf8<true>(bytes); }

std::string_view Utf8Line(std::string_view line, std::string& scratch) {
    if (IsValidUtf8(line)) return line;
    scratch.clear();
    scratch.reserve(line.size() * 2);
    for (char c : line) AppendUtf8(scratch, static_cast<unsigned char>(c));
    return scratch;
}

ReadResult ReadLines(const std::string& path, const std::function<void(std::string_view)>& onLine,
                     const ReadOptions& options) {
    FileReader file(path);
    if (!file.Ok()) return {file.Status().status, file.Status().error};
    std::string scratch;
    bool converted = false;
    const std::function<void(std::string_view)> asUtf8 = [&](std::string_view line) {
        const std::string_view text = Utf8Line(line, scratch);
        converted = converted || text.data() != line.data();
        onLine(text);
    };
    LineSplitter lines(asUtf8);
    std::vector<char> chunk(1 << 22);
    std::unique_ptr<wxMBConv> wide;
    std::string wideBytes;  // a UTF-16/32 file is converted whole
    bool first = true;
    size_t got;
    uint64_t done = 0;
    while ((got = file.Read(chunk.data(), chunk.size())) > 0) {
        done += got;
        std::string_view data(chunk.data(), got);
        if (first) {
            first = false;
            size_t bomSize = 0;
            wide = WideConverterFor(data, bomSize);
            if (wide) {
                data.remove_prefix(bomSize);
            } else if (data.substr(0, 3) == "\xEF\xBB\xBF") {
                data.remove_prefix(3);
                converted = true;  // the mark is not written back
            }
        }
        if (wide) wideBytes.append(data);
        else lines.Feed(data);
        if (options.keepReading && !options.keepReading(done)) {
            ReadResult stopped{ReadStatus::Read, {}};
            stopped.stopped = true;
            return stopped;
        }
    }
    if (!file.Ok()) return Unreadable(file.Status().error);
    if (wide) {
        const wxString text(wideBytes.data(), *wide, wideBytes.size());
        if (text.empty() && !wideBytes.empty())
            return Unreadable("it is marked as UTF-16 or UTF-32 text but does not convert");
        const wxScopedCharBuffer utf8 = text.utf8_str();
        lines.Feed(std::string_view(utf8.data(), utf8.length()));
    }
    ReadResult result{ReadStatus::Read, {}};
    bool dropped = false;
    result.unterminatedBytes = lines.Finish(options.isCompleteLastLine, dropped);
    if (dropped) result.droppedBytes = result.unterminatedBytes;
    result.plain = !wide && !converted && !lines.SawCR() && result.unterminatedBytes == 0;
    return result;
}
