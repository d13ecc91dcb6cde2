/*
 * Shows the stored list of approved folders and turns the two buttons into changes of it. Adding
 * and removing both change the stored list first; showLocations() then rebuilds the rows from it,
 * and say() reports the outcome under them. A row's text may carry a remark, so rows are found and
 * removed by the bookmark kept under Qt::UserRole. The folder chooser answers through a callback,
 * so an addition is finished in addChosenFolder() and not where the button was clicked.
 */
#include "viewcontrollerext.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "log.h"

namespace brindle::helper {
namespace {

// A missing folder is reported before its access is looked at, so a row carries one remark at the
// most.
QString rowText(const locations::ApprovedLocation& location) {
    QString text = QString::fromStdString(location.bookmark);
    if (!location.folder) return viewcontrollerext::tr("%1 (missing: not used)").arg(text);
    if (!location.accessible) return viewcontrollerext::tr("%1 (not readable and writable)").arg(text);
    return text;
}

}  // namespace

viewcontrollerext::viewcontrollerext(FolderChooser chooser, QWidget* parent)
    : QWidget(parent), chooser_(std::move(chooser)) {
    auto* heading = new QLabel(tr("<b>Folders approved for Brindle</b>"), this);
    auto* explanation = new QLabel(
        tr("Brindle works only in folders you approve. Add the folder that holds your "
           "movies and recordings, such as a camera card or a project folder: Brindle may "
           "then read the files in it and in every folder inside it, and write the new "
           "movies beside them."),
        this);
    explanation->setWordWrap(true);

    note_ = new QLabel(this);
    note_->setWordWrap(true);
    note_->hide();

    list_ = new QListWidget(this);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setAccessibleName(tr("Approved folders"));
    list_->setMinimumHeight(110);
    empty_ = new QLabel(tr("No folder is approved yet."), this);
    empty_->setStyleSheet(QStringLiteral("color: palette(mid);"));

    feedback_ = new QLabel(this);
    feedback_->setWordWrap(true);
    feedback_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    feedback_->hide();

    remove_ = new QPushButton(tr("&Remove"), this);
    // Keeps Enter from pressing Remove in a dialog, where Qt makes push buttons auto-default.
    remove_->setAutoDefault(false);
    remove_->setToolTip(tr("Takes the selected folder out of the list; its files are no longer used"));
    addFolder_ = new QPushButton(tr("&Add Folder…"), this);
    addFolder_->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(remove_);
    buttons->addStretch(1);
    buttons->addWidget(addFolder_);

    auto* column = new QVBoxLayout(this);
    column->addWidget(heading);
    column->addWidget(explanation);
    column->addWidget(note_);
    column->addWidget(list_, 1);
    column->addWidget(empty_);
    column->addWidget(feedback_);
    column->addLayout(buttons);

    connect(addFolder_, &QPushButton::clicked, this, [this] { showPanelTochoose(addFolder_); });
    connect(remove_, &QPushButton::clicked, this, &viewcontrollerext::removeSelectedLocation);
    connect(list_, &QListWidget::itemSelectionChanged, this,
            [this] { remove_->setEnabled(!list_->selectedItems().isEmpty()); });
    // Comes last because it fills list_ and sets empty_ and remove_, which must exist by then.
    showLocations();
}

void viewcontrollerext::setNote(const QString& note) {
    note_->setText(note);
    note_->setVisible(!note.isEmpty());
}

void viewcontrollerext::showLocations() {
    // The bookmark is copied before clear(), which deletes the items, so that the selection can be
    // restored by value afterwards.
    const QString selected =
        list_->currentItem() ? list_->currentItem()->data(Qt::UserRole).toString() : QString();
    list_->clear();
    for (const locations::ApprovedLocation& location : locations::approvedLocations()) {
        auto* item = new QListWidgetItem(rowText(location), list_);
        item->setData(Qt::UserRole, QString::fromStdString(location.bookmark));
        item->setToolTip(QString::fromStdString(location.bookmark));
    }
    empty_->setVisible(list_->count() == 0);
    if (!selected.isEmpty()) selectLocation(selected.toStdString());
    // Set here as well as in the signal handler: filling the list selects nothing by itself, so
    // the first call, from the constructor, may bring no signal and would leave Remove enabled
    // with no row selected.
    remove_->setEnabled(!list_->selectedItems().isEmpty());
}

// Without a match the selection stays as it is, so a bookmark that has left the stored list is not
// selected again.
void viewcontrollerext::selectLocation(const std::string& bookmark) {
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        if (item->data(Qt::UserRole).toString().toStdString() != bookmark) continue;
        list_->setCurrentItem(item);
        list_->scrollToItem(item);
        return;
    }
}

void viewcontrollerext::changeEvent(QEvent* event) {
    // Qt sends this event when the window loses activation too; only the gain needs a fresh read.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) showLocations();
    QWidget::changeEvent(event);
}

void viewcontrollerext::showPanelTochoose(QObject* sender) {
    auto* control = qobject_cast<QWidget*>(sender);
    QWidget* window = control ? control->window() : this->window();
    QPointer<viewcontrollerext> self(this);
    // Checked at each call, because the folder may have vanished since setChooserStart().
    const QString start =
        !chooserStart_.isEmpty() && QFileInfo(chooserStart_).isDir() ? chooserStart_ : chooserStartFolder();
    chooser_(window, start, [self](std::optional<QString> folder) {
        // The window may have been closed while the chooser was up.
        if (self && folder) self->addChosenFolder(*folder);
    });
}

void viewcontrollerext::addChosenFolder(const QString& folder) {
    const locations::AddResult added = locations::appendApprovedLocation(folder.toStdString());
    if (!added.ok()) log::linef("the folder was not approved: %s", added.error.c_str());
    // The rows are rebuilt before one is selected, since the row of a new folder exists only after
    // that.
    showLocations();
    // The row that answers the request: the new folder, or the one that already covers it.
    selectLocation(added.kind == locations::AddResult::Kind::insideApproved ? added.coveredBy : added.bookmark);
    say(added.ok() ? locations::describe(added)
                   : "The folder was not approved: " + added.error,
        !added.ok());
}

void viewcontrollerext::removeSelectedLocation() {
    QListWidgetItem* item = list_->currentItem();
    if (item == nullptr) return;
    // The bookmark is taken from the item here, while it still exists: showLocations() below
    // deletes every item.
    const locations::RemoveResult removed =
        locations::removeApprovedLocation(item->data(Qt::UserRole).toString().toStdString());
    if (!removed.ok()) log::linef("the folder was not removed: %s", removed.error.c_str());
    showLocations();
    say(removed.ok() ? locations::describe(removed) : "Nothing was removed: " + removed.error, !removed.ok());
}

void viewcontrollerext::say(const std::string& text, bool problem) {
    feedbackIsProblem_ = problem;
    // An empty style sheet takes away the red that an earlier problem left.
    feedback_->setStyleSheet(problem ? QStringLiteral("color: #b00020;") : QString());
    feedback_->setText(QString::fromStdString(text));
    feedback_->show();
}

}  // namespace brindle::helper
