// Answers to "--version" and "--help" (and their short forms), the refusal of
// anything else, and the check for a display before the program starts.
#include "CommandLine.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <X11/Xlib.h>

namespace {

// Decides from the arguments whether the program runs or just prints an answer, and tests by real
// connections whether a display can be reached. ReadCommandLine touches neither display nor files;
// it returns the texts and exit status for the caller to use. DisplayAvailable tries Wayland first
// and then X, and closes each test connection again, so the toolkit later opens its own.
bool IsVersion(const std::string& word) { return word == "--version" || word == "-V"; }
bool IsHelp(const std::string& word) { return word == "--help" || word == "-h"; }

const char kHelp[] =
    "Usage: quillane [-V | --version | -h | --help]\n"
    "\n"
    "Quillane fetches your RSS feeds and shows the articles that match your filter.\n"
    "It lives in the notification area. As a StatusNotifier item (Xfce, KDE Plasma,\n"
    "waybar) a left click shows the articles, a middle click fetches and a right\n"
    "click opens its menu (Show Articles, Configuration, Fetch Now, Start at Login,\n"
    "Quit); GNOME's AppIndicator extension opens that menu on any click and shows\n"
    "no tooltip. In an XEmbed tray a left click shows the articles and a right\n"
    "click the configuration window. Without a notification area both windows stay\n"
    "open. Started again, it shows the configuration window of the copy that runs.\n"
    "\n"
    "It runs in the working directory when that holds 'Images/', otherwise in\n"
    "$XDG_DATA_HOME/quillane (~/.local/share/quillane), and keeps its files in\n"
    "'User/' there.\n"
    "\n"
    "  -V, --version  print the version and exit\n"
    "  -h, --help     print this help and exit\n";

// Whether a Wayland compositor listens on the socket WAYLAND_DISPLAY names.
bool WaylandListens(const char* name) {
    std::string path = name;
    if (path.empty()) return false;
    // A relative name is looked up in the runtime folder: "wayland-0" with "/run/user/1000" gives
    // "/run/user/1000/wayland-0". An absolute path is used as it stands.
    if (path[0] != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime) return false;
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    // A path as long as sun_path is refused too, because one byte must stay for the ending zero.
    // That zero comes from the cleared structure, as memcpy copies just the characters.
    if (path.size() >= sizeof(address.sun_path)) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Connecting, not just finding the file, tells a live compositor from a socket left behind by
    // one that ended.
    const bool listens = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return listens;
}

}  // namespace

CommandLineAnswer ReadCommandLine(const std::vector<std::string>& arguments) {
    CommandLineAnswer answer;
    // No arguments means a normal start: the defaults of the answer already say run.
    if (arguments.empty()) return answer;
    answer.run = false;
    const std::string& first = arguments[0];
    // The first word that is not an answer standing alone.
    const std::string* unknown = nullptr;
    // An option counts only when alone: "--help foo" reports "foo", "foo --help" also reports
    // "foo", and "-V -h" reports "-h".
    if (!IsVersion(first) && !IsHelp(first))
        unknown = &first;
    else if (arguments.size() > 1)
        unknown = &arguments[1];
    if (unknown) {
        answer.exitStatus = 2;
        answer.error = "quillane: unknown argument '" + *unknown +
                       "' (Quillane takes one option at most: -V/--version or -h/--help)\n";
    } else if (IsVersion(first)) {
        answer.out = "quillane " QUILLANE_VERSION "\n";
    } else {
        answer.out = kHelp;
    }
    return answer;
}

bool DisplayAvailable() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A failed Wayland test is not final, since an X server may still be reachable through
    // DISPLAY.
    if (wayland && WaylandListens(wayland)) return true;
    const char* x = std::getenv("DISPLAY");
    if (!x || !*x) return false;
    Display* display = XOpenDisplay(x);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}
