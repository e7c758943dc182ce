// render_icons: writes the tray pictures as PNG files of the icon theme,
// drawn for each size, for installation: render_icons FOLDER SIZE...
// makes FOLDER/<size>x<size>/status/<name>.png.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>

#include "TrayPictures.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: render_icons FOLDER SIZE...\n");
        return 2;
    }
    wxInitializer toolkit;
    wxImage::AddHandler(new wxPNGHandler);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const std::string folder =
            std::string(argv[1]) + "/" + argv[i] + "x" + argv[i] + "/status";
        wxFileName::Mkdir(folder, 0755, wxPATH_MKDIR_FULL);
        for (TrayState state : {TrayState::Some, TrayState::None, TrayState::Updating,
                                TrayState::Error}) {
            const std::string path = folder + "/" + TrayIconName(state) + ".png";
            if (!DrawTrayPicture(state, size).ConvertToImage().SaveFile(path, wxBITMAP_TYPE_PNG)) {
                fprintf(stderr, "render_icons: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    }
    return 0;
}
