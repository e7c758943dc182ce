// Tray pictures as StatusNotifier pixmaps: ARGB in network byte order,
// transparent where the picture is; and each state drawn for each size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include <wx/image.h>

#include "StatusNotifierTray.h"
#include "TrayPictures.h"

namespace {

// Checks the tray pictures in two steps. NetworkArgb is first given tiny hand-made images whose
// bytes can be read off directly, and then real pictures: GIFs from the source tree and the ones
// made by DrawTrayPicture and TrayPictureBundle. A drawn picture need not equal its GIF pixel by
// pixel, so MainColour and Seen reduce both sides to something that can be compared. Loading a GIF
// needs wxWidgets' GIF handler, which is state shared by the whole process.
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
    // Each pixel takes four bytes with alpha first, so index 0 is the alpha of the left pixel and
    // index 4 that of the right one, which has the mask colour.
    EXPECT_EQ(maskedPixels[0], 255);
    EXPECT_EQ(maskedPixels[4], 0);

    wxImage translucent(1, 1);
    translucent.SetRGB(0, 0, 9, 8, 7);
    // Called without arguments this creates the alpha channel; the per-pixel setter on the next
    // line needs one to write into.
    translucent.SetAlpha();
    translucent.SetAlpha(0, 0, 128);
    // The colour bytes stay 9, 8, 7 at half opacity: they are not multiplied by alpha, which would
    // give about 5, 4, 4.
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
        // Four bytes per pixel and nothing else, so padding at the end of a row would fail here.
        EXPECT_EQ(pixels.size(), static_cast<size_t>(image.GetWidth() * image.GetHeight() * 4));
        EXPECT_EQ(pixels[0], 0) << "top-left corner is transparent";
    }
}

// The most common opaque colour of an image: the disc's fill.
wxColour MainColour(const wxImage& image) {
    // The key packs a colour as 0xRRGGBB, so (10, 20, 30) counts under 10 * 65536 + 20 * 256 + 30
    // = 660510.
    std::map<unsigned long, int> counts;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            // With an alpha channel even slightly translucent pixels are skipped, which keeps
            // blended edge colours out of the count; without one, the mask decides.
            if (image.HasAlpha() ? image.GetAlpha(x, y) < 255 : image.IsTransparent(x, y))
                continue;
            ++counts[(image.GetRed(x, y) << 16) | (image.GetGreen(x, y) << 8) | image.GetBlue(x, y)];
        }
    unsigned long best = 0;
    int most = 0;
    // The map runs in ascending order and the comparison is strict, so of two equally common
    // colours the smaller number wins. An image without opaque pixels leaves best at 0, which is
    // black.
    for (const auto& [rgb, count] : counts)
        if (count > most) most = count, best = rgb;
    return wxColour((best >> 16) & 255, (best >> 8) & 255, best & 255);
}

// Every state is drawn at every size a panel asks for, in the look of its GIF:
// the same fill colour, transparent corners, and a themed icon name.
TEST(TrayPixmap, EachStateIsDrawnForEverySizeInItsPicturesLook) {
    // wxWidgets takes ownership of the handler and keeps it for the process. Looking first lets
    // this test run alone as well as after one that has registered it.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_GIF)) wxImage::AddHandler(new wxGIFHandler);
    // The name serves twice: as the GIF's file name and as the ending of the themed icon name.
    const std::pair<TrayState, const char*> states[] = {{TrayState::Some, "some"},
                                                        {TrayState::None, "none"},
                                                        {TrayState::Updating, "updating"},
                                                        {TrayState::Error, "error"}};
    for (const auto& [state, name] : states) {
        wxImage gif;
        ASSERT_TRUE(gif.LoadFile(std::string(QUILLANE_SOURCE_DIR) + "/Images/" + name + ".gif",
                                 wxBITMAP_TYPE_GIF));
        const wxColour fill = MainColour(gif);
        EXPECT_EQ(TrayIconName(state), std::string("org.quillane.Quillane-") + name);
        for (int size : {16, 22, 24, 32, 48, 64}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(size));
            const wxImage drawn = DrawTrayPicture(state, size).ConvertToImage();
            ASSERT_EQ(drawn.GetWidth(), size);
            ASSERT_EQ(drawn.GetHeight(), size);
            const std::vector<unsigned char> argb = NetworkArgb(drawn);
            EXPECT_EQ(argb[0], 0) << "top-left corner is transparent";
            const wxColour main = MainColour(drawn);
            // The differences of the three channels are added up: 8 off in each gives 24 and
            // passes, 9, 8 and 8 gives 25 and fails.
            EXPECT_LE(std::abs(main.Red() - fill.Red()) + std::abs(main.Green() - fill.Green()) +
                          std::abs(main.Blue() - fill.Blue()),
                      24)
                << main.GetAsString(wxC2S_HTML_SYNTAX) << " vs the GIF's "
                << fill.GetAsString(wxC2S_HTML_SYNTAX);
        }
    }
}

// ARGB with the colour of fully transparent pixels left out.
std::vector<unsigned char> Seen(const wxImage& image) {
    std::vector<unsigned char> argb = NetworkArgb(image);
    // A pixel {0, 9, 8, 7} becomes {0, 0, 0, 0}, while one with alpha 1 keeps its colour. Two
    // pictures that look the same then compare equal, whatever colour lies under their transparent
    // parts.
    for (size_t i = 0; i < argb.size(); i += 4)
        if (argb[i] == 0) argb[i + 1] = argb[i + 2] = argb[i + 3] = 0;
    return argb;
}

// The picture for any size: the GIF itself at its own size, and at every
// other size (also between the usual ones) the state's picture drawn for it.
TEST(TrayPixmap, TheBundleGivesTheGifAtItsSizeAndDrawsEveryOther) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_GIF)) wxImage::AddHandler(new wxGIFHandler);
    wxImage gif;
    ASSERT_TRUE(gif.LoadFile(std::string(QUILLANE_SOURCE_DIR) + "/Images/error.gif",
                             wxBITMAP_TYPE_GIF));
    const wxBitmapBundle sizes = TrayPictureBundle(TrayState::Error, wxBitmap(gif));
    EXPECT_EQ(sizes.GetDefaultSize(), gif.GetSize());
    // At scale 2 the bundle has to offer twice the GIF's size, so it is not tied to the one bitmap
    // it was given.
    EXPECT_EQ(sizes.GetPreferredBitmapSizeAtScale(2), gif.GetSize() * 2);
    EXPECT_EQ(Seen(sizes.GetBitmap(gif.GetSize()).ConvertToImage()), Seen(gif));
    for (int size : {16, 26, 46, 64}) {
        SCOPED_TRACE(size);
        const wxImage drawn = sizes.GetBitmap(wxSize(size, size)).ConvertToImage();
        ASSERT_EQ(drawn.GetSize(), wxSize(size, size));
        EXPECT_EQ(Seen(drawn), Seen(DrawTrayPicture(TrayState::Error, size).ConvertToImage()));
    }
}

}  // namespace
