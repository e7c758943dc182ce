// The settings file "User/config.txt": eight lines (include, reject and
// e-mail texts, four 0/1 switches, the archive limit), written and parsed
// here; the configuration window moves the values in and out of its controls.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "SafeFile.h"

// The range of the archive limit (the spin control's range).
constexpr long kArchiveLimitMin = 100;
constexpr long kArchiveLimitMax = 1000000;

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
    // Only a whole base-10 number on the eighth line sets the limit; one
    // outside kArchiveLimitMin to kArchiveLimitMax is clamped into it.
    std::optional<long> limitValue;
    // Lines of the file that are not what the program writes there, each as
    // "line N ("text") " and what was wrong. A file with any of them, or with
    // fewer than eight lines, never switches the archive limit on: a line
    // break pasted into a text once shifted every later line, and the
    // archive was cut to whatever number landed on the eighth.
    std::vector<wxString> ignored;
};

// text with every line break ("\r\n", "\n", "\r") replaced by a blank: a
// text setting is one line of the file.
wxString WithoutLineBreaks(wxString text);

// The file's bytes: "%s\n%s\n%s\n%i\n%i\n%i\n%i\n%i" in UTF-8, no line end at
// the end. Line breaks inside the texts become blanks (WithoutLineBreaks).
std::string FormatConfiguration(const Configuration& values);

// Writes the file through AtomicFileWriter.
FileResult SaveConfigurationFile(const std::string& path, const Configuration& values);

// The values of the file, or nothing when it is missing or cannot be read
// (the controls then keep what they hold). Missing lines give empty texts and
// unticked switches and leave the limit unset; lines after the eighth are
// ignored. See Configuration::ignored for files not in the written form.
std::optional<Configuration> LoadConfigurationFile(const std::string& path);
