// The helper window of approved locations: the add-folder control with a
// scripted chooser and with the real folder dialog, and where it starts.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <deque>

#include "approved_locations.h"
#include "helper_window.h"
#include "settings_suite.h"
#include "closing_keys.h"
#include "temporary_settings.h"
#include "viewcontrollerext.h"

using namespace brindle::helper;
using brindle::locations::storedBookmarks;

namespace {

// Answers each showing with the next scripted folder (nullopt: cancel) and
// remembers what it was shown over.
struct ScriptedChooser {
    // Needs one entry for each showing, because front() on an empty deque is undefined.
    std::deque<std::optional<QString>> answers;
    QList<QWidget*> windows;
    QStringList startFolders;

    // The returned function keeps a pointer to this object, so the script must outlive the
    // controller that uses it. The tests declare the script first, which destroys it last.
    FolderChooser chooser() {
        return [this](QWidget* window, const QString& start, ChooserDone done) {
            windows << window;
            startFolders << start;
            std::optional<QString> answer = answers.front();
            answers.pop_front();
            // Called before the chooser returns, so an add is finished when the simulated click
            // comes back and the test can check at once. The answer is popped first, so a showing
            // started from within done would get the next one.
            done(answer);
        };
    }
};

// No stored list and an empty one look the same here; tests that must tell them apart ask
// storedBookmarks() directly.
std::vector<std::string> stored() {
    return storedBookmarks().value_or(std::vector<std::string>{});
}

// Reads the rows as the user sees them, with any remark such as " (missing: not used)" included.
QStringList listed(viewcontrollerext* content) {
    QStringList rows;
    for (int row = 0; row < content->locationList()->count(); ++row) rows << content->locationList()->item(row)->text();
    return rows;
}

// Finds the dialog that a click has just opened. This works only because the dialog does not
// block: the click returns while it is still showing. Null means that no file dialog is visible.
QFileDialog* openFolderDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. A failed QVERIFY or QCOMPARE returns from the slot at once.
class HelperWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Each add says what it did under the list, and the list shows the
    // stored folders; a folder is never stored twice, nor one inside another.
    void addFolderControlAppendsTheChosenFolderOnce() {
        TemporarySettings settings;
        for (const char* name : {"Shoot/Card A/DCIM", "Shoot/Card B"}) QDir().mkpath(settings.path(name));
        // Links on the way to the temporary folder are resolved, as the stored paths are compared
        // with these. canonicalPath gives an empty string for a folder that does not exist, so the
        // folders are made first.
        auto canonical = [&](const char* name) { return QDir(settings.path(name)).canonicalPath(); };
        const QString a = canonical("Shoot/Card A"), b = canonical("Shoot/Card B");
        const QString inner = canonical("Shoot/Card A/DCIM"), shoot = canonical("Shoot");

        ScriptedChooser script;
        // Six answers for the six showings below: a new folder, a cancel, a second folder, the
        // first with a slash added, one inside it, and the parent of both.
        script.answers = {a, std::nullopt, b, a + "/", inner, shoot};
        HelperWindowController controller(script.chooser());
        controller.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
        viewcontrollerext* content = controller.contentViewController();
        QPushButton* add = content->addFolderButton();
        auto feedback = [content] { return content->feedbackLabel()->text(); };
        QCOMPARE(content->locationList()->count(), 0);

        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(stored(), (std::vector<std::string>{a.toStdString()}));
        QCOMPARE(feedback(), "Approved " + a + ".");
        QVERIFY(content->feedbackLabel()->isVisible());
        QCOMPARE(listed(content), QStringList{a});

        QTest::mouseClick(add, Qt::LeftButton);  // cancelled: nothing changes, nothing is said anew
        QCOMPARE(stored().size(), size_t(1));
        QCOMPARE(feedback(), "Approved " + a + ".");

        QTest::keyClick(add, Qt::Key_Space);  // keyboard works the same
        QCOMPARE(listed(content), (QStringList{a, b}));
        // The row just added becomes the current one.
        QCOMPARE(content->locationList()->currentItem()->text(), b);

        QTest::mouseClick(add, Qt::LeftButton);  // the same folder again, spelled otherwise
        QCOMPARE(feedback(), a + " is already approved; nothing was added.");
        // The selection moves back from b to the existing row, which shows the user where the
        // folder already stands.
        QCOMPARE(content->locationList()->currentItem()->text(), a);

        QTest::mouseClick(add, Qt::LeftButton);  // a folder inside an approved one
        QCOMPARE(feedback(), inner + " is already approved: it lies inside the approved folder " + a +
                                 ". Nothing was added.");
        // Still two entries: approving Card A already covers the DCIM folder inside it.
        QCOMPARE(stored(), (std::vector<std::string>{a.toStdString(), b.toStdString()}));

        QTest::mouseClick(add, Qt::LeftButton);  // the folder that holds both
        QCOMPARE(feedback(), "Approved " + shoot + ". It covers the folders approved before inside it: " + a +
                                 " " + b + ".");
        // The parent is added as a third row; the folders it covers stay in the list and are only
        // named in the message.
        QCOMPARE(listed(content), (QStringList{a, b, shoot}));
        QVERIFY(!content->feedbackIsProblem());

        QVERIFY2(controller.window()->isVisible(), "the window stays open for the next folder");
        // One window and one start folder for each of the six showings, the cancelled one
        // included. No folder was passed to the controller, so each starts at the usual place.
        QCOMPARE(script.windows, QList<QWidget*>(6, controller.window()));
        QCOMPARE(script.startFolders, QStringList(6, chooserStartFolder()));
    }

