/*
 * Synchronizes the settings at launch and opens the help page on request. A failed synchronization
 * is only logged, while a help failure is logged and also signalled.
 */
#include "app_delegate.h"

#include <QDesktopServices>
#include <QFileInfo>

#include "log.h"
#include "settings_suite.h"

namespace brindle::host {

AppDelegate::AppDelegate(QUrl helpUrl, QObject* parent)
    : QObject(parent), helpUrl_(std::move(helpUrl)) {}

void AppDelegate::applicationDidFinishLaunching() {
    const Status synced = settings::SettingsSuite().synchronize();
    if (!synced.ok()) log::line(synced.error());
}

void AppDelegate::applicationWillTerminate() {}

void AppDelegate::showHelp() {
    QString problem;
    // Checked before openUrl, whose true result means only that the request was handed over, not
    // that the page could be shown.
    if (helpUrl_.isLocalFile() && !QFileInfo(helpUrl_.toLocalFile()).isFile()) {
        problem = tr("The help page is missing: %1\n\nReinstalling Brindle puts it back.")
                      .arg(helpUrl_.toLocalFile());
    } else if (!QDesktopServices::openUrl(helpUrl_)) {
        problem = tr("No program could open the help page: %1").arg(helpUrl_.toString());
    } else {
        return;
    }
    log::linef("cannot open the help page %s", helpUrl_.toString().toStdString().c_str());
    emit helpUnavailable(problem);
}

}  // namespace brindle::host
