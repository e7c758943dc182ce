// Start at login: an XDG autostart entry "quillane.desktop" in the user's
// autostart folder. The file's presence is the setting.
#pragma once

#include <string>

#include "SafeFile.h"

// "$XDG_CONFIG_HOME/autostart/quillane.desktop", or under "~/.config" when
// XDG_CONFIG_HOME is unset or relative; empty when neither is known.
std::string AutostartPath();

bool StartsAtLogin();

// The entry that starts executable in folder (folder empty: the program
// chooses its folder itself), in the desktop entry format.
std::string AutostartEntry(const std::string& executable, const std::string& folder);

// Writes the entry (creating the autostart folder) or removes it. error names
// the file and the reason. An entry that the desktop would not run as written
// (read back as GLib's launcher reads it) is removed again and reported.
FileResult SetStartAtLogin(bool on, const std::string& executable, const std::string& folder);

// The same for the running program: its executable, and its folder when it
// runs in a folder of its own (a source tree, a portable folder).
FileResult SetStartAtLogin(bool on);
