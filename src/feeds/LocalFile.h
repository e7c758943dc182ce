// Reading a feed from a local file ("file:" addresses) the way a download
// reads a server's answer: bounded in size and time, and stoppable at once.
#pragma once

#include <string>

#include "Downloads.h"

// The path a "file:" address names (percent-decoded; relative ones are read
// from the working folder). False when it names none: another host than
// this one, or a path that holds a null byte.
bool PathOfFileAddress(const std::string& address, std::string& path);

// Reads the file at path into result (outcome Ok and body), or says why not:
// TooLarge past options.maxBytes, TooSlow past options.totalSeconds, and
// Unreadable with the reason in detail for a missing file, a folder, a
// refused open or nothing read for options.stallSeconds (a FIFO nobody
// writes). Never blocks on the file: the store's FileReader waits for a
// FIFO or a device with poll, and the read ends at once when stopFd
// becomes readable.
void ReadLocalFile(const std::string& path, const DownloadOptions& options, int stopFd,
                   DownloadResult& result);
