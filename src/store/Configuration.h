// The settings file "User/config.txt": eight lines (include, reject and
// e-mail texts, four 0/1 switches, the archive limit), written and parsed
// here; the configuration window moves the values in and out of its controls.
#pragma once

#include <optional>
#include <string>

#include <wx/string.h>

#include "SafeFile.h"

// The file's values in passing between file and controls; the controls stay
// the only store of the settings.
struct Configuration {
    wxString filter;
    wxString reject;
    wxString email;
    bool title = false;
    bool description = false;
    bool creator = false;
    bool limit = false;
    // Only a whole base-10 number on the eighth line sets the limit.
    std::optional<long> limitValue;
};

// The file's bytes: "%s\n%s\n%s\n%i\n%i\n%i\n%i\n%i" in UTF-8, no line end at the end.
std::string FormatConfiguration(const Configuration& values);

// Writes the file through AtomicFileWriter.
FileResult SaveConfigurationFile(const std::string& path, const Configuration& values);

// The values of the file, or nothing when it is missing or cannot be read
// (the controls then keep what they hold). Missing lines give empty texts and
// unticked switches and leave the limit unset; lines after the eighth are ignored.
std::optional<Configuration> LoadConfigurationFile(const std::string& path);
