// Tray pictures as StatusNotifier pixmaps: ARGB in network byte order,
// transparent where the picture is.
#include <gtest/gtest.h>

#include <wx/image.h>

#include "StatusNotifierTray.h"

namespace {

TEST(TrayPixmap, PixelsAreArgbInNetworkOrderRowByRow) {
    wxImage image(2, 2);
    image.SetRGB(0, 0, 10, 20, 30);
    image.SetRGB(1, 0, 40, 50, 60);
    image.SetRGB(0, 1, 70, 80, 90);
    image.SetRGB(1, 1, 100, 110, 120);
    const std::vector<unsigned char> expected = {255, 10, 20, 30,  255, 40,  50,  60,
                                                 255, 70, 80, 90,  255, 100, 110, 120};
    EXPECT_EQ(NetworkArgb(image), expected);
}

TEST(TrayPixmap, MaskAndAlphaBecomeTheAlphaByte) {
    wxImage masked(2, 1);
    masked.SetRGB(0, 0, 1, 2, 3);
    masked.SetRGB(1, 0, 255, 0, 255);
    masked.SetMaskColour(255, 0, 255);
    const std::vector<unsigned char> maskedPixels = NetworkArgb(masked);
    ASSERT_EQ(maskedPixels.size(), 8u);
    EXPECT_EQ(maskedPixels[0], 255);
    EXPECT_EQ(maskedPixels[4], 0);

    wxImage translucent(1, 1);
    translucent.SetRGB(0, 0, 9, 8, 7);
    translucent.SetAlpha();
    translucent.SetAlpha(0, 0, 128);
    EXPECT_EQ(NetworkArgb(translucent), (std::vector<unsigned char>{128, 9, 8, 7}));
}

TEST(TrayPixmap, TheShippedPicturesKeepTheirSizeAndTransparentCorners) {
    wxImage::AddHandler(new wxGIFHandler);
    for (const char* name : {"some", "none", "updating", "error"}) {
        SCOPED_TRACE(name);
        wxImage image;
        ASSERT_TRUE(image.LoadFile(std::string(QUILLANE_SOURCE_DIR) + "/Images/" + name + ".gif",
                                   wxBITMAP_TYPE_GIF));
        const std::vector<unsigned char> pixels = NetworkArgb(image);
        EXPECT_EQ(pixels.size(), static_cast<size_t>(image.GetWidth() * image.GetHeight() * 4));
        EXPECT_EQ(pixels[0], 0) << "top-left corner is transparent";
    }
}

}  // namespace
