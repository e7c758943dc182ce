// Answers to "--version" and "--help", and the refusal of anything else.
#include "CommandLine.h"

CommandLineAnswer ReadCommandLine(const std::vector<std::string>& arguments) {
    CommandLineAnswer answer;
    if (arguments.empty()) return answer;
    answer.run = false;
    const std::string& first = arguments[0];
    if (arguments.size() == 1 && first == "--version") {
        answer.out = "quillane " QUILLANE_VERSION "\n";
    } else if (arguments.size() == 1 && first == "--help") {
        answer.out =
            "Usage: quillane [--version | --help]\n"
            "\n"
            "Quillane fetches your RSS feeds and shows the articles that match your filter.\n"
            "It lives in the notification area: a left click shows the articles, a right\n"
            "click the configuration window. Started again, it shows the configuration\n"
            "window of the copy that runs.\n"
            "\n"
            "It runs in the working directory when that holds 'Images/', otherwise in\n"
            "$XDG_DATA_HOME/quillane (~/.local/share/quillane), and keeps its files in\n"
            "'User/' there.\n"
            "\n"
            "  --version  print the version and exit\n"
            "  --help     print this help and exit\n";
    } else {
        answer.exitStatus = 2;
        answer.error = "quillane: unknown argument '" + first +
                       "' (Quillane takes no options but --version and --help)\n";
    }
    return answer;
}
