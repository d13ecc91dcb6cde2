// The job's notification on a private session bus (the test runs under
// dbus-run-session), with a notification service of the test's own.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop_notification.h"
#include "file_manager_window.h"
#include "log.h"

namespace brindle::integrations {
namespace {

// Runs the notification and file manager code against a D-Bus service living in the same process.
// A test builds a NotificationService, which owns the bus names on its own thread and connection,
// checks owned(), calls the code under test and compares what the service recorded. Calls arrive
// in handle() on the service thread, and a mutex guards the two lists that the test thread reads
// as copies. Signals go the other way, through emit(). This XML tells GDBus which methods and
// argument types to accept.
constexpr const char* kInterface =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "</interface></node>";

// The file manager's own service, which shows files in their folder.
constexpr const char* kFileManagerInterface =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "</interface></node>";

// Reports whether this connection became the name's primary owner, which is what reply code 1
// means. A failed call gives no reply and counts as not owned, as does a name that another
// connection already holds.
bool requestName(GDBusConnection* connection, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name, 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply == nullptr) return false;
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    return result == 1;
}

struct Received {
    std::string appName, icon, summary, body;
    guint32 replacesId = 0;
    std::vector<std::string> actions;  // key, label, key, label...
    int percent = -1;                  // the "value" hint; -1 when absent
};

// Owns org.freedesktop.Notifications on its own connection and thread, so it
// answers while the code under test waits for the reply.
class NotificationService {
public:
    // withFileManager: also stands in for the file manager's service.
    explicit NotificationService(bool readsMarkup, bool withFileManager = false)
        : readsMarkup_(readsMarkup), withFileManager_(withFileManager) {
        // Started in the body, not in the initialiser list: thread_ is declared before mutex_,
        // changed_ and ready_, and run() uses all three, so they must exist first.
        thread_ = std::thread([this] { run(); });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return ready_; });
    }
    ~NotificationService() {
        // The loop runs on the service thread, so the quit is queued on that thread's context and
        // executed there. join() then waits while run() unregisters its objects, closes the
        // connection and frees the context.
        g_main_context_invoke(context_, [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        }, loop_);
        thread_.join();
    }
    // Read without the lock: run() finishes writing owned_ before it sets ready_ under the mutex,
    // and the constructor returns only after seeing ready_.
    bool owned() const { return owned_; }
    // Sends one of the service's signals, as a user's click would.
    void emit(const char* signal, GVariant* parameters) {
        // No destination is named, so the signal is broadcast. The call takes over a floating
        // parameters value, so a caller must build a new one for each emit.
        g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/Notifications",
                                      "org.freedesktop.Notifications", signal, parameters, nullptr);
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    }
    // Returns a copy, since handle() may append from the service thread. An entry is stored before
    // its reply is sent, so a caller that got the Notify answer finds its notification here.
    std::vector<Received> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    std::vector<std::string> shownItems() {
        std::lock_guard lock(mutex_);
        return shownItems_;
    }