    void removeTakesTheSelectedFolderOut() {
        TemporarySettings settings;
        QDir().mkpath(settings.path("Card A"));
        QDir().mkpath(settings.path("Gone"));
        const QString a = QDir(settings.path("Card A")).canonicalPath();
        // Must be read while the folder still exists, since it is deleted below and would then
        // have no canonical path.
        const QString gone = QDir(settings.path("Gone")).canonicalPath();
        // Lists written before duplicates were refused may hold one twice.
        QVERIFY(brindle::settings::SettingsSuite()
                    .setStringArray({gone.toStdString(), a.toStdString(), gone.toStdString()},
                                    brindle::settings::kApprovedLocationsKey)
                    .ok());
        QVERIFY(QDir(gone).removeRecursively());

        HelperWindowController controller;
        controller.showWindow();
        viewcontrollerext* content = controller.contentViewController();
        // Three stored entries give two rows: the repeated folder is shown once, and the deleted
        // one is marked but not dropped.
        QCOMPARE(listed(content), (QStringList{gone + " (missing: not used)", a}));
        QVERIFY2(!content->removeButton()->isEnabled(), "nothing is selected yet");

        content->locationList()->setCurrentRow(0);
        QVERIFY(content->removeButton()->isEnabled());
        QTest::mouseClick(content->removeButton(), Qt::LeftButton);
        // One click takes out both stored copies of the folder; otherwise it would come back in
        // the list.
        QCOMPARE(stored(), (std::vector<std::string>{a.toStdString()}));
        QCOMPARE(content->feedbackLabel()->text(), "Removed " + gone + " from the approved folders.");
        QCOMPARE(listed(content), QStringList{a});
        QVERIFY(!content->removeButton()->isEnabled());

        // Removed meanwhile by another program: shown when the window is active again.
        QVERIFY(brindle::locations::removeApprovedLocation(a.toStdString()).ok());
        QVERIFY(QTest::qWaitForWindowActive(controller.window()));
        controller.window()->activateWindow();
        // The window is already active, so activating it again need not cause an event. Sending
        // one by hand makes the content read the stored list anew.
        QEvent activation(QEvent::ActivationChange);
        QCoreApplication::sendEvent(content, &activation);
        QCOMPARE(content->locationList()->count(), 0);
        bool saysEmpty = false;
        // The notice for an empty list is looked up by its text among the labels that are visible.
        for (QLabel* label : content->findChildren<QLabel*>())
            saysEmpty |= label->isVisible() && label->text() == QStringLiteral("No folder is approved yet.");
        QVERIFY(saysEmpty);
    }

    void escapeAndCtrlWCloseTheWindow_data() { addClosingKeyRows(); }
    void escapeAndCtrlWCloseTheWindow() {
        QFETCH(QKeySequence, keys);
        TemporarySettings settings;
        HelperWindowController controller;
        controller.showWindow();
        QVERIFY(QTest::qWaitForWindowActive(controller.window()));
        // Keys go to the widget that has the focus, as real ones do. That is why the test waits
        // for an active window first: before that there may be no focus widget.
        QTest::keySequence(QApplication::focusWidget(), keys);
        QTRY_VERIFY(!controller.window()->isVisible());
    }

