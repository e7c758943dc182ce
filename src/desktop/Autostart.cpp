// Start at login through an XDG autostart entry, written with GLib's key files
// and read back with GLib's launcher to be sure the desktop can run it.
#include "Autostart.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <gio/gdesktopappinfo.h>
#include <glib.h>

#include "RunFolder.h"

namespace {

// Exec takes a command line: the program quoted for its own word rules,
// then "%" doubled, since "%" starts a field code. The key file writer adds
// the string escapes (backslashes doubled) on top.
std::string QuoteExecArgument(const std::string& word) {
    std::string quoted = "\"";
    for (char c : word) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

// Why the desktop would not start executable in folder from the entry at
// path, read the way GLib's launcher reads it; empty when it would.
std::string WhyEntryFails(const std::string& path, const std::string& executable,
                          const std::string& folder) {
    std::unique_ptr<GDesktopAppInfo, decltype(&g_object_unref)> info(
        g_desktop_app_info_new_from_filename(path.c_str()), g_object_unref);
    // GLib refuses an entry whose program it cannot find as written, before
    // any "%%" becomes "%".
    if (!info) return "the desktop cannot read it, or cannot find the program it names";
    const char* exec = g_app_info_get_commandline(G_APP_INFO(info.get()));
    gchar** words = nullptr;
    gint count = 0;
    if (!exec || !g_shell_parse_argv(exec, &count, &words, nullptr))
        return "its command line cannot be read";
    // The launcher turns "%%" into "%" in each word; any other "%" is a field code.
    std::string program;
    bool fieldCode = false;
    for (const char* c = words[0]; *c; ++c) {
        if (*c == '%') {
            if (c[1] != '%') fieldCode = true;
            else ++c;
        }
        program += *c;
    }
    g_strfreev(words);
    if (count != 1 || fieldCode || program != executable)
        return "it would not run '" + executable + "'";
    if (!folder.empty()) {
        gchar* read = g_desktop_app_info_get_string(info.get(), G_KEY_FILE_DESKTOP_KEY_PATH);
        const bool same = read && folder == read;
        g_free(read);
        if (!same) return "it would not start in '" + folder + "'";
    }
    return "";
}

}  // namespace

std::string AutostartPath() {
    const char* config = getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config && config[0] == '/') {
        base = config;
    } else {
        const char* home = getenv("HOME");
        if (!home || home[0] != '/') return "";
        base = std::string(home) + "/.config";
    }
    return base + "/autostart/quillane.desktop";
}

bool StartsAtLogin() {
    const std::string path = AutostartPath();
    return !path.empty() && access(path.c_str(), F_OK) == 0;
}

std::string AutostartEntry(const std::string& executable, const std::string& folder) {
    std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> file(g_key_file_new(), g_key_file_free);
    const char* group = G_KEY_FILE_DESKTOP_GROUP;
    g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_TYPE, "Application");
    g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_NAME, "Quillane");
    g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_COMMENT,
                          "Filter RSS feeds for the topics you follow");
    g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_EXEC,
                          QuoteExecArgument(executable).c_str());
    // A program removed since is not started (nor complained about) at login.
    g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_TRY_EXEC, executable.c_str());
    if (!folder.empty())
        g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_PATH, folder.c_str());
    g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_ICON, "org.quillane.Quillane");
    g_key_file_set_boolean(file.get(), group, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
    gsize length = 0;
    gchar* data = g_key_file_to_data(file.get(), &length, nullptr);
    std::string text(data, length);
    g_free(data);
    return text;
}

FileResult SetStartAtLogin(bool on, const std::string& executable, const std::string& folder) {
    const std::string path = AutostartPath();
    if (path.empty())
        return FileResult::Failure("Neither XDG_CONFIG_HOME nor HOME names the autostart folder.");
    if (!on) {
        if (unlink(path.c_str()) == 0 || errno == ENOENT) return {};
        return FileResult::Failure("Could not remove '" + path + "': " + strerror(errno));
    }
    // A line break cannot be written into a desktop entry's Exec or Path, nor
    // anything but UTF-8 text.
    if (executable.find('\n') != std::string::npos || folder.find('\n') != std::string::npos)
        return FileResult::Failure("Cannot write '" + path +
                                   "': the program's path holds a line break.");
    if (!g_utf8_validate(executable.c_str(), -1, nullptr) ||
        !g_utf8_validate(folder.c_str(), -1, nullptr))
        return FileResult::Failure("Quillane cannot start at login from here: the path of its "
                                   "folder is not UTF-8 text, which a desktop entry cannot hold. "
                                   "Move Quillane to a folder with a plain name.");
    const std::string dir = path.substr(0, path.rfind('/'));
    if (g_mkdir_with_parents(dir.c_str(), 0700) != 0)
        return FileResult::Failure("Could not create the folder '" + dir + "': " + strerror(errno));
    const FileResult written = WriteFileAtomically(path, AutostartEntry(executable, folder));
    if (!written) return written;
    const std::string why = WhyEntryFails(path, executable, folder);
    if (why.empty()) return written;
    unlink(path.c_str());
    return FileResult::Failure("Quillane cannot start at login from here: the desktop would not "
                               "run the entry '" + path + "' (" + why +
                               "), so it was removed. Move Quillane to a folder with a plain name.");
}

FileResult SetStartAtLogin(bool on) {
    const RunFolderInputs process = ProcessRunFolderInputs();
    const RunFolder& run = CurrentRunFolder();
    std::string folder;
    if (run.portable) folder = run.folder.empty() ? process.workingDirectory : run.folder;
    return SetStartAtLogin(on, process.executable, folder);
}
