// The instance's name and its ShowConfiguration method on the session bus, with GDBus.
#include "InstanceBus.h"

#include <gio/gio.h>

namespace {

constexpr const char* kPath = "/org/quillane/Quillane";
constexpr const char* kInterface = "org.quillane.Quillane";
constexpr const char* kXml = R"(
<node>
  <interface name="org.quillane.Quillane">
    <method name="ShowConfiguration"/>
  </interface>
</node>)";

// The bus reply codes of RequestName.
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;

std::string TakeMessage(GError* error) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

}  // namespace

struct InstanceBus::Connection {
    GDBusConnection* bus = nullptr;
    GDBusNodeInfo* node = nullptr;
    guint objectId = 0;
    ~Connection() {
        if (objectId) g_dbus_connection_unregister_object(bus, objectId);
        if (node) g_dbus_node_info_unref(node);
        if (bus) g_object_unref(bus);
    }
};

std::string InstanceBusName(const std::string& folder) {
    // A name element allows only letters, digits, "_" and "-": the folder
    // goes in as a digest.
    gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, folder.c_str(), -1);
    std::string name = std::string("org.quillane.Quillane.Folder_") + std::string(digest, 32);
    g_free(digest);
    return name;
}

std::unique_ptr<InstanceBus> InstanceBus::Claim(const std::string& folder, Outcome& outcome,
                                                std::string& detail) {
    outcome = Outcome::NoBus;
    std::unique_ptr<InstanceBus> instance(new InstanceBus());
    instance->connection = std::make_unique<Connection>();
    Connection& c = *instance->connection;
    GError* error = nullptr;
    c.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!c.bus) {
        detail = TakeMessage(error);
        return nullptr;
    }
    g_dbus_connection_set_exit_on_close(c.bus, FALSE);

    // The method is in place before the name is taken, so whoever finds the
    // name owned can call it at once.
    c.node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           GDBusMethodInvocation* invocation, gpointer self) {
            g_dbus_method_invocation_return_value(invocation, nullptr);
            static_cast<InstanceBus*>(self)->ShowRequested();
        },
        nullptr, nullptr, {}};
    c.objectId = g_dbus_connection_register_object(c.bus, kPath, c.node->interfaces[0], &vtable,
                                                   instance.get(), nullptr, &error);
    if (!c.objectId) {
        detail = TakeMessage(error);
        return nullptr;
    }

    const std::string name = InstanceBusName(folder);
    GVariant* reply = g_dbus_connection_call_sync(
        c.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", name.c_str(), 4u /* do not queue */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (!reply) {
        detail = TakeMessage(error);
        return nullptr;
    }
    guint32 code = 0;
    g_variant_get(reply, "(u)", &code);
    g_variant_unref(reply);
    if (code == kPrimaryOwner || code == kAlreadyOwner) {
        outcome = Outcome::Claimed;
        return instance;
    }

    // Generous: the other instance answers from its event loop, which may be
    // in the middle of a feed download.
    reply = g_dbus_connection_call_sync(c.bus, name.c_str(), kPath, kInterface,
                                        "ShowConfiguration", nullptr, nullptr,
                                        G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, &error);
    if (!reply) {
        detail = "the running instance did not answer: " + TakeMessage(error);
        return nullptr;
    }
    g_variant_unref(reply);
    outcome = Outcome::OtherRaised;
    return nullptr;
}

InstanceBus::~InstanceBus() = default;

void InstanceBus::OnShowRequest(std::function<void()> showHandler) {
    handler = std::move(showHandler);
    if (pending && handler) {
        pending = false;
        handler();
    }
}

void InstanceBus::ShowRequested() {
    if (handler)
        handler();
    else
        pending = true;
}
