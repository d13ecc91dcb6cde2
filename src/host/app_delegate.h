// The host application's delegate: what happens at launch, at quit and when
// the user asks for help. It holds nothing; the settings suite is opened anew
// for each use.
#pragma once

#include <QObject>
#include <QUrl>

namespace brindle::host {

class AppDelegate : public QObject {
    Q_OBJECT
public:
    // `helpUrl` is the help page's address (see help_page.h).
    explicit AppDelegate(QUrl helpUrl, QObject* parent = nullptr);

    const QUrl& helpUrl() const { return helpUrl_; }

public slots:
    // Once, after the window is up: flushes the settings suite to disk.
    void applicationDidFinishLaunching();
    // At quit. Nothing needs saving: every change was stored as it happened.
    void applicationWillTerminate();
    // Opens the help page in the user's browser; when the page is missing or
    // no browser takes it, says so through helpUnavailable.
    void showHelp();

signals:
    // Why the help page did not open, in a sentence for the user.
    void helpUnavailable(const QString& problem);

private:
    QUrl helpUrl_;
};

}  // namespace brindle::host
