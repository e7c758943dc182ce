// The command line: Quillane takes no options but "--version" (-V) and
// "--help" (-h), which answer without a display; and the check that there is
// a display to start on.
#pragma once

#include <string>
#include <vector>

struct CommandLineAnswer {
    bool run = true;      // start the program
    int exitStatus = 0;   // when not run
    std::string out;      // for standard output
    std::string error;    // for standard error
};

CommandLineAnswer ReadCommandLine(const std::vector<std::string>& arguments);

// Whether a Wayland compositor or an X server can be reached through the
// environment (WAYLAND_DISPLAY, DISPLAY), as the toolkit will look for them.
bool DisplayAvailable();
