/*
 * Builds the settings window around its controls and routes help requests to the delegate. The
 * menu action and the content's own request both end in showHelp, and a failure comes back as a
 * signal that opens a message box here. Each activation of the window also refreshes the strength
 * on display.
 */
#include "host_window.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QMenuBar>
#include <QMessageBox>
#include <QShortcut>

#include "app_delegate.h"
#include "view_controller.h"

namespace brindle::host {

HostWindow::HostWindow(AppDelegate& delegate, QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(tr("Brindle Settings"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("brindle"), QIcon(QStringLiteral(":/brindle.png"))));

    content_ = new ViewController(this);
    setCentralWidget(content_);

    QMenu* file = menuBar()->addMenu(tr("&File"));
    close_ = file->addAction(tr("&Close Window"), this, &QWidget::close);
    // The plural form binds every key the platform assigns to Close, not just the primary one.
    close_->setShortcuts(QKeySequence::Close);
    QAction* quit = file->addAction(tr("&Quit"), qApp, &QApplication::quit);
    quit->setShortcut(QKeySequence::Quit);
    auto* escape = new QShortcut(QKeySequence::Cancel, this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help_ = help->addAction(tr("Brindle &Help"), &delegate, &AppDelegate::showHelp);
    help_->setShortcut(QKeySequence::HelpContents);

    connect(content_, &ViewController::helpRequested, &delegate, &AppDelegate::showHelp);
    connect(&delegate, &AppDelegate::helpUnavailable, this, &HostWindow::showHelpProblem);
    content_->firstControl()->setFocus();
}

void HostWindow::showHelpProblem(const QString& problem) {
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Brindle Help"), problem, QMessageBox::Ok, this);
    // open() returns at once, so the box must delete itself when closed; otherwise each one would
    // stay a child of the window until that is destroyed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

bool HostWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) content_->showStrengthInEffect();
    return QMainWindow::event(event);
}

}  // namespace brindle::host