    // "Add this location…": the chooser opens by itself, at the folder in
    // question; one confirmation approves it. Later choices start there too.
    void aFolderToApproveOpensTheChooserAtIt() {
        TemporarySettings settings;
        QDir().mkpath(settings.path("Card A/DCIM"));
        const QString card = QDir(settings.path("Card A/DCIM")).canonicalPath();

        ScriptedChooser script;
        // The first answer is for the chooser that opens by itself, the cancel for the click
        // further down.
        script.answers = {card, std::nullopt};
        HelperWindowController controller(script.chooser(), card);
        controller.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
        // Waits while events are handled, because the chooser need not have opened yet when
        // showWindow returns.
        QTRY_COMPARE(script.startFolders, QStringList{card});
        QCOMPARE(script.windows, QList<QWidget*>{controller.window()});
        QCOMPARE(stored(), (std::vector<std::string>{card.toStdString()}));

        QTest::mouseClick(controller.contentViewController()->addFolderButton(), Qt::LeftButton);
        // The second showing starts at the same folder, although that is approved by now.
        QCOMPARE(script.startFolders, (QStringList{card, card}));
        QCOMPARE(stored().size(), size_t(1));

        // A folder that is gone by then: the usual start.
        ScriptedChooser gone;
        gone.answers = {std::nullopt};
        // The folder never existed here, which to the controller is the same as one deleted in the
        // meantime.
        HelperWindowController later(gone.chooser(), settings.path("no such folder"));
        later.showWindow();
        QTRY_COMPARE(gone.startFolders, QStringList{chooserStartFolder()});
    }

    void aFolderThatCannotBeApprovedIsSaidSoAndNothingIsStored() {
        TemporarySettings settings;
        // A plain file where a folder is expected. The scripted chooser passes it on, so the
        // refusal has to come from the approval itself.
        QFile file(settings.path("not a folder.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        ScriptedChooser script;
        script.answers = {file.fileName()};
        HelperWindowController controller(script.chooser());
        controller.showWindow();
        QTest::mouseClick(controller.contentViewController()->addFolderButton(), Qt::LeftButton);
        // Not even an empty list may be written; stored() would hide that difference.
        QVERIFY(!storedBookmarks());
        QLabel* problem = controller.contentViewController()->feedbackLabel();
        QVERIFY(problem->isVisible());
        QVERIFY(controller.contentViewController()->feedbackIsProblem());
        QVERIFY2(problem->text().contains(QStringLiteral("not a folder.txt")), qPrintable(problem->text()));
        QCOMPARE(controller.contentViewController()->locationList()->count(), 0);
    }

    void realDialogChoosesOneFolderWhereMediaAreMounted() {
        TemporarySettings settings;
        QDir().mkpath(settings.path("Shoot/Day 1"));
        const QString day = QDir(settings.path("Shoot/Day 1")).canonicalPath();
        HelperWindowController controller;  // the default chooser: QFileDialog
        controller.showWindow();

        QTest::mouseClick(controller.contentViewController()->addFolderButton(), Qt::LeftButton);
        QFileDialog* dialog = openFolderDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
        // Modal for this window only, and opened without waiting for an answer.
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->parentWidget(), controller.window());
        // Both sides are resolved first, so a link in the path makes no difference.
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(chooserStartFolder()).canonicalPath());
        dialog->reject();
        QVERIFY(!storedBookmarks());

        QTest::mouseClick(controller.contentViewController()->addFolderButton(), Qt::LeftButton);
        dialog = openFolderDialog();
        QVERIFY(dialog);
        dialog->setDirectory(day);
        dialog->selectFile(day);
        // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the call
        // through the base class still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
        QCOMPARE(stored(), (std::vector<std::string>{day.toStdString()}));
        QVERIFY(controller.window()->isVisible());
    }

