// VornTaskBarIcon: the XEmbed icon on GTK's status icon, drawn for the size
// the notification area gives it; its click handlers, the backend around it,
// and the drawn stand-in for a tray picture that could not be loaded.
#include "VornTaskBarIcon.h"

#include <wx/dcmemory.h>

#include <gtk/gtk.h>
// Last: Xlib's macros (None, Status, ...) would clash with names above.
#include <cairo-xlib.h>
#include <gdk/gdkx.h>

// GtkStatusIcon is deprecated but remains GTK 3's only XEmbed tray icon.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

// clang-format off
wxBEGIN_EVENT_TABLE(VornTaskBarIcon, wxTaskBarIcon)
    EVT_TASKBAR_RIGHT_DOWN(VornTaskBarIcon::TaskBarRight)
    EVT_TASKBAR_LEFT_DOWN(VornTaskBarIcon::TaskBarLeft)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

// The status icon's embedded window (a GtkPlug holding its image).
GtkWidget* EmbeddedWindow(GtkStatusIcon* status) {
    GdkDisplay* display = gdk_display_get_default();
    if (!GDK_IS_X11_DISPLAY(display)) return nullptr;
    const guint32 xid = gtk_status_icon_get_x11_window_id(status);
    GdkWindow* window = xid ? gdk_x11_window_lookup_for_display(display, xid) : nullptr;
    gpointer plug = nullptr;
    if (window) gdk_window_get_user_data(window, &plug);
    return GTK_IS_BIN(plug) ? GTK_WIDGET(plug) : nullptr;
}

GtkImage* EmbeddedImage(GtkStatusIcon* status) {
    GtkWidget* plug = EmbeddedWindow(status);
    GtkWidget* child = plug ? gtk_bin_get_child(GTK_BIN(plug)) : nullptr;
    return GTK_IS_IMAGE(child) ? GTK_IMAGE(child) : nullptr;
}

// Before the window draws itself: in a tray whose icons show its own
// background, GTK clears only the part of the window the size of the redrawn
// area in logical pixels, so at a scale above 1 an earlier, larger or shifted
// picture would stay around the new one. The whole window is cleared first.
gboolean ClearWholeWindow(GtkWidget* plug, cairo_t* cr, gpointer) {
    GdkWindow* window = gtk_widget_get_window(plug);
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (gtk_widget_get_scale_factor(plug) > 1 && window &&
        cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_XLIB &&
        cairo_xlib_surface_get_drawable(target) == GDK_WINDOW_XID(window)) {
        cairo_surface_flush(target);
        XClearWindow(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window));
        cairo_surface_mark_dirty(target);
    }
    return FALSE;
}

}  // namespace

VornTaskBarIcon::~VornTaskBarIcon() { RemoveIcon(); }

bool VornTaskBarIcon::SetIcon(const wxBitmapBundle& icon, const wxString& tooltip) {
    picture = icon;
    if (!status) {
        status = gtk_status_icon_new();
        // Clicks arrive inside GTK's signal emission; the handlers run
        // after it, so that they may even take the icon away.
        g_signal_connect(status, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer self) {
                             static_cast<VornTaskBarIcon*>(self)->Clicked(wxEVT_TASKBAR_LEFT_DOWN);
                         }),
                         this);
        g_signal_connect(status, "popup-menu",
                         G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer self) {
                             static_cast<VornTaskBarIcon*>(self)->Clicked(wxEVT_TASKBAR_RIGHT_DOWN);
                         }),
                         this);
        if (GtkWidget* plug = EmbeddedWindow(status))
            g_signal_connect(plug, "draw", G_CALLBACK(ClearWholeWindow), nullptr);
        g_signal_connect(status, "size-changed",
                         G_CALLBACK(+[](GtkStatusIcon*, gint newSize, gpointer self) -> gboolean {
                             auto* icon = static_cast<VornTaskBarIcon*>(self);
                             icon->size = newSize;
                             icon->ShowPicture();
                             return TRUE;
                         }),
                         this);
    }
    ShowPicture();
    gtk_status_icon_set_tooltip_text(status, tooltip.empty() ? nullptr : tooltip.utf8_str().data());
    return true;
}

void VornTaskBarIcon::ShowPicture() {
    const int side = size > 0 ? size : picture.GetDefaultSize().y;
    const wxBitmap logical = picture.GetBitmap(wxSize(side, side));
    gtk_status_icon_set_from_pixbuf(status, logical.GetPixbuf());
    // GtkStatusIcon shrinks a picture to the stock icon size nearest the
    // area's (16, 24, 32 or 48) and ignores the screen's scale: its image
    // takes the picture drawn for the size, in device pixels, instead.
    GtkImage* image = EmbeddedImage(status);
    if (!image) return;
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(image));
    const wxBitmap device = scale == 1 ? logical : picture.GetBitmap(wxSize(side, side) * scale);
    cairo_surface_t* surface = gdk_cairo_surface_create_from_pixbuf(device.GetPixbuf(), scale, nullptr);
    gtk_image_set_from_surface(image, surface);
    cairo_surface_destroy(surface);
}

void VornTaskBarIcon::Clicked(wxEventType type) {
    CallAfter([this, type] {
        wxTaskBarIconEvent event(type, this);
        SafelyProcessEvent(event);
    });
}

bool VornTaskBarIcon::RemoveIcon() {
    if (!status) return false;
    g_signal_handlers_disconnect_by_data(status, this);
    // The last reference: the icon leaves the notification area.
    g_object_unref(status);
    status = nullptr;
    size = 0;
    return true;
}

void VornTaskBarIcon::TaskBarLeft(wxTaskBarIconEvent& WXUNUSED(event)) {
    owner->TrayRequested(TrayRequest::Activate);
}

void VornTaskBarIcon::TaskBarRight(wxTaskBarIconEvent& WXUNUSED(event)) {
    owner->TrayRequested(TrayRequest::ContextMenu);
}

G_GNUC_END_IGNORE_DEPRECATIONS

XEmbedTray::XEmbedTray(TrayListener& listener) : icon(new VornTaskBarIcon()) {
    icon->owner = &listener;
}

XEmbedTray::~XEmbedTray() {
    // Deferred: a click event of the icon may still be on its way.
    icon->Destroy();
}

void XEmbedTray::ShowState(const wxIcon& picture, const wxString& tooltip, TrayState state) {
    icon->SetIcon(TrayPictureBundle(state, picture), tooltip);
}

void XEmbedTray::Remove() { icon->RemoveIcon(); }

wxString XEmbedTray::Describe() const {
    return wxT("Showing Quillane's icon in the X11 notification area (XEmbed).");
}

wxIcon DrawnTrayIcon(const wxColour& colour) {
    wxBitmap bitmap(22, 22, 32);
    bitmap.UseAlpha();
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetPen(wxPen(colour.ChangeLightness(60), 1));
        dc.SetBrush(wxBrush(colour));
        dc.DrawCircle(11, 11, 9);
    }
    // White outside the disc becomes transparent.
    bitmap.SetMask(new wxMask(bitmap, *wxWHITE));
    wxIcon icon;
    icon.CopyFromBitmap(bitmap);
    return icon;
}
