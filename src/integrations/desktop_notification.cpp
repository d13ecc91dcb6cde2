// A private connection to the session bus for one message: the job's process
// sends a single notification and exits, so no shared bus object is kept.
#include "desktop_notification.h"

#include <gio/gio.h>

#include "log.h"

namespace brindle::integrations {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr int kCallTimeoutMs = 5000;

// D-Bus strings must be UTF-8; file names need not be.
std::string validUtf8(const std::string& text) {
    gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
    std::string result = valid;
    g_free(valid);
    return result;
}

bool readsMarkup(GDBusConnection* connection) {
    GVariant* reply = g_dbus_connection_call_sync(connection, kService, kPath, kService,
                                                  "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                                                  nullptr);
    if (reply == nullptr) return false;
    bool markup = false;
    GVariantIter* capabilities = nullptr;
    const gchar* capability = nullptr;
    g_variant_get(reply, "(as)", &capabilities);
    while (g_variant_iter_next(capabilities, "&s", &capability))
        if (g_strcmp0(capability, "body-markup") == 0) markup = true;
    g_variant_iter_free(capabilities);
    g_variant_unref(reply);
    return markup;
}

bool fail(const char* why, GError* error) {
    log::linef("no desktop notification: %s (%s)", why, error != nullptr ? error->message : "");
    if (error != nullptr) g_error_free(error);
    return false;
}

}  // namespace

bool sendDesktopNotification(const std::string& summary, const std::string& body) {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (address == nullptr) return fail("no session bus", error);
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (connection == nullptr) return fail("cannot connect to the session bus", error);

    std::string text = validUtf8(body);
    if (readsMarkup(connection)) {
        gchar* escaped = g_markup_escape_text(text.c_str(), -1);
        text = escaped;
        g_free(escaped);
    }

    const gchar* const noActions[] = {nullptr};
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
    GVariant* reply = g_dbus_connection_call_sync(
        connection, kService, kPath, kService, "Notify",
        g_variant_new("(susss^asa{sv}i)", "Brindle", 0u, "brindle", validUtf8(summary).c_str(),
                      text.c_str(), noActions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    if (reply == nullptr) return fail("the notification service did not take it", error);
    g_variant_unref(reply);
    return true;
}

}  // namespace brindle::integrations
