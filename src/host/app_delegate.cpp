#include "app_delegate.h"

#include <QDesktopServices>

#include "log.h"
#include "settings_suite.h"

namespace brindle::host {

AppDelegate::AppDelegate(QUrl helpUrl, QObject* parent)
    : QObject(parent), helpUrl_(std::move(helpUrl)) {}

void AppDelegate::applicationDidFinishLaunching() {
    const settings::Status synced = settings::SettingsSuite().synchronize();
    if (!synced.ok()) log::line(synced.error);
}

void AppDelegate::applicationWillTerminate() {}

void AppDelegate::showHelp() {
    if (!QDesktopServices::openUrl(helpUrl_)) {
        log::linef("cannot open the help page %s", helpUrl_.toString().toStdString().c_str());
    }
}

}  // namespace brindle::host
