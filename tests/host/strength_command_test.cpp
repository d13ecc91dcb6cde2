// `dubhost --strength VALUE` and the program's other command forms, run as
// a separate process the way scripts and the demo run it.
#include <QProcess>
#include <QtTest>

#include "settings_suite.h"
#include "temporary_settings.h"

using brindle::settings::kStrengthKey;
using brindle::settings::SettingsSuite;

class StrengthCommandTest : public QObject {
    Q_OBJECT

    struct Run {
        int status = -1;
        QString out, err;
    };

    static Run dubhost(const QStringList& arguments, QProcessEnvironment environment =
                                                         QProcessEnvironment::systemEnvironment()) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(DUBHOST_PATH), arguments);
        Run run;
        if (!process.waitForFinished(60000)) return run;
        run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(process.readAllStandardError());
        return run;
    }

private slots:
    void storesAFiniteNumberAndRefusesAnythingElse_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<double>("stored");  // NaN: nothing stored
        const double none = qQNaN();
        QTest::newRow("plain") << QStringList{"--strength", "0.5"} << 0 << 0.5;
        QTest::newRow("with equals") << QStringList{"--strength=1.25"} << 0 << 1.25;
        QTest::newRow("beyond the slider") << QStringList{"--strength", "3"} << 0 << 3.0;
        QTest::newRow("full precision") << QStringList{"--strength", "0.30000000000000004"} << 0
                                        << 0.30000000000000004;
        QTest::newRow("not a number") << QStringList{"--strength", "strong"} << 2 << none;
        QTest::newRow("trailing text") << QStringList{"--strength", "0.5x"} << 2 << none;
        QTest::newRow("decimal comma") << QStringList{"--strength", "0,5"} << 2 << none;
        QTest::newRow("empty") << QStringList{"--strength", ""} << 2 << none;
        QTest::newRow("nan") << QStringList{"--strength", "nan"} << 2 << none;
        QTest::newRow("infinite") << QStringList{"--strength", "inf"} << 2 << none;
        QTest::newRow("overflow") << QStringList{"--strength", "1e999"} << 2 << none;
        QTest::newRow("missing value") << QStringList{"--strength"} << 2 << none;
        QTest::newRow("given twice") << QStringList{"--strength", "1", "--strength", "2"} << 2 << none;
        QTest::newRow("stray argument") << QStringList{"--strength", "1", "extra"} << 2 << none;
    }
    void storesAFiniteNumberAndRefusesAnythingElse() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(double, stored);
        TemporarySettings settings;
        const Run run = dubhost(arguments);
        QCOMPARE(run.status, status);
        const auto value = SettingsSuite().doubleForKey(kStrengthKey);
        if (qIsNaN(stored)) {
            QVERIFY(!value);
            QVERIFY2(run.err.contains(QStringLiteral("Usage:")), qPrintable(run.err));
        } else {
            QVERIFY(value);
            QVERIFY2(*value == stored, qPrintable(QString::number(*value, 'g', 17)));
            QVERIFY(run.err.isEmpty());
        }
    }

    void aFailedStoreIsReportedWithStatusOne() {
        TemporarySettings settings;
        QFile blocker(settings.path(QStringLiteral("config")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const Run run = dubhost({"--strength", "0.5"});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QStringLiteral("not stored")), qPrintable(run.err));
    }

    void helpIsPrintedAndStrayArgumentsAreUsageErrors() {
        TemporarySettings settings;
        const Run help = dubhost({"--help"});
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.contains(QStringLiteral("--strength VALUE")));

        // Without --strength the window would open: a stray argument stops it first.
        QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
        offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const Run stray = dubhost({"--frobnicate"}, offscreen);
        QCOMPARE(stray.status, 2);
        QVERIFY2(stray.err.contains(QStringLiteral("--frobnicate")), qPrintable(stray.err));
        QVERIFY(!SettingsSuite().objectForKey(kStrengthKey));
    }

    void withoutADisplayTheWindowSaysWhatToDo() {
        TemporarySettings settings;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            environment.remove(QString::fromLatin1(name));
        }
        const Run run = dubhost({}, environment);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QStringLiteral("--strength VALUE")), qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(StrengthCommandTest)
#include "strength_command_test.moc"
