// The command line: Quillane takes no options but "--version" and "--help",
// which answer without a display.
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
