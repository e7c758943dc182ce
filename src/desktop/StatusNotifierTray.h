// The StatusNotifier tray backend: an item on the session bus (GDBus) with a
// menu served by libdbusmenu-glib, for the panels that show such items.
#pragma once

#include <memory>
#include <vector>

#include <gio/gio.h>
#include <wx/image.h>

#include "TrayIcon.h"

// The image as a StatusNotifier pixmap: 32-bit ARGB pixels in network byte
// order, row by row; transparent where the image's alpha or mask says so.
std::vector<unsigned char> NetworkArgb(const wxImage& image);

// The item, exported on the bus for the program's whole run once made.
class StatusNotifierItem : public TrayIcon {
public:
    // A StatusNotifierWatcher came onto the bus (the item registers with it
    // once it has a picture) or left it.
    virtual void WatcherChanged(bool present) = 0;
};

// The item on bus (which it keeps a reference of), or none when it cannot
// be exported there.
std::unique_ptr<StatusNotifierItem> MakeStatusNotifierItem(GDBusConnection* bus,
                                                           TrayListener& listener);
