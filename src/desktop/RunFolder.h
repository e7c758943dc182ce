// The folder Quillane runs in: the working directory when it holds "Images/"
// (the source tree, a portable folder), else the user's data folder, with the
// pictures from the installed share folder.
#pragma once

#include <string>

#include <wx/string.h>

struct RunFolder {
    std::string folder;     // becomes the working directory; "User/" goes inside
    std::string resources;  // the folder that holds "Images/", with a trailing '/'
    bool portable = true;   // folder holds "Images/" itself
};

// What the process sees of its surroundings, so the choice can be tested.
struct RunFolderInputs {
    std::string workingDirectory;
    std::string executable;   // absolute path of the running program
    std::string xdgDataHome;  // empty when unset
    std::string home;         // empty when unset
};

// Chooses the folder, or says in error why none can be found (no home).
RunFolder ChooseRunFolder(const RunFolderInputs& inputs, std::string& error);

// Reads the inputs from the process: its working directory, /proc/self/exe
// and the environment.
RunFolderInputs ProcessRunFolderInputs();

// Creates the folder if needed (with its parents, private to the user) and
// makes it the working directory. On failure says why in error.
bool EnterRunFolder(const RunFolder& run, std::string& error);

// The folder chosen at start-up; until the program sets one, the working
// directory with its own "Images/", as the windows' tests have it.
const RunFolder& CurrentRunFolder();
void SetCurrentRunFolder(const RunFolder& run);

// Path of one of the program's pictures ("some.gif"), as the windows open it.
wxString PicturePath(const wxString& name);
// The icon theme folder that holds the tray's themed icons beside the
// program's pictures: "<prefix>/share/icons" of an installed program, or
// "Images/icons" of a portable folder that carries one; empty when none does.
wxString IconThemeFolder();

// Log lines that tell where the files and pictures are.
wxString DescribeRunFolder(const RunFolder& run);
