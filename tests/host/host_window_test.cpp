// The settings window: launch, the slider, the strength shown, help.
#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "app_delegate.h"
#include "help_page.h"
#include "host_window.h"
#include "settings_suite.h"
#include "temporary_settings.h"
#include "user_folders.h"
#include "view_controller.h"

using brindle::host::AppDelegate;
using brindle::host::HostWindow;
using brindle::host::ViewController;
using brindle::settings::kStrengthKey;
using brindle::settings::SettingsSuite;

// Receives the URLs the application asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

// One launch of the application, as main() does it.
struct Launch {
    explicit Launch(const QUrl& help = QUrl(QStringLiteral("file:///usr/share/brindle/help/index.html")))
        : delegate(help), window(delegate) {
        window.show();
        delegate.applicationDidFinishLaunching();
    }
    QSlider* slider() { return window.viewController()->strengthSlider; }
    QString shown() { return window.viewController()->strengthInEffectLabel()->text(); }
    AppDelegate delegate;
    HostWindow window;
};

class HostWindowTest : public QObject {
    Q_OBJECT
private slots:
    void launchingWritesNoStrength() {
        TemporarySettings settings;
        Launch launch;
        QVERIFY(QTest::qWaitForWindowExposed(&launch.window));
        QVERIFY(!SettingsSuite().objectForKey(kStrengthKey));
        QVERIFY(!QFile::exists(QString::fromStdString(brindle::platform::settingsFilePath())));
        QVERIFY2(launch.shown().contains(QStringLiteral("off")), qPrintable(launch.shown()));
        QCOMPARE(launch.slider()->value(), ViewController::kInitialPosition);
        launch.window.close();
        launch.delegate.applicationWillTerminate();
        QVERIFY(!SettingsSuite().objectForKey(kStrengthKey));
    }

    void movingTheSliderStoresItsValue_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<double>("expected");
        QTest::newRow("one step up") << int(Qt::Key_Right) << 0.55;
        QTest::newRow("one step down") << int(Qt::Key_Left) << 0.45;
        QTest::newRow("page up") << int(Qt::Key_PageUp) << 0.6;
        QTest::newRow("to the top") << int(Qt::Key_End) << 2.0;
        QTest::newRow("to the bottom") << int(Qt::Key_Home) << 0.05;
    }
    void movingTheSliderStoresItsValue() {
        QFETCH(int, key);
        QFETCH(double, expected);
        TemporarySettings settings;
        Launch launch;
        QTest::keyClick(launch.slider(), Qt::Key(key));
        const auto stored = SettingsSuite().doubleForKey(kStrengthKey);
        QVERIFY(stored);
        QCOMPARE(*stored, ViewController::strengthAt(launch.slider()->value()));
        QVERIFY2(*stored == expected, qPrintable(QString::number(*stored, 'g', 17)));
        QCOMPARE(launch.shown(), QStringLiteral("In effect: %1").arg(expected));
    }

    void everyStepIsStoredAsTheDoubleItShows() {
        TemporarySettings settings;
        Launch launch;
        for (int position = ViewController::kMinimumPosition;
             position <= ViewController::kMaximumPosition; ++position) {
            launch.slider()->setValue(position);
            const QString text = QString::number(position * 5 / 100) + QLatin1Char('.') +
                                 QStringLiteral("%1").arg(position * 5 % 100, 2, 10, QLatin1Char('0'));
            QCOMPARE(SettingsSuite().doubleForKey(kStrengthKey).value_or(-1), text.toDouble());
        }
    }

    void relaunchingDoesNotMoveTheSlider() {
        TemporarySettings settings;
        {
            Launch first;
            QTest::keyClick(first.slider(), Qt::Key_End);
        }
        QCOMPARE(SettingsSuite().doubleForKey(kStrengthKey).value_or(-1), 2.0);
        Launch second;
        QCOMPARE(second.slider()->value(), ViewController::kInitialPosition);
        QCOMPARE(second.shown(), QStringLiteral("In effect: 2"));
        QCOMPARE(SettingsSuite().doubleForKey(kStrengthKey).value_or(-1), 2.0);

        // Stored elsewhere meanwhile: shown when the window is active again, slider unmoved.
        QVERIFY(SettingsSuite().setDouble(0.75, kStrengthKey).ok());
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&second.window, &activate);
        QCOMPARE(second.shown(), QStringLiteral("In effect: 0.75"));
        QCOMPARE(second.slider()->value(), ViewController::kInitialPosition);
    }

    void aStrengthThatCannotBeStoredIsSaidSo() {
        TemporarySettings settings;
        // A file where the settings folder belongs: nothing can be written.
        QFile blocker(settings.path(QStringLiteral("config")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Launch launch;
        QTest::keyClick(launch.slider(), Qt::Key_Right);
        QVERIFY2(launch.shown().startsWith(QStringLiteral("Not saved")), qPrintable(launch.shown()));
    }

    void helpOpensTheConfiguredAddress() {
        TemporarySettings settings;
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        const QUrl page(QStringLiteral("file:///opt/brindle share/help/index.html"));
        Launch launch(page);
        launch.window.helpAction()->trigger();
        QTest::mouseClick(launch.window.viewController()->helpButton(), Qt::LeftButton);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(catcher.opened, (QList<QUrl>{page, page}));
        QCOMPARE(launch.window.helpAction()->shortcut(), QKeySequence(QKeySequence::HelpContents));
    }

    void shippedHelpPageIsFoundBesideTheProgram() {
        const QUrl page = brindle::host::helpPageUrl(QStringLiteral(DUBHOST_DIR));
        QVERIFY(page.isLocalFile());
        QFile file(page.toLocalFile());
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(page.toString()));
        QVERIFY(file.readAll().contains("<title>Brindle Help</title>"));
    }
};

QTEST_MAIN(HostWindowTest)
#include "host_window_test.moc"
