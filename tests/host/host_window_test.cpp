// The settings window: launch, the slider, the strength shown, help.
#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include "app_delegate.h"
#include "help_page.h"
#include "host_window.h"
#include "settings_suite.h"
#include "closing_keys.h"
#include "temporary_settings.h"
#include "user_folders.h"
#include "view_controller.h"

using brindle::host::AppDelegate;
using brindle::host::HostWindow;
using brindle::host::ViewController;
using brindle::host::kRecommendedPosition;
using brindle::host::strengthAt;
using brindle::settings::kStrengthKey;
using brindle::settings::SettingsSuite;

// Receives the URLs the application asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // The URL handler is registered with this slot's name as a string, so renaming it or dropping
    // it from the slots still compiles but no URL would arrive.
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
    QPushButton* useRecommended() { return window.viewController()->useRecommendedButton(); }
    // Declared before window, whose constructor takes it, so it is built first and destroyed last.
    AppDelegate delegate;
    HostWindow window;
};

// Tests that open the window create TemporarySettings before Launch, so the temporary settings are
// in place when the window reads the strength and outlive it. Stored values are read back through
// a new SettingsSuite instead of through the window, so the label and the stored value are checked
// separately.
class HostWindowTest : public QObject {
    Q_OBJECT

    static void storeUsingTheButton(Launch& launch) {
        // A failing QVERIFY or QCOMPARE returns from this helper only; the calling test records
        // the failure but carries on.
        QVERIFY(launch.useRecommended()->isVisible());
        QTest::mouseClick(launch.useRecommended(), Qt::LeftButton);
        // A missing key reads as -1, which no slider position stands for, so it cannot pass as
        // 0.5.
        QCOMPARE(SettingsSuite().doubleForKey(kStrengthKey).value_or(-1), 0.5);
    }

private slots:
    void launchingAndClosingStoreNothingAndSayMatchingIsOff() {
        TemporarySettings settings;
        Launch launch;
        QVERIFY(QTest::qWaitForWindowExposed(&launch.window));
        // Stricter than looking for the key: launching must not create the settings file at all.
        QVERIFY(!QFile::exists(QString::fromStdString(brindle::platform::settingsFilePath())));
        QCOMPARE(launch.shown(), QStringLiteral("Matching is off: no strength chosen yet."));
        // With nothing stored the slider rests at position 10, the place of 0.5, so being disabled
        // is what tells the user that no strength has been chosen.
        QVERIFY2(!launch.slider()->isEnabled(), "an unset strength is not shown as a usable 0.5");
        QVERIFY(launch.useRecommended()->isVisible());
        QCOMPARE(QApplication::focusWidget(), launch.useRecommended());
        // Keys on the inactive slider choose nothing either.
        QTest::keyClick(launch.slider(), Qt::Key_Right);
        // Closing the window and ending the application are separate chances to save, so both run
        // before the key is checked.
        launch.window.close();
        launch.delegate.applicationWillTerminate();
        QVERIFY(!SettingsSuite().objectForKey(kStrengthKey));
    }

