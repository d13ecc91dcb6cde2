// The folder chooser behind the helper window's add-folder control: a real
// QFileDialog for folders, opening where removable media are mounted. It is
// a replaceable function so tests can choose or cancel without a dialog.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace brindle::helper {

// Called once when the chooser ends: the chosen folder, or nullopt on cancel.
using ChooserDone = std::function<void(std::optional<QString> folder)>;

// Shows a chooser for one folder over `window`, starting at `startFolder`,
// and returns at once; `done` follows when the user has decided.
using FolderChooser =
    std::function<void(QWidget* window, const QString& startFolder, ChooserDone done)>;

// The desktop's folder dialog, window-modal, folders only, one at a time.
FolderChooser fileDialogChooser();

// Where the chooser opens: /media/<user>, /run/media/<user>, /media, then the
// home folder: the first that exists.
QString chooserStartFolder();

// The first of `candidates` that is a folder, else `fallback`.
QString firstExistingFolder(const QStringList& candidates, const QString& fallback);

}  // namespace brindle::helper
