/*
 * Lets the user pick a folder and adds it to the approved locations. The button leads to
 * showPanelTochoose, which hands the injected chooser a parent window, a start folder and a
 * callback; the callback passes a chosen folder to addChosenFolder, which stores it and shows or
 * clears the problem text. The callback may run after this widget is gone, so it holds a guarded
 * pointer.
 */
#include "viewcontrollerext.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "approved_locations.h"
#include "log.h"

namespace brindle::helper {

viewcontrollerext::viewcontrollerext(FolderChooser chooser, QWidget* parent)
    : QWidget(parent), chooser_(std::move(chooser)) {
    auto* heading = new QLabel(tr("<b>Approve a folder for Brindle</b>"), this);
    auto* explanation = new QLabel(
        tr("Brindle works only in folders you approve. Add the folder that holds your "
           "movies and recordings, such as a camera card or a project folder: Brindle may "
           "then read the files in it and in every folder inside it, and write the new "
           "movies beside them."),
        this);
    explanation->setWordWrap(true);

    addFolder_ = new QPushButton(tr("&Add Folder…"), this);
    addFolder_->setDefault(true);

    problem_ = new QLabel(this);
    problem_->setWordWrap(true);
    problem_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    problem_->setStyleSheet(QStringLiteral("color: #b00020;"));
    problem_->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(addFolder_);

    auto* column = new QVBoxLayout(this);
    column->addWidget(heading);
    column->addWidget(explanation);
    column->addWidget(problem_);
    column->addStretch(1);
    column->addLayout(buttons);

    connect(addFolder_, &QPushButton::clicked, this, [this] { showPanelTochoose(addFolder_); });
}

void viewcontrollerext::showPanelTochoose(QObject* sender) {
    auto* control = qobject_cast<QWidget*>(sender);
    // A sender that is null or not a widget falls back to the window this widget is in.
    QWidget* window = control ? control->window() : this->window();
    QPointer<viewcontrollerext> self(this);
    // Checked at each opening, because the folder may have vanished since it was set, for example
    // with a card taken out.
    const QString start =
        !chooserStart_.isEmpty() && QFileInfo(chooserStart_).isDir() ? chooserStart_ : chooserStartFolder();
    chooser_(window, start, [self](std::optional<QString> folder) {
        // The window may have been closed while the chooser was up.
        if (self && folder) self->addChosenFolder(*folder);
    });
}

void viewcontrollerext::addChosenFolder(const QString& folder) {
    const locations::AddResult added = locations::appendApprovedLocation(folder.toStdString());
    // Success also removes the message of an earlier failed attempt, since the window stays open
    // for more folders.
    if (added.ok()) {
        problem_->clear();
        problem_->hide();
        return;
    }
    log::linef("the folder was not approved: %s", added.error.c_str());
    problem_->setText(tr("The folder was not approved: %1").arg(QString::fromStdString(added.error)));
    problem_->show();
}

}  // namespace brindle::helper