private:
    void run() {
        context_ = g_main_context_new();
        // Must come before the objects are registered, because GDBus delivers their method calls
        // to the default context of the registering thread.
        g_main_context_push_thread_default(context_);
        loop_ = g_main_loop_new(context_, FALSE);
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        // A private connection rather than the process-wide shared one, so closing it at the end
        // affects nobody else. The message bus flag makes GDBus register with the bus and get a
        // unique name.
        GDBusConnection* connection =
            address == nullptr ? nullptr
                               : g_dbus_connection_new_for_address_sync(
                                     address,
                                     static_cast<GDBusConnectionFlags>(
                                         G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                     nullptr, nullptr, nullptr);
        g_free(address);
        connection_ = connection;
        guint registration = 0;
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
        GDBusNodeInfo* fileManagerNode = g_dbus_node_info_new_for_xml(kFileManagerInterface, nullptr);
        guint fileManagerRegistration = 0;
        if (connection != nullptr) {
            static const GDBusInterfaceVTable vtable = {handle, nullptr, nullptr, {}};
            // Registered before the name is requested, so that no caller can find the name owned
            // and the object missing.
            registration = g_dbus_connection_register_object(
                connection, "/org/freedesktop/Notifications", node->interfaces[0], &vtable, this,
                nullptr, nullptr);
            owned_ = requestName(connection, "org.freedesktop.Notifications");
            if (withFileManager_) {
                fileManagerRegistration = g_dbus_connection_register_object(
                    connection, "/org/freedesktop/FileManager1", fileManagerNode->interfaces[0], &vtable, this,
                    nullptr, nullptr);
                owned_ = owned_ && requestName(connection, "org.freedesktop.FileManager1");
            }
        }
        {
            // Set even when there is no connection, so the constructor wakes up and the test fails
            // on owned() instead of hanging.
            std::lock_guard lock(mutex_);
            ready_ = true;
        }
        changed_.notify_all();
        if (connection != nullptr) g_main_loop_run(loop_);
        if (registration != 0) g_dbus_connection_unregister_object(connection, registration);
        if (fileManagerRegistration != 0) g_dbus_connection_unregister_object(connection, fileManagerRegistration);
        g_dbus_node_info_unref(fileManagerNode);
        if (connection != nullptr) {
            // Closing the connection makes the bus release its names, so the next service in the
            // same process can own them again.
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        g_dbus_node_info_unref(node);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    // Answers the methods of both interfaces. GDBus first checks the method name and argument
    // types against the registered XML, so whatever is neither GetCapabilities nor ShowItems is
    // Notify, and the format strings below fit.
    static void handle(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                       gpointer data) {
        auto* self = static_cast<NotificationService*>(data);
        if (g_strcmp0(method, "GetCapabilities") == 0) {
            const gchar* markup[] = {"body", "body-markup", "actions", nullptr};
            const gchar* plain[] = {"body", nullptr};
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(^as)", self->readsMarkup_ ? markup : plain));
            return;
        }
        if (g_strcmp0(method, "ShowItems") == 0) {
            gchar** uris = nullptr;
            g_variant_get(parameters, "(^ass)", &uris, nullptr);
            {
                std::lock_guard lock(self->mutex_);
                for (gchar** uri = uris; *uri != nullptr; ++uri) self->shownItems_.emplace_back(*uri);
            }
            g_strfreev(uris);
            g_dbus_method_invocation_return_value(invocation, nullptr);
            return;
        }
        const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        guint32 replaces = 0;
        gchar** actions = nullptr;
        GVariant* hints = nullptr;
        // &s borrows from parameters, so those strings need no freeing, while ^as and @a{sv} hand
        // over an array and a reference that are released below. The null pointer skips the last
        // integer.
        g_variant_get(parameters, "(&su&s&s&s^as@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions,
                      &hints, nullptr);
        // Filled by position in the order of the struct's fields, which differs from the order on
        // the wire: replaces comes after body here.
        Received received{app, icon, summary, body, replaces, {}, -1};
        for (gchar** action = actions; *action != nullptr; ++action) received.actions.emplace_back(*action);
        // Leaves percent at -1 when the key is absent or its value is not an int32, so a hint of
        // the wrong type also reads as absent.
        g_variant_lookup(hints, "value", "i", &received.percent);
        g_strfreev(actions);
        g_variant_unref(hints);
        {
            std::lock_guard lock(self->mutex_);
            self->received_.push_back(received);
        }
        // The id is 7 for each notification, which is why the tests expect replacesId 7 in an
        // update and use 8 for a foreign one.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 7u));
    }

    bool readsMarkup_;
    bool withFileManager_;
    bool owned_ = false;
    GDBusConnection* connection_ = nullptr;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
    std::vector<Received> received_;
    std::vector<std::string> shownItems_;
};

class DesktopNotificationTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
            GTEST_SKIP() << "needs a session bus (run under dbus-run-session)";
        // The sink holds this, so TearDown() must remove it before the fixture is destroyed.
        log::setSink([this](const std::string& line) { log_.push_back(line); });
    }
    void TearDown() override { log::setSink(nullptr); }
    std::vector<std::string> log_;
};

const std::string kBody =
    "clip <1>.mov: matched take & co.wav, offset 1.250 s → clip <1>.mov_AUDIO_REPLACED_.MOV\n"
    "b.mov: no match";

// Sends the same body to a service without and with body-markup. Only the second may get the angle
// brackets and ampersands as entities; the arrow and the line break stay as they are for both.
TEST_F(DesktopNotificationTest, OneNotificationWithTheSummary) {
    struct Case {
        bool markup;
        std::string body;
    } cases[] = {
        {false, kBody},
        {true,
         "clip &lt;1&gt;.mov: matched take &amp; co.wav, offset 1.250 s → clip "
         "&lt;1&gt;.mov_AUDIO_REPLACED_.MOV\nb.mov: no match"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup ? "service reads markup" : "plain-text service");
        NotificationService service(c.markup);
        ASSERT_TRUE(service.owned());
        EXPECT_TRUE(sendDesktopNotification("1 movie written", kBody));
        const std::vector<Received> received = service.received();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].appName, "Brindle");
        EXPECT_EQ(received[0].icon, "brindle");
        EXPECT_EQ(received[0].summary, "1 movie written");
        EXPECT_EQ(received[0].body, c.body);
    }
    EXPECT_TRUE(log_.empty());
}

