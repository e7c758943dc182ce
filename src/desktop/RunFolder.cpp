// Choosing, creating and entering the folder Quillane runs in.
#include "RunFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "SafeFile.h"
#include "standalones.h"

namespace {

// Decides where the program keeps its files and where it reads its pictures, then makes the first
// of these the working directory. The inputs are gathered from the process, turned into a choice,
// and the choice is entered and stored as two separate steps. The picture and icon lookups read
// the stored choice, so they follow it only once it has been set; before that they resolve against
// the working directory.
bool IsDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// An empty path becomes "/", the root folder, so callers check for empty first.
std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// Resolves "..", "." and symbolic links when the folder exists, so the log
// and the instance name see one spelling of it.
std::string Canonical(const std::string& path) {
    // With a null buffer realpath allocates the result, which is why it is freed here. On failure
    // the path comes back unchanged.
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string result(real);
    free(real);
    return result;
}

// Empty resources make picture paths relative, e.g. "Images/some.gif".
RunFolder& Current() {
    static RunFolder run{"", "", true};
    return run;
}

}  // namespace

// The portable test comes first, so an "Images" folder in the working directory wins over
// XDG_DATA_HOME and HOME. Nothing is created here.
RunFolder ChooseRunFolder(const RunFolderInputs& inputs, std::string& error) {
    error.clear();
    RunFolder run;
    if (!inputs.workingDirectory.empty() && IsDirectory(WithSlash(inputs.workingDirectory) + "Images")) {
        run.folder = inputs.workingDirectory;
        run.resources = WithSlash(inputs.workingDirectory);
        run.portable = true;
        return run;
    }
    run.portable = false;
    // The base directory rules: a relative or empty XDG_DATA_HOME is ignored.
    if (!inputs.xdgDataHome.empty() && inputs.xdgDataHome[0] == '/') {
        run.folder = WithSlash(inputs.xdgDataHome) + "quillane";
    } else if (!inputs.home.empty() && inputs.home[0] == '/') {
        run.folder = WithSlash(inputs.home) + ".local/share/quillane";
    } else {
        // The returned folder and resources are empty in this case, so error must be checked
        // before the result is used.
        error = "Neither XDG_DATA_HOME nor HOME names a folder to keep Quillane's files in.";
        return run;
    }
    // Installed as <prefix>/bin/quillane with <prefix>/share/quillane/Images,
    // wherever the prefix was moved.
    run.resources = WithSlash(Canonical(DirectoryOf(DirectoryOf(inputs.executable)) +
                                        "/share/quillane"));
    return run;
}

RunFolderInputs ProcessRunFolderInputs() {
    RunFolderInputs inputs;
    // If getcwd fails the field stays empty, which rules out the portable choice.
    if (char* cwd = getcwd(nullptr, 0)) {
        inputs.workingDirectory = cwd;
        free(cwd);
    }
    inputs.executable = Canonical("/proc/self/exe");
    if (const char* value = getenv("XDG_DATA_HOME")) inputs.xdgDataHome = value;
    if (const char* value = getenv("HOME")) inputs.home = value;
    return inputs;
}

// An existing folder counts as success and keeps its permissions; 0700 applies only to folders
// created here.
bool EnterRunFolder(const RunFolder& run, std::string& error) {
    if (g_mkdir_with_parents(run.folder.c_str(), 0700) != 0) {
        error = "Could not create the folder '" + run.folder + "': " + strerror(errno);
        return false;
    }
    if (chdir(run.folder.c_str()) != 0) {
        error = "Could not enter the folder '" + run.folder + "': " + strerror(errno);
        return false;
    }
    return true;
}

const RunFolder& CurrentRunFolder() { return Current(); }

void SetCurrentRunFolder(const RunFolder& run) { Current() = run; }

wxString PicturePath(const wxString& name) {
    return ToWx(Current().resources) + wxT("Images/") + name;
}

// With resources "/opt/q/share/quillane/", the first candidate normalizes to "/opt/q/share/icons".
// A candidate counts only if it holds the one icon file tested below.
wxString IconThemeFolder() {
    for (const wxString& candidate : {wxString(wxT("../icons")), wxString(wxT("Images/icons"))}) {
        wxFileName folder = wxFileName::DirName(ToWx(Current().resources) + candidate);
        folder.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
        if (wxFileExists(folder.GetPath() +
                         wxT("/hicolor/scalable/status/org.quillane.Quillane-some.svg")))
            return folder.GetPath();
    }
    return wxEmptyString;
}

wxString DescribeRunFolder(const RunFolder& run) {
    if (run.portable)
        return wxT("Running in '") + (run.folder.empty() ? wxGetCwd() : ToWx(run.folder)) +
               wxT("', which holds the pictures in 'Images/'; the files are kept in 'User/' there.");
    return wxT("Running in the data folder '") + ToWx(run.folder) +
           wxT("'; the files are kept in 'User/' there, the pictures are read from '") +
           ToWx(run.resources) + wxT("Images/'.");
}
