// The tray pictures' SVGs, built into the program, drawn with the toolkit's
// SVG renderer.
#include "TrayPictures.h"

#include <algorithm>

#include <wx/bmpbndl.h>

#include "TrayPictureSvgs.h"
#include "AppIdentity.h"

// Maps each tray state to a theme icon name and an SVG, and joins SVG and GIF in one bitmap
// bundle. Both tables are indexed by the enum's value, so their order must stay Some, None,
// Updating, Error. The bundle asks DrawTrayPicture for any size but the GIF's own.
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

namespace {

class TrayPictureSizes : public wxBitmapBundleImpl {
public:
    TrayPictureSizes(TrayState state, const wxBitmap& gif) : state(state), gif(gif) {}

    wxSize GetDefaultSize() const override { return gif.GetSize(); }
    wxSize GetPreferredBitmapSizeAtScale(double scale) const override {
        return gif.GetSize() * scale;
    }
    // Pictures are square, so the shorter side decides: a request for 24 by 32 gets 24 by 24.
    wxBitmap GetBitmap(const wxSize& size) override {
        if (size == gif.GetSize()) return gif;
        return DrawTrayPicture(state, std::min(size.x, size.y));
    }

private:
    const TrayState state;
    const wxBitmap gif;
};

}  // namespace

wxBitmapBundle TrayPictureBundle(TrayState state, const wxBitmap& gif) {
    // The bundle takes ownership of the new object.
    return wxBitmapBundle::FromImpl(new TrayPictureSizes(state, gif));
}
