// The StatusNotifier item: exported with GDBus, its menu with libdbusmenu-glib.
// It registers with the watcher once it has a picture, and again whenever the
// tray's host reports a new watcher (a panel that restarts brings a new one).
#include "StatusNotifierTray.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <gio/gio.h>
#include <libdbusmenu-glib/dbusmenu-glib.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/bitmap.h>

#include "Autostart.h"
#include "RunFolder.h"
#include "TrayPictures.h"
#include "standalones.h"

namespace {

// Both the bus name and the interface name of the watcher; Register passes it twice in one call.
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";

// GDBus parses this text and checks calls and property reads against it, so the types here must
// agree with what Property returns: a property declared other than "s" needs a branch of its own
// there, because the fallback is an empty string.
constexpr const char* kItemXml = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The element type is given because an array without children has nothing to infer it from. The
// result is a floating reference, which whatever takes it in (a tuple or GDBus) takes over.
GVariant* EmptyPixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// What a deferred request needs; owned by the item, so a request that comes
// due after the item is gone finds it expired.
struct ItemLink {
    // Not owned; it has to outlive the link.
    TrayListener* listener;
    // Both items are borrowed from the menu's root, which holds the references. They are null
    // until BuildMenu has filled them in, so RefreshTicks may run only after that.
    DbusmenuMenuitem* startAtLogin;
    DbusmenuMenuitem* notifyOnNewMatches;
};

void SetTick(DbusmenuMenuitem* item, bool on) {
    dbusmenu_menuitem_property_set_int(item, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
                                       on ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED
                                          : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
}

// The check items as the settings stand; the autostart file may have been
// added or removed by hand since the last look.
void RefreshTicks(const ItemLink& link) {
    // Both values are read afresh from where the settings live; the menu keeps no copy that could
    // go stale.
    SetTick(link.startAtLogin, StartsAtLogin());
    SetTick(link.notifyOnNewMatches, link.listener->NotifiesOnNewMatches());
}

// The data of one request, used in two places: attached to a menu entry for as long as its handler
// lives, and to an idle callback for one run. The weak pointer keeps neither from letting the item
// go.
struct Deferred {
    std::weak_ptr<ItemLink> link;
    TrayRequest request;
};

// Requests reach the listener from an idle callback: a request may end the
// program, which must not happen inside GDBus's or dbusmenu's own callbacks.
void Defer(const std::shared_ptr<ItemLink>& link, TrayRequest request) {
    // GLib calls the last function to delete the Deferred once the source is removed, after the
    // callback has returned. The callback can therefore still read it after the request, even when
    // the request destroyed the item.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            auto* deferred = static_cast<Deferred*>(data);
            TrayListener* listener = nullptr;
            // The strong reference ends with this statement, before the listener is called. Held
            // across the call, it would keep the link alive although the item was destroyed, and
            // the second lock below would then lead to menu items that are gone.
            if (auto link = deferred->link.lock()) listener = link->listener;
            if (listener) listener->TrayRequested(deferred->request);
            // The toolkit runs its idle work (such as deleting the windows
            // after Quit) only when woken; no window event may come to wake it.
            wxWakeUpIdle();
            // Locked anew because the request may have destroyed the item. The ticks are read back
            // rather than flipped, so a setting that could not be changed shows as it really
            // stands.
            if (auto link = deferred->link.lock())
                if (deferred->request == TrayRequest::StartAtLogin ||
                    deferred->request == TrayRequest::NotifyOnNewMatches)
                    RefreshTicks(*link);
            return G_SOURCE_REMOVE;
        },
        new Deferred{link, request}, [](gpointer data) { delete static_cast<Deferred*>(data); });
}

// The item as the panel sees it. The constructor exports the object, builds the menu and asks for
// the bus name; ShowState supplies the picture and WatcherChanged tells whether there is a
// watcher. Name, watcher and picture may arrive in any order, and Register sends nothing until all
// three are there. What the user does comes back through Defer to the listener.
class StatusNotifierTray : public StatusNotifierItem {
public:
    StatusNotifierTray(GDBusConnection* connection, TrayListener& listener);
    ~StatusNotifierTray() override;
    bool Exported() const { return objectId != 0; }
    // With present false this only lowers the flag, since Register then returns at once; with true
    // it registers, also when the item was registered with an earlier watcher.
    void WatcherChanged(bool present) override {
        watcherPresent = present;
        Register();
    }

    void ShowState(const wxIcon& picture, const wxString& tooltip, TrayState state) override;
    void Remove() override;
    bool Visible() const override { return true; }
    wxString Describe() const override {
        return wxT("Showing Quillane's icon as a StatusNotifier item (") + ToWx(busName) +
               wxT(") for the desktop's panel.");
    }

private:
    void BuildMenu();
    void Register();
    void Emit(const char* signal);
    GVariant* Property(const gchar* name);
    GVariant* Pixmaps();

