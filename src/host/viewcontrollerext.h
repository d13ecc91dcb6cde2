// The helper window's content: a short explanation and the one add-folder
// control. Choosing a folder appends its bookmark to the approved locations;
// the window stays open for the next one.
#pragma once

#include <QWidget>

#include "folder_chooser.h"

class QLabel;
class QPushButton;

namespace brindle::helper {

class viewcontrollerext : public QWidget {
    Q_OBJECT
public:
    explicit viewcontrollerext(FolderChooser chooser = fileDialogChooser(),
                               QWidget* parent = nullptr);

    // Where the chooser opens: this folder while it exists (the folder the
    // user asked to approve), else where removable media are mounted.
    void setChooserStart(const QString& folder) { chooserStart_ = folder; }

    QPushButton* addFolderButton() const { return addFolder_; }
    // Empty unless the last add failed; then it says why.
    QLabel* problemLabel() const { return problem_; }

public slots:
    // The add-folder action: the chooser over the sender's window, then, on
    // OK, the folder appended to the stored list and the list synchronized.
    void showPanelTochoose(QObject* sender);

private:
    void addChosenFolder(const QString& folder);

    FolderChooser chooser_;
    QString chooserStart_;
    QPushButton* addFolder_ = nullptr;
    QLabel* problem_ = nullptr;
};

}  // namespace brindle::helper
