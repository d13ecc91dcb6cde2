// A private connection to the session bus: the job's process shows its one
// notification and exits, so no shared bus object is kept. The service's
// signals (an action picked, the notification closed) arrive on a main
// context of our own, which only waitForAction runs.
#include "desktop_notification.h"

#include <gio/gio.h>

#include "log.h"

namespace brindle::integrations {

namespace {

// The service uses the same text as bus name and as interface name, so the calls below pass it for
// both.
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr int kCallTimeoutMs = 5000;

// D-Bus strings must be UTF-8; file names need not be.
std::string validUtf8(const std::string& text) {
    // Bytes that are not valid UTF-8 are replaced, not refused, so an odd file name still gets its
    // notification. The result is a new string that has to be freed.
    gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
    std::string result = valid;
    g_free(valid);
    return result;
}

// Asks the service what it supports. A failed call gives an empty list, which connect reads as
// neither markup nor actions, so the notification itself can still be tried.
std::vector<std::string> capabilities(GDBusConnection* connection) {
    GVariant* reply = g_dbus_connection_call_sync(connection, kService, kPath, kService,
                                                  "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                                                  nullptr);
    std::vector<std::string> names;
    if (reply == nullptr) return names;
    GVariantIter* list = nullptr;
    const gchar* name = nullptr;
    // With "&s" the names point into the reply, so they are copied into the vector before the
    // reply is released.
    g_variant_get(reply, "(as)", &list);
    while (g_variant_iter_next(list, "&s", &name)) names.emplace_back(name);
    g_variant_iter_free(list);
    g_variant_unref(reply);
    return names;
}

bool has(const std::vector<std::string>& names, const char* name) {
    for (const std::string& n : names)
        if (n == name) return true;
    return false;
}

// Takes over the error and frees it; callers must not use it afterwards.
void logFailure(const char* why, GError* error) {
    log::linef("no desktop notification: %s (%s)", why, error != nullptr ? error->message : "");
    if (error != nullptr) g_error_free(error);
}

}  // namespace

DesktopNotification::DesktopNotification() : context_(g_main_context_new()) {}

DesktopNotification::~DesktopNotification() {
    if (connection_ != nullptr) {
        // Unsubscribing comes first, so that no further signal is meant for this object, whose
        // address was given as the callback's data.
        if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(connection_, subscription_);
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    // The unsubscription's clean-up runs on our context.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_unref(context_);
}

// Opens the connection on first use and keeps it. failed_ is set before the attempt and cleared
// only at the end, so an early return leaves it set and later calls give up at once, without a
// second log line.
bool DesktopNotification::connect() {
    if (connection_ != nullptr) return true;
    if (failed_) return false;
    failed_ = true;
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (address == nullptr) {
        logFailure("no session bus", error);
        return false;
    }
    // Opened by address because the usual GIO call for the session bus returns a shared
    // connection. The message-bus flag makes GIO register with the bus, which is needed before
    // services can be called.
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (connection_ == nullptr) {
        logFailure("cannot connect to the session bus", error);
        return false;
    }
    // Subscribed before the first notification, so that no answer to it can
    // come before we listen.
    g_main_context_push_thread_default(context_);
    subscription_ = g_dbus_connection_signal_subscribe(connection_, kService, kService, nullptr, kPath, nullptr,
                                                       G_DBUS_SIGNAL_FLAGS_NONE, onSignal, this, nullptr);
    g_main_context_pop_thread_default(context_);
    const std::vector<std::string> offered = capabilities(connection_);
    readsMarkup_ = has(offered, "body-markup");
    offersActions_ = has(offered, "actions");
    failed_ = false;
    return true;
}

// Records the answer to our own notification. The service's signals may concern other programs'
// notifications too, hence the comparison of ids; 0 means none has been shown yet. The parameter
// types are checked first because g_variant_get requires a matching format.
void DesktopNotification::onSignal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                                   GVariant* parameters, void* data) {
    auto* self = static_cast<DesktopNotification*>(data);
    guint32 id = 0;
    if (g_strcmp0(signal, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        const gchar* key = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &key);
        if (id == self->id_ && id != 0) self->answer_ = key;
    } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        g_variant_get(parameters, "(uu)", &id, nullptr);
        // Services commonly close a notification once an action is picked, so a key already
        // recorded is not overwritten by the empty answer.
        if (id == self->id_ && id != 0 && !self->answer_) self->answer_ = "";
    }
}

// Shows the content, or replaces what this object showed before: id_ goes along as the
// notification to replace, 0 at first, and is updated from the reply. Returns false when the bus
// or the service fails.
bool DesktopNotification::show(const Content& content) {
    if (!connect()) return false;
    std::string text = validUtf8(content.body);
    // Escaped only for a service that reads markup; another would show "&amp;" literally where the
    // text has "&".
    if (readsMarkup_) {
        gchar* escaped = g_markup_escape_text(text.c_str(), -1);
        text = escaped;
        g_free(escaped);
    }
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // The protocol wants one flat list in which each key is followed by its label.
    for (const auto& [key, label] : content.actions) {
        g_variant_builder_add(&actions, "s", key.c_str());
        g_variant_builder_add(&actions, "s", validUtf8(label).c_str());
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
    if (content.percent) g_variant_builder_add(&hints, "{sv}", "value", g_variant_new_int32(*content.percent));
    GError* error = nullptr;
    // g_variant_new takes over what both builders collected, so neither is cleared here. The final
    // -1 leaves the display time to the service.
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, kService, kPath, kService, "Notify",
        g_variant_new("(susssasa{sv}i)", "Brindle", id_, "brindle", validUtf8(content.summary).c_str(),
                      text.c_str(), &actions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (reply == nullptr) {
        // Logged once: a job's progress would otherwise repeat it.
        if (id_ == 0 && !failed_) logFailure("the notification service did not take it", error);
        else if (error != nullptr) g_error_free(error);
        failed_ = true;
        return false;
    }
    g_variant_get(reply, "(u)", &id_);
    g_variant_unref(reply);
    // An answer to the earlier content must not count for the new one.
    answer_.reset();
    return true;
}

// Runs our context until an action is picked, the notification is closed or the time is up. Only
// the first gives a key; the others, and a call before anything was shown, give an empty string.
std::string DesktopNotification::waitForAction(std::chrono::milliseconds timeout) {
    if (connection_ == nullptr || id_ == 0) return "";
    bool timedOut = false;
    GSource* timer = g_timeout_source_new(static_cast<guint>(timeout.count()));
    g_source_set_callback(
        timer,
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &timedOut, nullptr);
    // Attached to the same context as the signals, so the blocking iteration below also wakes when
    // the time runs out.
    g_source_attach(timer, context_);
    g_main_context_push_thread_default(context_);
    while (!answer_ && !timedOut) g_main_context_iteration(context_, TRUE);
    g_main_context_pop_thread_default(context_);
    // The timer holds the address of a local variable, so it must be gone before the return, even
    // when an answer came first.
    g_source_destroy(timer);
    g_source_unref(timer);
    return answer_.value_or("");
}

// One notification without progress or actions, on a connection that lasts only for this call.
// True means that the service accepted it, not that anyone saw it.
bool sendDesktopNotification(const std::string& summary, const std::string& body) {
    DesktopNotification notification;
    return notification.show({summary, body, std::nullopt, {}});
}

}  // namespace brindle::integrations