    void startFolderIsTheFirstThatExists_data() {
        QTest::addColumn<QStringList>("made");     // folders created under a temporary root
        QTest::addColumn<QString>("expected");     // relative to the root; "home" = the fallback
        // The first row makes all three folders, so it checks the order; each later row lacks the
        // one preferred before it.
        QTest::newRow("user's media folder") << QStringList{"media/ana", "run/media/ana", "media"} << "media/ana";
        QTest::newRow("run media") << QStringList{"run/media/ana", "media"} << "run/media/ana";
        QTest::newRow("shared media") << QStringList{"media"} << "media";
        QTest::newRow("nothing mounted") << QStringList{} << "home";
    }
    void startFolderIsTheFirstThatExists() {
        QFETCH(QStringList, made);
        QFETCH(QString, expected);
        QTemporaryDir root;
        for (const QString& folder : made) QVERIFY(QDir(root.path()).mkpath(folder));
        const QStringList candidates{root.filePath("media/ana"), root.filePath("run/media/ana"),
                                     root.filePath("media")};
        const QString home = root.filePath("home");
        const QString start = firstExistingFolder(candidates, home);
        // The word "home" stands for the fallback, which is never created here: it is returned
        // without a check that it exists.
        QCOMPARE(start, expected == "home" ? home : root.filePath(expected));
        // Whatever is mounted on the machine running the test, the real start folder must exist.
        QVERIFY(QFileInfo(chooserStartFolder()).isDir());
    }

    void runHelperWindowShowsTheWindowUntilItIsClosed() {
        TemporarySettings settings;
        QWidget* shown = nullptr;
        QString note;
        // runHelperWindow does not return until its window is closed, so the check is queued
        // beforehand and runs from its event loop. The captured locals stay alive because this
        // slot waits in that call.
        QTimer::singleShot(0, [&shown, &note] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->isVisible() && widget->windowTitle() == QStringLiteral("Brindle Approved Locations")) {
                    shown = widget;
                    QLabel* label = widget->findChild<viewcontrollerext*>()->noteLabel();
                    // The text is copied before the window closes. Afterwards only the pointer in
                    // shown is tested for null, as the widget itself may be gone.
                    if (label->isVisible()) note = label->text();
                    widget->close();
                }
            }
        });
        char name[] = "dubext";
        char* argv[] = {name, nullptr};
        QCOMPARE(runHelperWindow(1, argv, {}, QStringLiteral("The job waits.")), 0);
        QVERIFY(shown);
        QCOMPARE(note, QStringLiteral("The job waits."));
    }

    void displayIsDetectedBeforeQtWouldGiveUp_data() {
        // A variable that is merely set is not enough: an X display must answer and a Wayland name
        // must lead to a socket. A named Qt platform such as offscreen needs neither.
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");   // "SOCKET": a listening socket made here
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("available");
        QTest::newRow("nothing set") << "" << "" << "" << false;
        QTest::newRow("X display that does not answer") << ":987" << "" << "" << false;
        QTest::newRow("Wayland socket") << "" << "SOCKET" << "" << true;
        QTest::newRow("Wayland name without socket") << "" << "/nonexistent/wayland-9" << "" << false;
        QTest::newRow("Qt platform named") << "" << "" << "offscreen" << true;
    }
    void displayIsDetectedBeforeQtWouldGiveUp() {
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(QString, platform);
        QFETCH(bool, available);
        QTemporaryDir dir;
        if (wayland == QStringLiteral("SOCKET")) {
            // The path is known only at run time, so the row holds a marker that is replaced here
            // by an absolute path.
            wayland = dir.filePath(QStringLiteral("wayland-test"));
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The struct starts out zeroed and the last byte is left out of the copy, so the path
            // stays null-terminated even when it is cut short.
            std::strncpy(address.sun_path, QFile::encodeName(wayland).constData(),
                         sizeof address.sun_path - 1);
            // bind creates the socket file, and the file remains after the descriptor is closed,
            // so the path still leads to a socket when displayAvailable() looks.
            QVERIFY(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
            ::close(fd);
        }
        const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
        const QString values[] = {display, wayland, platform};
        QByteArray saved[3];
        // All three variables are set in every row, so the display the test itself runs on cannot
        // influence the result.
        for (int i = 0; i < 3; ++i) {
            saved[i] = qgetenv(names[i]);
            qputenv(names[i], values[i].toLocal8Bit());
        }
        const bool detected = displayAvailable();
        // Without a display the window is not even attempted.
        char name[] = "dubext";
        char* argv[] = {name, nullptr};
        // Where a display is reported, the call is skipped and 1 put in its place, since a window
        // that opened would wait to be closed. In the other rows runHelperWindow must return 1 by
        // itself.
        const int status = available ? 1 : runHelperWindow(1, argv);
        // Put back before the comparisons, because a failed one leaves the slot at once and would
        // skip this.
        for (int i = 0; i < 3; ++i) qputenv(names[i], saved[i]);
        QCOMPARE(detected, available);
        QCOMPARE(status, 1);
    }
};

QTEST_MAIN(HelperWindowTest)
#include "helper_window_test.moc"
