// Reading a text file line by line as bytes, streaming, with the line ends
// and byte-order marks that the program's files may carry.
#pragma once

#include <functional>
#include <string>
#include <string_view>

enum class ReadStatus {
    Missing,     // no file at the path
    Read,        // every line was passed on
    Unreadable,  // the file exists but could not be opened, read or converted
};

struct ReadResult {
    ReadStatus status = ReadStatus::Missing;
    std::string error;  // for Unreadable: what went wrong
};

// Calls onLine for every line of the file, in order, without its line end.
// "\n", "\r\n" and a lone "\r" end a line; a last line without a line end
// counts, and an empty file has no line. A UTF-8 byte-order mark is skipped;
// a file that starts with a UTF-16 or UTF-32 byte-order mark is converted to
// UTF-8. Any other bytes, valid UTF-8 or not, are passed on unchanged. When
// the status is Unreadable, onLine may already have seen some lines.
ReadResult ReadLines(const std::string& path, const std::function<void(std::string_view)>& onLine);
