// The StatusNotifier tray backend: an item on the session bus (GDBus) with a
// menu served by libdbusmenu-glib, for the panels that show such items.
#pragma once

#include <memory>
#include <vector>

#include <wx/image.h>

#include "TrayIcon.h"

// The image as a StatusNotifier pixmap: 32-bit ARGB pixels in network byte
// order, row by row; transparent where the image's alpha or mask says so.
std::vector<unsigned char> NetworkArgb(const wxImage& image);

// An item registered with the session bus's StatusNotifierWatcher, or none
// when there is no session bus or no watcher on it.
std::unique_ptr<TrayIcon> MakeStatusNotifierTray(TrayListener& listener);
