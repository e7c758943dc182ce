// A setting that is on or off, kept in a small file of its own: "on" or
// "off" and a line feed.
#pragma once

#include <string>

#include "SafeFile.h"

// The setting in the file at path ("on" or "off", trailing white space
// ignored); fallback when the file is missing, unreadable or holds anything
// else.
bool ReadSwitchFile(const std::string& path, bool fallback);

// Writes the file crash-safely (WriteFileAtomically).
FileResult WriteSwitchFile(const std::string& path, bool on);
