// One instance per folder on a private session bus (run by with-session.sh):
// the first claim wins, and a call from another process reaches its handler.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <gio/gio.h>

#include "InstanceBus.h"

namespace {

// Runs the GLib main loop until cond holds or about seconds pass.
template <class Cond>
bool IterateUntil(Cond cond, int seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!cond() && std::chrono::steady_clock::now() < end)
        g_main_context_iteration(nullptr, FALSE), g_usleep(10000);
    return cond();
}

TEST(InstanceBus, NamesDifferByFolderAndAreValidBusNames) {
    const std::string a = InstanceBusName("/home/u/.local/share/quillane");
    const std::string b = InstanceBusName("/home/u/portable quillane");
    EXPECT_NE(a, b);
    EXPECT_EQ(a, InstanceBusName("/home/u/.local/share/quillane"));
    EXPECT_TRUE(g_dbus_is_name(a.c_str()));
    EXPECT_FALSE(g_dbus_is_unique_name(a.c_str()));
}

TEST(InstanceBus, TheClaimingInstanceHearsASecondStartFromAnotherProcess) {
    InstanceBus::Outcome outcome;
    std::string detail;
    std::unique_ptr<InstanceBus> instance = InstanceBus::Claim("/tmp/folder-one", outcome, detail);
    ASSERT_EQ(outcome, InstanceBus::Outcome::Claimed) << detail;
    ASSERT_NE(instance, nullptr);

    // A request that comes before the window exists is kept for it.
    const std::string call = "gdbus call --session --timeout 20 --dest " +
                             InstanceBusName("/tmp/folder-one") +
                             " --object-path /org/quillane/Quillane --method "
                             "org.quillane.Quillane.ShowConfiguration >/dev/null &";
    ASSERT_EQ(system(call.c_str()), 0);
    int shown = 0;
    IterateUntil([] { return false; }, 2);
    instance->OnShowRequest([&] { ++shown; });
    EXPECT_EQ(shown, 1);

    ASSERT_EQ(system(call.c_str()), 0);
    EXPECT_TRUE(IterateUntil([&] { return shown == 2; }));

    // Another folder's name is free.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", InstanceBusName("/tmp/folder-two").c_str()),
        G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    ASSERT_NE(reply, nullptr);
    gboolean owned = TRUE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    g_object_unref(bus);
    EXPECT_FALSE(owned);
}

TEST(InstanceBus, WithoutASessionBusTheClaimSaysSo) {
    InstanceBus::Outcome outcome;
    std::string detail;
    // GLib keeps one bus connection per process: this test runs in its own.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillane-bus", 1);
    std::unique_ptr<InstanceBus> instance = InstanceBus::Claim("/tmp/folder-one", outcome, detail);
    EXPECT_EQ(outcome, InstanceBus::Outcome::NoBus);
    EXPECT_EQ(instance, nullptr);
    EXPECT_NE(detail, "");
}

}  // namespace