    GDBusConnection* bus;
    // The one lasting strong reference; the menu's entries and the idle callbacks hold weak ones,
    // so resetting this cuts them all off.
    std::shared_ptr<ItemLink> link;
    std::string busName;
    // 0 when the export failed; the menu and the bus name then do not exist either.
    guint objectId = 0;
    // From g_bus_own_name_on_connection; 0 once the name is given up. It says that the name was
    // asked for, while nameOwned says that the bus granted it.
    guint ownerId = 0;
    bool nameOwned = false;
    bool watcherPresent = false;
    // Set by the first ShowState. Until then there is no picture to offer, so the item is not
    // registered.
    bool shown = false;
    GDBusNodeInfo* node = nullptr;
    DbusmenuServer* menu = nullptr;
    DbusmenuMenuitem* root = nullptr;

    // The GIF at its own size first, then the state's picture drawn for the
    // other usual sizes: hosts take the size they need, none is scaled.
    struct Pixmap {
        int width;
        int height;
        // Four bytes a pixel, as NetworkArgb makes them: 22 by 22 takes 1936 bytes.
        std::vector<unsigned char> pixels;
        bool operator!=(const Pixmap& o) const {
            return width != o.width || height != o.height || pixels != o.pixels;
        }
    };
    std::vector<Pixmap> pixmaps;
    std::string iconName;
    std::string tooltipText;
};

// The object and the menu are in place before the name is requested, so a host that learns the
// name can read both at once. Process 1234 asks for "org.kde.StatusNotifierItem-1234-1". When the
// export fails the constructor stops early, and the destructor copes because it tests each member
// before releasing it.
StatusNotifierTray::StatusNotifierTray(GDBusConnection* connection, TrayListener& listener)
    : bus(connection),
      link(std::make_shared<ItemLink>(ItemLink{&listener, nullptr, nullptr})),
      busName("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1") {
    g_object_ref(bus);
    node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
           GVariant*, GDBusMethodInvocation* invocation, gpointer self) {
            auto* item = static_cast<StatusNotifierTray*>(self);
            // Answered before the request is looked at, so the caller never waits for the
            // listener. Scroll is answered too and otherwise ignored, as are the coordinates of
            // the other methods.
            g_dbus_method_invocation_return_value(invocation, nullptr);
            const std::string name = method;
            if (name == "Activate") Defer(item->link, TrayRequest::Activate);
            else if (name == "ContextMenu") Defer(item->link, TrayRequest::ContextMenu);
            else if (name == "SecondaryActivate") Defer(item->link, TrayRequest::SecondaryActivate);
        },
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
           GError**, gpointer self) { return static_cast<StatusNotifierTray*>(self)->Property(property); },
        nullptr, {}};
    GError* error = nullptr;
    objectId = g_dbus_connection_register_object(bus, kItemPath, node->interfaces[0], &vtable,
                                                 this, nullptr, &error);
    if (!objectId) {
        fprintf(stderr, "quillane: cannot export the StatusNotifier item: %s\n", error->message);
        g_error_free(error);
        return;
    }
    BuildMenu();
    // The callbacks come later from the main loop, with this as their data; Remove, which the
    // destructor calls, ends them. The picture may have been set before the name is granted, hence
    // the Register in the first one.
    ownerId = g_bus_own_name_on_connection(
        bus, busName.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer self) {
            auto* item = static_cast<StatusNotifierTray*>(self);
            item->nameOwned = true;
            item->Register();
        },
        [](GDBusConnection*, const gchar*, gpointer self) {
            static_cast<StatusNotifierTray*>(self)->nameOwned = false;
        },
        this, nullptr);
}

StatusNotifierTray::~StatusNotifierTray() {
    // The menu's handler reads the link, which goes now.
    if (root) g_signal_handlers_disconnect_by_data(root, link.get());
    // Must follow the disconnect above, which finds the handler by this pointer. The handlers of
    // the single entries stay connected until their items go, but from here on their weak pointers
    // lock to nothing.
    link.reset();
    Remove();
    if (objectId) g_dbus_connection_unregister_object(bus, objectId);
    if (menu) g_object_unref(menu);
    if (root) g_object_unref(root);
    if (node) g_dbus_node_info_unref(node);
    // Released last, as unregistering the object needs the connection.
    g_object_unref(bus);
}

