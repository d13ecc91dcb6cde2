// dubhost: the settings window for the match strength, or, with --strength,
// a one-shot store of the strength for scripts.
#include <QApplication>
#include <QTimer>

#include <iostream>
#include <string>
#include <vector>

#include "app_delegate.h"
#include "help_page.h"
#include "helper_window.h"
#include "host_window.h"
#include "log.h"
#include "program_version.h"
#include "strength_command.h"

int main(int argc, char** argv) {
    using namespace brindle::host;
    brindle::log::open("dubhost");

    // Every argument belongs to the command form, which refuses unknown ones
    // before any window or display is involved.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments == std::vector<std::string>{"--version"}) {
        std::cout << "dubhost " << brindle::kProgramVersion << "\n";
        return kExitOk;
    }
    if (isCommandLine(arguments)) return runCommandLine(arguments);

    if (!brindle::helper::displayAvailable()) {
        std::cerr << "dubhost: no display to show the window on.\n"
                     "To store the strength without a window: dubhost --strength VALUE\n";
        return kExitFailure;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brindle"));
    QApplication::setDesktopFileName(QStringLiteral("brindle-settings"));
    AppDelegate delegate(helpPageUrl(QApplication::applicationDirPath()));
    HostWindow window(delegate);
    window.show();
    QObject::connect(&app, &QApplication::aboutToQuit, &delegate,
                     &AppDelegate::applicationWillTerminate);
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    return app.exec();
}
