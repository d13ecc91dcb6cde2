// Shows each window on the current display and saves what the screen shows
// of it as a PNG, for the documentation. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1024x768x24" window_screenshots docs/images
// Uses a temporary settings folder: the settings window as on a first launch,
// the helper window just after approving a folder.
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <iostream>

#include <QPushButton>

#include "app_delegate.h"
#include "helper_window.h"
#include "host_window.h"
#include "viewcontrollerext.h"

namespace {

bool shoot(QWidget* window, const QString& file) {
    window->show();
    window->raise();
    window->activateWindow();
    // Let the server map and paint the window before reading it back.
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QTimer pause;
        QEventLoop loop;
        QTimer::singleShot(25, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QPixmap shot = window->screen()->grabWindow(window->winId());
    if (shot.isNull()) shot = window->grab();
    const bool saved = shot.save(file, "PNG");
    std::cout << (saved ? "wrote " : "could not write ") << file.toStdString() << "\n";
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir settings;
    ::setenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()).constData(), 1);
    QApplication app(argc, argv);
    if (QApplication::arguments().size() != 2) {
        std::cerr << "usage: window_screenshots OUTPUT_FOLDER\n";
        return 2;
    }
    const QDir out(QApplication::arguments().at(1));
    if (!out.exists() && !QDir().mkpath(out.path())) return 1;

    brindle::host::AppDelegate delegate(QUrl(QStringLiteral("about:blank")));
    brindle::host::HostWindow host(delegate);
    bool ok = shoot(&host, out.filePath(QStringLiteral("dubhost.png")));
    host.hide();

    // A folder chosen as a user would, so the window shows its list and the
    // line that confirms the approval.
    const QString folder = QDir(settings.path()).filePath(QStringLiteral("Videos/Shoot 2026-05-01"));
    QDir().mkpath(folder);
    brindle::helper::HelperWindowController helper(
        [folder](QWidget*, const QString&, brindle::helper::ChooserDone done) { done(folder); });
    helper.showWindow();
    helper.contentViewController()->addFolderButton()->click();
    ok = shoot(helper.window(), out.filePath(QStringLiteral("helper-window.png"))) && ok;
    return ok ? 0 : 1;
}