void StatusNotifierTray::BuildMenu() {
    struct Entry {
        const char* label;
        TrayRequest request;
    };
    // An entry without a label is a separator. Its request is only a filler: no handler is
    // connected for it, but it must not be one of the two check items, or the separator would get
    // a tick.
    static const Entry entries[] = {
        {"Show Articles", TrayRequest::ShowArticles},
        {"Configuration", TrayRequest::Configuration},
        {"Fetch Now", TrayRequest::FetchNow},
        {nullptr, TrayRequest::Quit},
        {"Start at Login", TrayRequest::StartAtLogin},
        {"Notify on New Matches", TrayRequest::NotifyOnNewMatches},
        {nullptr, TrayRequest::Quit},
        {"Quit", TrayRequest::Quit},
    };
    root = dbusmenu_menuitem_new();
    for (const Entry& entry : entries) {
        DbusmenuMenuitem* item = dbusmenu_menuitem_new();
        if (!entry.label) {
            dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE,
                                           DBUSMENU_CLIENT_TYPES_SEPARATOR);
        } else {
            dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, entry.label);
            // Each entry owns its Deferred, which GLib deletes with the handler. Activating an
            // entry queues a fresh copy, so the entry can be chosen again and again.
            g_signal_connect_data(
                item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                G_CALLBACK(+[](DbusmenuMenuitem*, guint, gpointer data) {
                    auto* deferred = static_cast<Deferred*>(data);
                    if (auto target = deferred->link.lock()) Defer(target, deferred->request);
                }),
                new Deferred{link, entry.request},
                [](gpointer data, GClosure*) { delete static_cast<Deferred*>(data); },
                GConnectFlags(0));
        }
        if (entry.request == TrayRequest::StartAtLogin ||
            entry.request == TrayRequest::NotifyOnNewMatches) {
            dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE,
                                           DBUSMENU_MENUITEM_TOGGLE_CHECK);
            (entry.request == TrayRequest::StartAtLogin ? link->startAtLogin
                                                        : link->notifyOnNewMatches) = item;
        }
        // The root's reference also keeps the link's two item pointers valid, for as long as the
        // root lives.
        dbusmenu_menuitem_child_append(root, item);
        g_object_unref(item);  // the root holds it
    }
    // Only after the loop, when both check items are known.
    RefreshTicks(*link);
    g_signal_connect(root, DBUSMENU_MENUITEM_SIGNAL_ABOUT_TO_SHOW,
                     G_CALLBACK(+[](DbusmenuMenuitem*, gpointer data) {
                         RefreshTicks(*static_cast<ItemLink*>(data));
                         return TRUE;
                     }),
                     link.get());
    // The same path that the item's Menu property gives, which is how a host finds the menu.
    menu = dbusmenu_server_new(kMenuPath);
    dbusmenu_server_set_root(menu, root);
}

// Called whenever one of the three conditions may have become true; the caller sets its flag
// first, and the last to arrive gets past the test. If the picture is set before the name is
// granted, that call returns here and the name's callback sends the registration.
void StatusNotifierTray::Register() {
    if (!nameOwned || !watcherPresent || !shown) return;
    // Sent without waiting, so a slow watcher does not hold up the windows. The callback gets no
    // pointer to the item, which may be gone when the answer comes.
    g_dbus_connection_call(
        bus, kWatcher, "/StatusNotifierWatcher", kWatcher, "RegisterStatusNotifierItem",
        g_variant_new("(s)", busName.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
            GError* error = nullptr;
            GVariant* reply =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (reply) {
                g_variant_unref(reply);
            } else {
                fprintf(stderr, "quillane: the StatusNotifier watcher refused the item: %s\n",
                        error->message);
                g_error_free(error);
            }
        },
        nullptr);
}

// No destination means that every listener on the bus gets the signal. It carries no arguments, so
// this does not fit NewStatus, which declares one.
void StatusNotifierTray::Emit(const char* signal) {
    g_dbus_connection_emit_signal(bus, nullptr, kItemPath, kItemInterface, signal, nullptr,
                                  nullptr);
}

// Gives an empty array, still of the right type, while no picture has been set. The bytes are
// copied into the variant, so a later ShowState may replace pixmaps freely.
GVariant* StatusNotifierTray::Pixmaps() {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    for (const Pixmap& pixmap : pixmaps) {
        GVariant* data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap.pixels.data(),
                                                   pixmap.pixels.size(), 1);
        g_variant_builder_add(&builder, "(ii@ay)", pixmap.width, pixmap.height, data);
    }
    return g_variant_builder_end(&builder);
}

