/*
 * Makes one D-Bus call for a whole list of files and falls back to spawning xdg-open.
 * showInFileManager tries showItems first; a false from it, for a missing session bus or a failed
 * call alike, leads on to openFolder. Each helper logs its own failure and frees what it
 * allocated, and they share no state.
 */
#include "file_manager_window.h"

#include <gio/gio.h>

#include "log.h"

namespace brindle::integrations {
namespace {

// A file manager started by the bus to answer may take a while to come up.
constexpr int kCallTimeoutMs = 15000;

bool showItems(const std::vector<std::string>& files) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        log::linef("cannot show the new movies: no session bus (%s)", error->message);
        g_error_free(error);
        return false;
    }
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    for (const std::string& file : files) {
        // A path GLib cannot turn into a URI, such as a relative one, gives null and is left out;
        // the rest are still sent.
        gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
        if (uri != nullptr) g_variant_builder_add(&uris, "s", uri);
        g_free(uri);
    }
    // g_variant_new ends the builder and the call consumes the floating parameters, so neither is
    // freed here.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
        &error);
    g_object_unref(bus);
    if (reply == nullptr) {
        log::linef("the file manager's bus service cannot show the new movies (%s); opening their folder",
                   error->message);
        g_error_free(error);
        return false;
    }
    g_variant_unref(reply);
    return true;
}

bool openFolder(const std::string& file) {
    gchar* folder = g_path_get_dirname(file.c_str());
    gchar* argv[] = {const_cast<gchar*>("xdg-open"), folder, nullptr};
    GError* error = nullptr;
    // True means only that the program was launched; its exit status is not seen.
    const bool started = g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                                       &error);
    if (!started) {
        log::linef("cannot open the folder %s: %s", folder, error->message);
        g_error_free(error);
    }
    g_free(folder);
    return started;
}

}  // namespace

bool showInFileManager(const std::vector<std::string>& files) {
    if (files.empty()) return false;
    // The fallback opens one folder, even when the files lie in several.
    return showItems(files) || openFolder(files.front());
}

}  // namespace brindle::integrations
