// Reading and writing an on/off setting's file.
#include "SwitchFile.h"

#include "FileRead.h"
#include "standalones.h"

bool ReadSwitchFile(const std::string& path, bool fallback) {
    std::string bytes;
    if (ReadWholeFile(path, bytes, 64).status != ReadStatus::Read) return fallback;
    // As written, or as typed by hand without the line end.
    const std::string_view word = TrimRight(bytes);
    if (word == "on") return true;
    if (word == "off") return false;
    return fallback;
}

FileResult WriteSwitchFile(const std::string& path, bool on) {
    return WriteFileAtomically(path, on ? "on\n" : "off\n");
}