TEST_F(DesktopNotificationTest, FileNamesThatAreNotUtf8StillGetThrough) {
    NotificationService service(false);
    ASSERT_TRUE(service.owned());
    // \xe9 is a lone Latin-1 byte, which is not valid UTF-8, and a D-Bus string must be. Any
    // replacement passes as long as the result is valid and still begins with caf.
    EXPECT_TRUE(sendDesktopNotification("done", "caf\xe9.mov: no match"));
    const std::vector<Received> received = service.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(g_utf8_validate(received[0].body.c_str(), -1, nullptr));
    EXPECT_EQ(received[0].body.rfind("caf", 0), 0u);
}

TEST_F(DesktopNotificationTest, WithoutAServiceNothingHappensButALogLine) {
    // Nobody owns the name on the test's bus (whose configuration lets no
    // service be activated), then there is no bus at all.
    EXPECT_FALSE(sendDesktopNotification("1 movie written", kBody));
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].rfind("no desktop notification: ", 0), 0u) << log_[0];

    const std::string address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/brindle-bus", TRUE);
    EXPECT_FALSE(sendDesktopNotification("1 movie written", kBody));
    // Put back before the next fatal check, so that a failure there cannot leave later tests
    // without a bus.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), TRUE);
    ASSERT_EQ(log_.size(), 2u);
    EXPECT_NE(log_[1].find("session bus"), std::string::npos) << log_[1];
}

TEST_F(DesktopNotificationTest, OneNotificationShownUpdatedInPlaceAndEndedWithAButton) {
    NotificationService service(true);
    ASSERT_TRUE(service.owned());
    DesktopNotification notification;
    EXPECT_TRUE(notification.show({"Syncing 2 movies with 1 recording\u2026", "Analysing sound", 0, {}}));
    EXPECT_TRUE(notification.show({"Syncing 2 movies with 1 recording\u2026", "Writing movies: 1:00 of 4:00", 25, {}}));
    EXPECT_TRUE(notification.offersActions());
    EXPECT_TRUE(notification.show({"2 movies written", "a.MOV\nb.MOV", std::nullopt, {{"open-folder", "Open Folder"}}}));
    const std::vector<Received> received = service.received();
    ASSERT_EQ(received.size(), 3u);
    // The first makes it, the others replace it (the service gave it id 7).
    EXPECT_EQ(received[0].replacesId, 0u);
    EXPECT_EQ(received[1].replacesId, 7u);
    EXPECT_EQ(received[2].replacesId, 7u);
    EXPECT_EQ(received[1].percent, 25);
    EXPECT_EQ(received[2].percent, -1);
    EXPECT_TRUE(received[1].actions.empty());
    EXPECT_EQ(received[2].actions, (std::vector<std::string>{"open-folder", "Open Folder"}));

    struct Case {
        const char* what;
        const char* signal;
        // A function rather than a value, since each emit consumes the GVariant it is given.
        GVariant* (*parameters)();
        std::string answer;
    } cases[] = {
        {"the button", "ActionInvoked", [] { return g_variant_new("(us)", 7u, "open-folder"); }, "open-folder"},
        {"closed", "NotificationClosed", [] { return g_variant_new("(uu)", 7u, 2u); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Another program's notification says nothing of ours.
        service.emit(c.signal, g_variant_new("(us)", 8u, "open-folder"));
        // Sent before the wait begins, so the notification must also notice an answer that came
        // earlier.
        service.emit(c.signal, c.parameters());
        EXPECT_EQ(notification.waitForAction(std::chrono::seconds(20)), c.answer);
        // Shown again after each answer. The show of the last round gets no signal at all, so the
        // final wait can only end by its time limit.
        notification.show({"2 movies written", "", std::nullopt, {{"open-folder", "Open Folder"}}});
    }
    // Nobody answers: the wait ends all the same.
    EXPECT_EQ(notification.waitForAction(std::chrono::milliseconds(200)), "");
}

TEST_F(DesktopNotificationTest, TheFileManagerShowsTheNewMovies) {
    NotificationService service(false, true);
    ASSERT_TRUE(service.owned());
    EXPECT_TRUE(showInFileManager({"/media/card/clip 1_AUDIO_REPLACED_.MOV", "/media/card/b.MOV"}));
    // The paths arrive as file URIs in the given order, with the space in "clip 1" escaped as %20.
    EXPECT_EQ(service.shownItems(), (std::vector<std::string>{"file:///media/card/clip%201_AUDIO_REPLACED_.MOV",
                                                              "file:///media/card/b.MOV"}));
}

}  // namespace
}  // namespace brindle::integrations
