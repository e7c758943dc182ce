// Reading a text file line by line as bytes, streaming, with the line ends
// and byte-order marks that the program's files may carry.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "FileRead.h"

struct ReadResult {
    ReadStatus status = ReadStatus::Missing;
    std::string error;  // for Unreadable: what went wrong
    // Every line ended in "\n" alone, and the bytes were passed on as they
    // stand: no byte-order mark, no conversion, no Latin-1 line.
    bool plain = true;
    // The length of a last line without a line end (0 when the file ends
    // with one), and of the same line when it was not passed on.
    size_t unterminatedBytes = 0;
    size_t droppedBytes = 0;
    // keepReading asked to stop: onLine saw only the lines before.
    bool stopped = false;
};

struct ReadOptions {
    // When set, a last line without a line end is passed on only when this
    // says it is whole: in a file that is only ever appended to in whole
    // lines, anything else is what an interrupted write left. It gets the
    // line's bytes as they stand in the file (or converted from UTF-16/32).
    bool (*isCompleteLastLine)(std::string_view line) = nullptr;
    // When set, asked after each piece of the file with the bytes read so
    // far (and their lines passed on): false stops the read there.
    std::function<bool(uint64_t bytesRead)> keepReading;
};

// Calls onLine for every line of the file, in order, without its line end,
// as UTF-8. "\n", "\r\n" and a lone "\r" end a line; a last line without a
// line end counts, and an empty file has no line. A UTF-8 byte-order mark is
// skipped; a file that starts with a UTF-16 or UTF-32 byte-order mark is
// converted to UTF-8. A line that is not valid UTF-8 is decoded as Latin-1
// (Utf8Line). A symbolic link whose target is missing is Unreadable, not
// Missing. When the status is Unreadable, onLine may already have seen some lines.
ReadResult ReadLines(const std::string& path, const std::function<void(std::string_view)>& onLine,
                     const ReadOptions& options = {});

// True when bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);
// True when bytes are well-formed UTF-8 holding no NUL and no "\r": lines
// that ReadLines would pass on exactly as they stand, split at "\n" alone.
bool IsPlainUtf8(std::string_view bytes);

// line itself when it is valid UTF-8; otherwise line decoded as Latin-1
// into scratch, as the toolkit's automatic conversion reads a file that is
// not UTF-8. A hand-edited file in the old 8-bit encoding thus keeps its
// letters, and nothing becomes U+FFFD on the way to a file the program writes.
std::string_view Utf8Line(std::string_view line, std::string& scratch);
