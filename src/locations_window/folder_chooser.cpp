/*
 * Picks the folder where a chooser should open and wraps QFileDialog as a FolderChooser. The start
 * folder is the first existing one among the mount folders, built from the login name, with the
 * home folder as the fallback. The dialog runs without blocking: the call returns at once, and the
 * answer comes later through the ChooserDone callback.
 */
#include "folder_chooser.h"

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "user_folders.h"

namespace brindle::helper {
namespace {

QString userName() {
    // getpwuid returns storage that a later call may overwrite, so the name is copied out at once.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name) {
        return QString::fromLocal8Bit(entry->pw_name);
    }
    return QString::fromLocal8Bit(qgetenv("USER"));
}

}  // namespace

QString firstExistingFolder(const QStringList& candidates, const QString& fallback) {
    for (const QString& candidate : candidates) {
        if (!candidate.isEmpty() && QFileInfo(candidate).isDir()) return candidate;
    }
    // The fallback is returned without checking that it exists.
    return fallback;
}

QString chooserStartFolder() {
    QStringList candidates;
    const QString user = userName();
    // Without a name the two paths would end in a slash and mean the shared parent folders.
    if (!user.isEmpty()) {
        candidates << QStringLiteral("/media/") + user << QStringLiteral("/run/media/") + user;
    }
    candidates << QStringLiteral("/media");
    QString home = QString::fromStdString(platform::realHomeDirectory());
    if (home.isEmpty()) home = QDir::homePath();
    return firstExistingFolder(candidates, home);
}

FolderChooser fileDialogChooser() {
    return [](QWidget* window, const QString& startFolder, ChooserDone done) {
        auto* dialog = new QFileDialog(window, QObject::tr("Choose a Folder to Approve"), startFolder);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setLabelText(QFileDialog::Accept, QObject::tr("Approve"));
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // done is captured by value because this lambda runs after the chooser function has
        // returned.
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
            const QStringList chosen = dialog->selectedFiles();
            // A cancelled dialog can still have a selection, so the result code has to be tested
            // as well.
            if (result == QDialog::Accepted && !chosen.isEmpty()) {
                done(chosen.first());
            } else {
                done(std::nullopt);
            }
        });
        dialog->open();
    };
}

}  // namespace brindle::helper
