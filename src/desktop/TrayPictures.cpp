// The tray pictures' SVGs, built into the program, drawn with the toolkit's
// SVG renderer.
#include "TrayPictures.h"

#include <wx/bmpbndl.h>

#include "TrayPictureSvgs.h"
#include "AppIdentity.h"

std::string TrayIconName(TrayState state) {
    static const char* const names[] = {"-some", "-none", "-updating", "-error"};
    return std::string(kApplicationId) + names[static_cast<int>(state)];
}

const char* TrayPictureSvg(TrayState state) {
    static const char* const svgs[] = {kSomeSvg, kNoneSvg, kUpdatingSvg, kErrorSvg};
    return svgs[static_cast<int>(state)];
}

wxBitmap DrawTrayPicture(TrayState state, int size) {
    return wxBitmapBundle::FromSVG(TrayPictureSvg(state), wxSize(size, size))
        .GetBitmap(wxSize(size, size));
}
