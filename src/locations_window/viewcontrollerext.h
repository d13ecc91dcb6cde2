// The helper window's content: the approved folders, with controls to add
// one (through the folder chooser) and to remove the selected one. Every
// change says what it did in a line under the list; a folder that is already
// approved, or lies inside an approved one, is said so and not added again.
#pragma once

#include <QWidget>

#include "approved_locations.h"
#include "folder_chooser.h"

class QLabel;
class QListWidget;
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
    // A line above the list; empty hides it.
    void setNote(const QString& note);
    QLabel* noteLabel() const { return note_; }

    QPushButton* addFolderButton() const { return addFolder_; }
    QPushButton* removeButton() const { return remove_; }
    // One row per approved folder; each row's Qt::UserRole holds the stored bookmark.
    QListWidget* locationList() const { return list_; }
    // What the last add or remove did, or why it did nothing.
    QLabel* feedbackLabel() const { return feedback_; }
    bool feedbackIsProblem() const { return feedbackIsProblem_; }

public slots:
    // The add-folder action: the chooser over the sender's window, then, on
    // OK, the folder appended to the stored list and the list synchronized.
    void showPanelTochoose(QObject* sender);
    // Takes the selected folder out of the approved list.
    void removeSelectedLocation();
    // Reads the stored list anew and shows it.
    void showLocations();

protected:
    // Another program may have changed the list while the window was in the
    // background; coming back shows it as stored.
    void changeEvent(QEvent* event) override;

private:
    void addChosenFolder(const QString& folder);
    void say(const std::string& text, bool problem);
    void selectLocation(const std::string& bookmark);

    FolderChooser chooser_;
    QString chooserStart_;
    QLabel* note_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* addFolder_ = nullptr;
    QPushButton* remove_ = nullptr;
    QLabel* feedback_ = nullptr;
    bool feedbackIsProblem_ = false;
};

}  // namespace brindle::helper
