#include "host_window.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QMenuBar>

#include "app_delegate.h"
#include "view_controller.h"

namespace brindle::host {

HostWindow::HostWindow(AppDelegate& delegate, QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(tr("Brindle Settings"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("brindle"), QIcon(QStringLiteral(":/brindle.png"))));

    content_ = new ViewController(this);
    setCentralWidget(content_);

    QMenu* file = menuBar()->addMenu(tr("&File"));
    QAction* quit = file->addAction(tr("&Quit"), qApp, &QApplication::quit);
    quit->setShortcut(QKeySequence::Quit);

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help_ = help->addAction(tr("Brindle &Help"), &delegate, &AppDelegate::showHelp);
    help_->setShortcut(QKeySequence::HelpContents);

    connect(content_, &ViewController::helpRequested, &delegate, &AppDelegate::showHelp);
    content_->strengthSlider->setFocus();
}

bool HostWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) content_->showStrengthInEffect();
    return QMainWindow::event(event);
}

}  // namespace brindle::host
