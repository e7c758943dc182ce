// The tray's four states and their pictures drawn for any size, from SVGs
// traced from the GIF pictures (which stay the source of the look), and the
// names the states' pictures have in the icon theme.
#pragma once

#include <string>

#include <wx/bitmap.h>
#include <wx/bmpbndl.h>

enum class TrayState { Some, None, Updating, Error };

// "org.quillane.Quillane-some" and so on: the themed icons' names.
std::string TrayIconName(TrayState state);
// The state's picture drawn at size by size pixels.
wxBitmap DrawTrayPicture(TrayState state, int size);
// The state's picture for any size: the GIF (or its stand-in) at its own
// size, the picture drawn for the size at every other.
wxBitmapBundle TrayPictureBundle(TrayState state, const wxBitmap& gif);
// The SVG text of the state's picture.
const char* TrayPictureSvg(TrayState state);
