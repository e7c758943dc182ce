// The command line: "--version"/"-V" and "--help"/"-h" answer, anything else is refused
// with status 2, no argument starts the program.
#include <gtest/gtest.h>

#include "CommandLine.h"

namespace {

TEST(CommandLine, AnswersRefusesOrRuns) {
    struct Case {
        std::vector<std::string> arguments;
        bool run;
        int status;
        const char* out;    // part of standard output
        const char* error;  // part of standard error
    };
    const Case cases[] = {
        {{}, true, 0, "", ""},
        {{"--version"}, false, 0, "quillane 1.", ""},
        {{"--help"}, false, 0, "Usage: quillane", ""},
        {{"--verbose"}, false, 2, "", "unknown argument '--verbose'"},
        {{"feeds.txt"}, false, 2, "", "unknown argument 'feeds.txt'"},
        {{"-V"}, false, 0, "quillane 1.", ""},
        {{"-h"}, false, 0, "Usage: quillane", ""},
        // The word named is the one that is wrong, not the option before it.
        {{"--version", "--help"}, false, 2, "", "unknown argument '--help'"},
        {{"-h", "feeds.txt"}, false, 2, "", "unknown argument 'feeds.txt'"},
        {{"feeds.txt", "--version"}, false, 2, "", "unknown argument 'feeds.txt'"},
        {{"-v"}, false, 2, "", "unknown argument '-v'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
        const CommandLineAnswer answer = ReadCommandLine(c.arguments);
        EXPECT_EQ(answer.run, c.run);
        EXPECT_EQ(answer.exitStatus, c.status);
        EXPECT_NE(answer.out.find(c.out), std::string::npos) << answer.out;
        EXPECT_NE(answer.error.find(c.error), std::string::npos) << answer.error;
        if (!*c.out) {
            EXPECT_EQ(answer.out, "");
        }
        if (!*c.error) {
            EXPECT_EQ(answer.error, "");
        }
    }
}

}  // namespace
