// `dubhost --strength VALUE` and the program's other command forms, run as
// a separate process the way scripts and the demo run it.
#include <QProcess>
#include <QtTest>

#include "settings_suite.h"
#include "temporary_settings.h"

using brindle::settings::kStrengthKey;
using brindle::settings::SettingsSuite;

// Each case starts the real program, so a test sees just its exit status, its output and what it
// left in the settings. Status 0 means done, 1 means it could not do what was asked, and 2 means
// the arguments were wrong.
class StrengthCommandTest : public QObject {
    Q_OBJECT

    struct Run {
        // -1 stays when the program did not start or did not finish in time, and -2 marks a crash.
        // Neither can be mistaken for a status the tests expect.
        int status = -1;
        QString out, err;
    };

    // The default environment is read at each call, not once, so variables changed earlier in the
    // test reach the child process.
    static Run dubhost(const QStringList& arguments, QProcessEnvironment environment =
                                                         QProcessEnvironment::systemEnvironment()) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(DUBHOST_PATH), arguments);
        Run run;
        // On a timeout the QProcess destructor kills the child, so a program that opened a window
        // and waits does not outlive the test.
        if (!process.waitForFinished(60000)) return run;
        run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(process.readAllStandardError());
        return run;
    }

private slots:
    void storesWhatTheSliderCanHoldAndRefusesAnythingElse_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<double>("stored");  // NaN: nothing stored
        QTest::addColumn<QString>("why");    // part of the message when refused
        // NaN can mark "nothing stored" because the command refuses nan as a value, so no
        // successful row needs it.
        const double none = qQNaN();
        const QString range = QStringLiteral("outside the slider's range, 0.05 to 2.0");
        const QString notNumber = QStringLiteral("is not a number");
        QTest::newRow("plain") << QStringList{"--strength", "0.5"} << 0 << 0.5 << "";
        QTest::newRow("with equals") << QStringList{"--strength=1.25"} << 0 << 1.25 << "";
        QTest::newRow("lowest") << QStringList{"--strength", "0.05"} << 0 << 0.05 << "";
        QTest::newRow("highest") << QStringList{"--strength", "2.0"} << 0 << 2.0 << "";
        // This is the next double after 0.3. Handling the value with fewer than 17 significant
        // digits would store 0.3 instead.
        QTest::newRow("between steps, full precision")
            << QStringList{"--strength", "0.30000000000000004"} << 0 << 0.30000000000000004 << "";
        // "-1" has to be taken as the value of --strength, so the complaint is about the range and
        // not about an unknown option.
        QTest::newRow("negative") << QStringList{"--strength", "-1"} << 2 << none << range;
        QTest::newRow("zero") << QStringList{"--strength", "0"} << 2 << none << range;
        QTest::newRow("just below") << QStringList{"--strength", "0.04"} << 2 << none << range;
        QTest::newRow("just above") << QStringList{"--strength", "2.01"} << 2 << none << range;
        QTest::newRow("far above") << QStringList{"--strength", "5"} << 2 << none << range;
        // Well formed, but too large for a double, so it is reported as not a number instead of
        // out of range.
        QTest::newRow("overflow") << QStringList{"--strength", "1e999"} << 2 << none << notNumber;
        QTest::newRow("letters") << QStringList{"--strength", "abc"} << 2 << none << notNumber;
        QTest::newRow("trailing text") << QStringList{"--strength", "0.5x"} << 2 << none << notNumber;
        QTest::newRow("decimal comma") << QStringList{"--strength", "0,5"} << 2 << none << notNumber;
        QTest::newRow("empty") << QStringList{"--strength", ""} << 2 << none << notNumber;
        QTest::newRow("nan") << QStringList{"--strength", "nan"} << 2 << none << notNumber;
        QTest::newRow("infinite") << QStringList{"--strength", "inf"} << 2 << none << notNumber;
        QTest::newRow("missing value") << QStringList{"--strength"} << 2 << none << "needs a value";
        // Both values are within range, yet neither is stored: the command does not pick the first
        // or the last.
        QTest::newRow("given twice") << QStringList{"--strength", "1", "--strength", "2"} << 2 << none
                                     << "more than once";
        QTest::newRow("stray argument") << QStringList{"--strength", "1", "extra"} << 2 << none << "\"extra\"";
    }
    void storesWhatTheSliderCanHoldAndRefusesAnythingElse() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(double, stored);
        QFETCH(QString, why);
        TemporarySettings settings;
        const Run run = dubhost(arguments);
        QCOMPARE(run.status, status);
        const auto value = SettingsSuite().doubleForKey(kStrengthKey);
        if (qIsNaN(stored)) {
            QVERIFY(!value);
            QVERIFY2(run.err.contains(why), qPrintable(run.err));
            QVERIFY2(run.err.contains(QStringLiteral("Usage:")), qPrintable(run.err));
        } else {
            QVERIFY(value);
            // An exact comparison, since QCOMPARE's tolerance would accept 0.3 for
            // 0.30000000000000004.
            QVERIFY2(*value == stored, qPrintable(QString::number(*value, 'g', 17)));
            QVERIFY(run.err.isEmpty());
        }
    }

    void aFailedStoreIsReportedWithStatusOne() {
        TemporarySettings settings;
        // An ordinary file where the settings folder should be makes the write fail. The value
        // itself is valid, so the status is 1 and not the 2 of a usage error.
        QFile blocker(settings.path(QStringLiteral("config")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const Run run = dubhost({"--strength", "0.5"});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QStringLiteral("not stored")), qPrintable(run.err));
    }

    void helpIsPrinted() {
        TemporarySettings settings;
        const Run help = dubhost({"--help"});
        QCOMPARE(help.status, 0);
        // Help that was asked for goes to standard output, while the usage text after an error
        // goes to standard error.
        QVERIFY(help.out.contains(QStringLiteral("--strength VALUE")));
        QVERIFY(help.out.contains(QStringLiteral("0.05 to 2.0")));
    }

    // An unknown argument never opens the window: it is refused with the
    // usage, display or not, and nothing is stored.
    void unknownArgumentsAreUsageErrors_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("display");
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << true;
        QTest::newRow("unknown option, no display") << QStringList{"--frobnicate"} << false;
        // QApplication recognises -style and takes it out of the argument list. For the program to
        // refuse it by name, the arguments must be checked before Qt removes it.
        QTest::newRow("a Qt option") << QStringList{"-style", "fusion"} << true;
        QTest::newRow("a word") << QStringList{"strength"} << false;
    }
    void unknownArgumentsAreUsageErrors() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, display);
        TemporarySettings settings;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // All three are cleared so that the display or platform of whoever runs the tests cannot
        // decide the outcome.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            environment.remove(QString::fromLatin1(name));
        }
        // The offscreen platform lets a window open without a screen. If the program did open one
        // it would keep running, and the test would see -1 after the timeout instead of 2.
        if (display) environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const Run run = dubhost(arguments, environment);
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains(QStringLiteral("\"%1\"").arg(arguments.first())), qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("Usage:")), qPrintable(run.err));
        QVERIFY(!SettingsSuite().objectForKey(kStrengthKey));
    }

    void withoutADisplayTheWindowSaysWhatToDo() {
        TemporarySettings settings;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            environment.remove(QString::fromLatin1(name));
        }
        // No arguments means opening the window. Qt aborts when it finds no display, which would
        // show up here as -2, so status 1 requires the program to notice first and point to the
        // command form.
        const Run run = dubhost({}, environment);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QStringLiteral("--strength VALUE")), qPrintable(run.err));
    }
};

// The guiless main creates no GUI application, so the tests themselves run on a machine without a
// display.
QTEST_GUILESS_MAIN(StrengthCommandTest)
#include "strength_command_test.moc"
