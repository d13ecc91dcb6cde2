// Desktop notifications over the session bus (the freedesktop notification
// service), so that a job started from a file manager, which has no terminal,
// shows that it started, how far it has got and how it ended, and can open
// the folder of what it wrote.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;
typedef struct _GVariant GVariant;

namespace brindle::integrations {

// One notification from "Brindle" with the icon "brindle", shown and then
// updated in place (the service's replace id). Every call waits a few
// seconds at most and never throws. Without a session bus or a notification
// service nothing is shown: the first failure is logged (brindle::log) and
// every call returns false.
class DesktopNotification {
public:
    struct Content {
        std::string summary;  // one short line, e.g. "2 movies written"
        // Plain text, lines separated by "\n"; escaped here if the service
        // reads markup.
        std::string body;
        std::optional<int> percent;  // a progress bar, where the service draws one
        // Buttons: a key to recognise it by and the label the user sees.
        // The key "default" is what a click on the notification itself does.
        std::vector<std::pair<std::string, std::string>> actions;
    };

    DesktopNotification();
    ~DesktopNotification();
    DesktopNotification(const DesktopNotification&) = delete;
    DesktopNotification& operator=(const DesktopNotification&) = delete;

    // Shows the notification the first time, replaces it afterwards.
    bool show(const Content& content);
    // Whether the service shows buttons at all.
    bool offersActions() const { return offersActions_; }

    // After a show with actions: waits until the user picks one (its key is
    // returned) or closes the notification, until the service lets it expire,
    // or for `timeout` at most (empty then).
    std::string waitForAction(std::chrono::milliseconds timeout);

private:
    bool connect();
    static void onSignal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                         GVariant* parameters, void* self);

    GDBusConnection* connection_ = nullptr;
    GMainContext* context_ = nullptr;
    unsigned subscription_ = 0;
    bool failed_ = false;
    bool readsMarkup_ = false;
    bool offersActions_ = false;
    uint32_t id_ = 0;
    // What the service said of our notification: the action picked, or
    // that it was closed.
    std::optional<std::string> answer_;
};

// Sends one notification and forgets it. Returns true when the service took it.
bool sendDesktopNotification(const std::string& summary, const std::string& body);

}  // namespace brindle::integrations
