/*
 * Checks that a display can be reached, then builds the window, shows it and runs the Qt event
 * loop until it ends. runHelperWindow ties this together: displayAvailable comes first, then the
 * QApplication, then the controller, as widgets need the application to exist. A folder to approve
 * makes the chooser open by itself after the first showing.
 */
#include "helper_window.h"

#include <QApplication>
#include <QIcon>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

#include "viewcontrollerext.h"

namespace brindle::helper {
namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Qt aborts the process when its display cannot be opened, so look first.
bool x11DisplayReachable() {
    int screen = 0;
    // A null name makes xcb read DISPLAY. Failure shows in the connection's error state, and even
    // a failed connection has to be released with xcb_disconnect.
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    const bool reachable = connection != nullptr && xcb_connection_has_error(connection) == 0;
    if (connection != nullptr) xcb_disconnect(connection);
    return reachable;
}

bool waylandSocketPresent() {
    // Call this only when WAYLAND_DISPLAY is set and not empty: a null pointer must not reach
    // std::string, and front() needs a character. displayAvailable tests that first.
    const std::string name = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An absolute name is used as it is; "wayland-0" with "/run/user/1000" gives
    // "/run/user/1000/wayland-0".
    const std::string path =
        name.front() == '/' ? name : std::string(runtime != nullptr ? runtime : "") + "/" + name;
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

HelperWindowController::HelperWindowController(FolderChooser chooser, const QString& folderToApprove,
                                               const QString& note)
    : window_(std::make_unique<QWidget>()), chooseAtOnce_(!folderToApprove.isEmpty()) {
    window_->setWindowTitle(QObject::tr("Brindle Approved Locations"));
    window_->setWindowIcon(
        QIcon::fromTheme(QStringLiteral("brindle"), QIcon(QStringLiteral(":/brindle.png"))));
    // The window is the parent and deletes the content, so content_ is a plain pointer that is
    // valid only as long as window_.
    content_ = new viewcontrollerext(std::move(chooser), window_.get());
    content_->setChooserStart(folderToApprove);
    content_->setNote(note);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(content_);
    window_->setMinimumWidth(460);
    window_->resize(560, 380);
    // Escape and Ctrl+W close it, as they close other desktop windows.
    for (const QKeySequence::StandardKey key : {QKeySequence::Cancel, QKeySequence::Close}) {
        auto* close = new QShortcut(key, window_.get());
        QObject::connect(close, &QShortcut::activated, window_.get(), &QWidget::close);
    }
}

HelperWindowController::~HelperWindowController() = default;

void HelperWindowController::showWindow() {
    window_->show();
    window_->raise();
    window_->activateWindow();
    content_->addFolderButton()->setFocus();
    if (chooseAtOnce_) {
        // Cleared before the chooser opens, so showing the window again does not bring it up a
        // second time.
        chooseAtOnce_ = false;
        // Once the window is up, so that the chooser has a window to sit on.
        QPointer<viewcontrollerext> content(content_);
        // A zero timer fires once control is back in the event loop. Using content_ as the context
        // drops the call if it is destroyed before then.
        QTimer::singleShot(0, content_, [content] {
            if (content) content->showPanelTochoose(content->addFolderButton());
        });
    }
}

bool displayAvailable() {
    // A platform named by the user (offscreen, vnc, ...) is taken at its word.
    if (isSet("QT_QPA_PLATFORM")) return true;
    if (isSet("WAYLAND_DISPLAY") && waylandSocketPresent()) return true;
    return isSet("DISPLAY") && x11DisplayReachable();
}

int runHelperWindow(int argc, char** argv, const QString& folderToApprove, const QString& note) {
    if (!displayAvailable()) return 1;
    // Declared before the controller so that it is destroyed after it, since widgets must be gone
    // before the application. It stays empty when the process already has one.
    std::unique_ptr<QApplication> owned;
    if (QApplication::instance() == nullptr) {
        owned = std::make_unique<QApplication>(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Brindle"));
        QApplication::setDesktopFileName(QStringLiteral("brindle-locations"));
    }
    HelperWindowController controller(fileDialogChooser(), folderToApprove, note);
    controller.showWindow();
    QApplication::exec();
    return 0;
}

}  // namespace brindle::helper
