// Default programs for links through GIO's application registry.
#include "Launcher.h"

#include <gio/gio.h>

#include "AddressText.h"

namespace {

// Finds the desktop's default program for a link's scheme and starts it with that one link. The
// scheme picks the handler and also words the error when none exists; a uri without one is refused
// before the registry is asked.
std::string SchemeOf(const std::string& uri) {
    char* scheme = g_uri_parse_scheme(uri.c_str());
    std::string out = scheme ? scheme : "";
    g_free(scheme);
    return out;
}

}  // namespace

bool OpenWithDesktop(const std::string& uri, std::string& error) {
    const std::string scheme = SchemeOf(uri);
    GAppInfo* handler =
        scheme.empty() ? nullptr : g_app_info_get_default_for_uri_scheme(scheme.c_str());
    if (!handler) {
        const char* kind = scheme == "mailto" ? "a mail client" : "a web browser";
        error = "No program to open " + (scheme.empty() ? std::string("these") : scheme + ":") +
                " links; install " + kind +
                " or set one in your desktop's default applications";
        return false;
    }
    // A one-node list on the stack, borrowing uri's characters for the launch call, so neither the
    // node nor the string is freed here.
    GList uris = {const_cast<char*>(uri.c_str()), nullptr, nullptr};
    GError* failure = nullptr;
    const bool launched = g_app_info_launch_uris(handler, &uris, nullptr, &failure);
    g_object_unref(handler);
    if (!launched) {
        error = "Could not open '" + AddressWithoutCredentials(uri) + "': " + (failure ? failure->message : "unknown error");
        g_clear_error(&failure);
    }
    return launched;
}