// Hosts read the item through this, at any time after the export, so it answers from the members
// as they stand. The variants are returned floating, and GDBus takes them over.
GVariant* StatusNotifierTray::Property(const gchar* name) {
    const std::string property = name;
    if (property == "Category") return g_variant_new_string("ApplicationStatus");
    if (property == "Id") return g_variant_new_string("quillane");
    if (property == "Title") return g_variant_new_string("Quillane");
    if (property == "Status") return g_variant_new_string("Active");
    if (property == "WindowId") return g_variant_new_int32(0);
    if (property == "IconPixmap") return Pixmaps();
    if (property == "IconName") return g_variant_new_string(iconName.c_str());
    if (property == "IconThemePath") return g_variant_new_string(ToUtf8(IconThemeFolder()).c_str());
    if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap") return EmptyPixmaps();
    // The parts are an icon name, pixmaps, a title and a text; the first two stay empty, so the
    // tooltip has no picture of its own.
    if (property == "ToolTip")
        return g_variant_new("(s@a(iiay)ss)", "", EmptyPixmaps(), "Quillane", tooltipText.c_str());
    if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (property == "Menu") return g_variant_new_object_path(kMenuPath);
    // No overlay nor attention icon.
    return g_variant_new_string("");
}

// Prepares the new picture and text, compares them with those kept, and announces only what
// differs, so that repeating the same state causes no traffic on the bus.
void StatusNotifierTray::ShowState(const wxIcon& picture, const wxString& tooltip,
                                   TrayState state) {
    const wxBitmapBundle sizes = TrayPictureBundle(state, picture);
    std::vector<Pixmap> newPixmaps;
    const wxSize own = sizes.GetDefaultSize();
    newPixmaps.push_back({own.x, own.y, NetworkArgb(sizes.GetBitmap(own).ConvertToImage())});
    for (int size : {16, 22, 24, 32, 48, 64}) {
        // The GIF's own size is already first in the list. With a GIF of 24 by 24 the list has six
        // pictures, with one of 20 by 20 seven.
        if (wxSize(size, size) == own) continue;
        newPixmaps.push_back(
            {size, size, NetworkArgb(sizes.GetBitmap(wxSize(size, size)).ConvertToImage())});
    }
    const std::string newTooltip = ToUtf8(tooltip);
    const std::string newName = TrayIconName(state);
    // The sizes are compared first because std::equal reads as many elements from pixmaps as
    // newPixmaps has, and would run past the end of a shorter list.
    const bool iconChanged = newPixmaps.size() != pixmaps.size() || newName != iconName ||
                             !std::equal(newPixmaps.begin(), newPixmaps.end(), pixmaps.begin(),
                                         [](const Pixmap& a, const Pixmap& b) { return !(a != b); });
    const bool tooltipChanged = newTooltip != tooltipText;
    // Stored before anything is sent: the signals carry no data, and hosts answer them by reading
    // the properties again.
    pixmaps = std::move(newPixmaps);
    iconName = newName;
    tooltipText = newTooltip;
    // The first picture needs no signals, since a host reads all properties of an item that is
    // newly registered.
    if (!shown) {
        shown = true;
        Register();
        return;
    }
    if (iconChanged) Emit("NewIcon");
    if (tooltipChanged) Emit("NewToolTip");
}

// May run twice, as the destructor calls it again; the cleared id makes the second run harmless.
// With the flags down a new watcher no longer brings a registration. The object itself stays
// exported until the destructor.
void StatusNotifierTray::Remove() {
    // Giving up the name is what tells the watcher that the item is gone.
    if (ownerId) g_bus_unown_name(ownerId);
    ownerId = 0;
    nameOwned = false;
    shown = false;
}

}  // namespace

// Row by row from the top, four bytes a pixel in the order alpha, red, green, blue, whatever the
// machine's byte order. An opaque red pixel becomes 255, 255, 0, 0.
std::vector<unsigned char> NetworkArgb(const wxImage& image) {
    const int w = image.GetWidth();
    const int h = image.GetHeight();
    std::vector<unsigned char> out;
    // The cast comes first so that the product is computed in size_t, not int.
    out.reserve(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            unsigned char alpha = 255;
            // An alpha channel takes precedence over a mask. A masked pixel gets alpha 0 but keeps
            // its colour bytes; with neither, the image is opaque.
            if (image.HasAlpha())
                alpha = image.GetAlpha(x, y);
            else if (image.HasMask() && image.IsTransparent(x, y))
                alpha = 0;
            out.push_back(alpha);
            out.push_back(image.GetRed(x, y));
            out.push_back(image.GetGreen(x, y));
            out.push_back(image.GetBlue(x, y));
        }
    }
    return out;
}

std::unique_ptr<StatusNotifierItem> MakeStatusNotifierItem(GDBusConnection* bus,
                                                           TrayListener& listener) {
    auto item = std::make_unique<StatusNotifierTray>(bus, listener);
    // The reason has already gone to standard error; the half-built item is destroyed on return.
    if (!item->Exported()) return nullptr;
    return item;
}