    void useRecommendedStoresItAndHandsOverToTheSlider() {
        TemporarySettings settings;
        Launch launch;
        // Until the window is active there may be no focus widget, and the key press below would
        // have no target.
        QVERIFY(QTest::qWaitForWindowActive(&launch.window));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_U, Qt::AltModifier);
        // A mnemonic clicks the button after its brief pressed look.
        QTRY_COMPARE(SettingsSuite().doubleForKey(kStrengthKey).value_or(-1), 0.5);
        QCOMPARE(launch.shown(), QStringLiteral("In effect: 0.5"));
        QVERIFY(launch.slider()->isEnabled());
        QCOMPARE(launch.slider()->value(), kRecommendedPosition);
        QVERIFY(launch.useRecommended()->isHidden());
        // Hiding the button that had the focus moves the focus away. It has to land on the slider,
        // so that the next arrow key adjusts the strength.
        QCOMPARE(QApplication::focusWidget(), launch.slider());
    }

    void movingTheSliderStoresItsValue_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<double>("expected");
        QTest::addColumn<QString>("readout");
        // All rows start from position 10, which is 0.5, and one position is worth 0.05. Page up
        // moves two positions to 12, giving 0.6; End goes to 40 and Home to 1.
        QTest::newRow("one step up") << int(Qt::Key_Right) << 0.55 << "0.55";
        QTest::newRow("one step down") << int(Qt::Key_Left) << 0.45 << "0.45";
        QTest::newRow("page up") << int(Qt::Key_PageUp) << 0.6 << "0.6";
        QTest::newRow("to the top") << int(Qt::Key_End) << 2.0 << "2.0";
        QTest::newRow("to the bottom") << int(Qt::Key_Home) << 0.05 << "0.05";
    }
    void movingTheSliderStoresItsValue() {
        QFETCH(int, key);
        QFETCH(double, expected);
        QFETCH(QString, readout);
        TemporarySettings settings;
        Launch launch;
        storeUsingTheButton(launch);
        QTest::keyClick(launch.slider(), Qt::Key(key));
        const auto stored = SettingsSuite().doubleForKey(kStrengthKey);
        QVERIFY(stored);
        QCOMPARE(*stored, strengthAt(launch.slider()->value()));
        // Compared with == because QCOMPARE accepts doubles that are nearly equal. Computing a
        // step as 3 * 0.05, for example, gives 0.15000000000000002 and not 0.15. The message
        // prints 17 digits, enough to tell neighbouring doubles apart.
        QVERIFY2(*stored == expected, qPrintable(QString::number(*stored, 'g', 17)));
        QCOMPARE(launch.shown(), QStringLiteral("In effect: ") + readout);
    }

    void everyStepIsStoredAsTheDoubleItShows() {
        TemporarySettings settings;
        Launch launch;
        storeUsingTheButton(launch);
        for (int position = brindle::host::kLowestPosition; position <= brindle::host::kHighestPosition;
             ++position) {
            // A slider signals only a real change of value. The button left it at the recommended
            // position, so going to the lowest one first is already a change, and so is each later
            // step.
            launch.slider()->setValue(position);
            // The text is built from whole hundredths, free of floating-point rounding: position
            // 21 gives 105, so "1" and "05". Without padding to two digits, position 1 would read
            // 0.5 instead of 0.05.
            const QString text = QString::number(position * 5 / 100) + QLatin1Char('.') +
                                 QStringLiteral("%1").arg(position * 5 % 100, 2, 10, QLatin1Char('0'));
            QCOMPARE(SettingsSuite().doubleForKey(kStrengthKey).value_or(-1), text.toDouble());
            // The readout writes it as the scale does: 0.1, 1.0, 2.0, 0.35.
            QString expected = text;
            // Only one zero is dropped, so 0.10 becomes 0.1 while 1.00 stays readable as 1.0.
            if (expected.endsWith(QLatin1Char('0'))) expected.chop(1);
            QCOMPARE(launch.shown(), QStringLiteral("In effect: ") + expected);
        }
    }

    // Whatever is stored, by this window, by dubhost --strength, by an older
    // version or by hand, the window shows it and stores nothing.
    void theWindowShowsWhatIsStored_data() {
        QTest::addColumn<QString>("stored");  // JSON text; empty: no key
        QTest::addColumn<QString>("readout");
        QTest::addColumn<bool>("sliderActive");
        QTest::addColumn<int>("position");
        // In the rows with an inactive slider it rests at position 10 whatever is stored, so only
        // the label tells the real value.
        QTest::newRow("nothing") << "" << "Matching is off: no strength chosen yet." << false << 10;
        QTest::newRow("not a number") << "\"strong\"" << "Matching is off: no strength chosen yet." << false << 10;
        QTest::newRow("negative") << "-1" << "Matching is off: the stored strength, -1.0, matches nothing."
                                  << false << 10;
        QTest::newRow("zero") << "0" << "Matching is off: the stored strength, 0.0, matches nothing." << false << 10;
        // A positive strength off the scale still takes effect, unlike zero or a negative one. The
        // slider has no position for it, so it stays inactive and the button remains on offer.
        QTest::newRow("below the scale") << "0.04" << "In effect: 0.04, outside the slider's range (0.05 to 2.0)."
                                         << false << 10;
        QTest::newRow("above the scale") << "5" << "In effect: 5.0, outside the slider's range (0.05 to 2.0)."
                                         << false << 10;
        QTest::newRow("lowest") << "0.05" << "In effect: 0.05" << true << 1;
        QTest::newRow("a step") << "0.75" << "In effect: 0.75" << true << 15;
        // 0.33 / 0.05 is 6.6, so the slider goes to the nearest position, 7, which stands for
        // 0.35. The label must still say 0.33, and placing the slider must not store the rounded
        // value.
        QTest::newRow("between steps") << "0.33" << "In effect: 0.33" << true << 7;
        QTest::newRow("highest") << "2.0" << "In effect: 2.0" << true << 40;
    }
    void theWindowShowsWhatIsStored() {
        QFETCH(QString, stored);
        QFETCH(QString, readout);
        QFETCH(bool, sliderActive);
        QFETCH(int, position);
        TemporarySettings settings;
        if (!stored.isEmpty()) {
            QVERIFY(SettingsSuite()
                        .setObject(nlohmann::json::parse(stored.toStdString()), kStrengthKey)
                        .ok());
        }
        const QString file = QString::fromStdString(brindle::platform::settingsFilePath());
        // Opens the file anew on each call. The marker keeps a missing file distinct from an empty
        // one.
        auto contents = [&file] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
        };
        // Taken before the launch, so the comparison at the end covers launching, showing the
        // value and closing.
        const QByteArray before = contents();
        Launch launch;
        QCOMPARE(launch.shown(), readout);
        QCOMPARE(launch.slider()->isEnabled(), sliderActive);
        QCOMPARE(launch.slider()->value(), position);
        QCOMPARE(launch.useRecommended()->isHidden(), sliderActive);
        launch.window.close();
        QCOMPARE(contents(), before);
    }

    void aStrengthStoredElsewhereIsShownWhenTheWindowIsActiveAgain() {
        TemporarySettings settings;
        Launch launch;
        storeUsingTheButton(launch);
        // sendEvent() delivers at once and does not take ownership, so one event on the stack
        // serves both calls and the results can be checked directly after each.
        QEvent activate(QEvent::WindowActivate);

        QVERIFY(SettingsSuite().setDouble(0.75, kStrengthKey).ok());
        QCoreApplication::sendEvent(&launch.window, &activate);
        QCOMPARE(launch.shown(), QStringLiteral("In effect: 0.75"));
        QCOMPARE(launch.slider()->value(), 15);
        QCOMPARE(SettingsSuite().doubleForKey(kStrengthKey).value_or(-1), 0.75);

        QVERIFY(SettingsSuite().removeObjectForKey(kStrengthKey).ok());
        QCoreApplication::sendEvent(&launch.window, &activate);
        QVERIFY(!launch.slider()->isEnabled());
        QVERIFY(launch.useRecommended()->isVisible());
        // Going back to the unset state must not write the slider's resting position as if the
        // user had chosen it.
        QVERIFY(!SettingsSuite().objectForKey(kStrengthKey));
    }

    void aStrengthThatCannotBeStoredIsSaidSo() {
        TemporarySettings settings;
        // A file where the settings folder belongs: nothing can be written.
        QFile blocker(settings.path(QStringLiteral("config")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Launch launch;
        QTest::mouseClick(launch.useRecommended(), Qt::LeftButton);
        QVERIFY2(launch.shown().startsWith(QStringLiteral("Not saved")), qPrintable(launch.shown()));
        // A failed save leaves the strength unset, so the slider must not become active as it does
        // after a successful one.
        QVERIFY(!launch.slider()->isEnabled());
    }

    // Alt+letter must lead to one control only: the menu titles and every
    // control of the window share one keyboard.
    void everyMnemonicIsDistinct() {
        TemporarySettings settings;
        Launch launch;
        QStringList texts;
        // Only the menu titles are collected, because the letters of entries inside a menu apply
        // only while that menu is open.
        for (QAction* menu : launch.window.menuBar()->actions()) texts << menu->text();
        for (QAbstractButton* button : launch.window.findChildren<QAbstractButton*>()) texts << button->text();
        for (QLabel* label : launch.window.findChildren<QLabel*>())
            if (label->buddy()) texts << label->text();
        QMap<QChar, QString> owner;
        static const QRegularExpression mnemonic(QStringLiteral("&([^&])"));
        for (const QString& text : texts) {
            const auto found = mnemonic.match(text);
            if (!found.hasMatch()) continue;
            // Lower-cased because Alt with a letter is the same key press either way: "&Help" and
            // "s&how" would clash on h.
            const QChar key = found.captured(1).at(0).toLower();
            QVERIFY2(!owner.contains(key), qPrintable(owner.value(key) + " and " + text));
            owner.insert(key, text);
        }
        // Guards against passing for lack of input: if the searches found few or no texts, there
        // would be no clash to report.
        QVERIFY2(owner.size() >= 5, qPrintable(texts.join(QLatin1String(", "))));
    }

    void escapeAndCtrlWCloseTheWindow_data() { addClosingKeyRows(); }
    void escapeAndCtrlWCloseTheWindow() {
        QFETCH(QKeySequence, keys);
        TemporarySettings settings;
        Launch launch;
        QVERIFY(QTest::qWaitForWindowActive(&launch.window));
        // The keys go to the control that has the focus, not to the window, so the shortcut has to
        // work from where the user actually is.
        QTest::keySequence(QApplication::focusWidget(), keys);
        QTRY_VERIFY(!launch.window.isVisible());
        QVERIFY(!SettingsSuite().objectForKey(kStrengthKey));
    }

    void helpOpensTheConfiguredAddress() {
        TemporarySettings settings;
        UrlCatcher catcher;
        // While registered, the handler receives file URLs in place of the desktop, so no browser
        // opens during the test.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        // The file has to exist, since a missing page brings up a message instead of being opened.
        // The space in its name also takes the URL through percent-encoding.
        QFile page(settings.path(QStringLiteral("help page.html")));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.close();
        const QUrl url = QUrl::fromLocalFile(page.fileName());
        Launch launch(url);
        QVERIFY(QTest::qWaitForWindowActive(&launch.window));
        launch.window.helpAction()->trigger();
        QTest::mouseClick(launch.window.viewController()->helpButton(), Qt::LeftButton);
        QTest::keyClick(&launch.window, Qt::Key_F1);
        // Done before the checks, because a failing check returns at once and would skip it.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        // The menu action, the button and F1 must each open the page exactly once.
        QCOMPARE(catcher.opened, (QList<QUrl>{url, url, url}));
        QVERIFY(launch.window.findChildren<QMessageBox*>().isEmpty());
    }

    void aMissingHelpPageIsSaidInTheWindow() {
        TemporarySettings settings;
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        // The folder "removed" is never created, so the path cannot exist.
        const QString missing = settings.path(QStringLiteral("removed/index.html"));
        Launch launch(QUrl::fromLocalFile(missing));
        QVERIFY(QTest::qWaitForWindowActive(&launch.window));
        QTest::keyClick(&launch.window, Qt::Key_F1);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QVERIFY(catcher.opened.isEmpty());
        // The box has to be a child of the window to be found here. It also has to open without
        // blocking: with exec(), the key press above would not return until someone closed it.
        QMessageBox* box = launch.window.findChild<QMessageBox*>();
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QVERIFY2(box->text().contains(missing), qPrintable(box->text()));
    }

    // Needs no window or settings. It looks up the page from the program's build folder and checks
    // the title, so that some other file at that path would not pass.
    void shippedHelpPageIsFoundBesideTheProgram() {
        const QUrl page = brindle::host::helpPageUrl(QStringLiteral(DUBHOST_DIR));
        QVERIFY(page.isLocalFile());
        QFile file(page.toLocalFile());
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(page.toString()));
        QVERIFY(file.readAll().contains("<title>Brindle Help</title>"));
    }
};

// The class is defined in a .cpp file, so its generated meta-object code has to be included below;
// without it the program does not link.
QTEST_MAIN(HostWindowTest)
#include "host_window_test.moc"
