// The settings window of dubhost: the strength controls as its content and a
// menu bar with Close, Quit and Help, wired to the application delegate.
// Escape and Ctrl+W close it, as they close other desktop windows.
#pragma once

#include <QMainWindow>

class QAction;

namespace brindle::host {

class AppDelegate;
class ViewController;

class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit HostWindow(AppDelegate& delegate, QWidget* parent = nullptr);

    ViewController* viewController() const { return content_; }
    QAction* helpAction() const { return help_; }
    QAction* closeAction() const { return close_; }

public slots:
    // Tells the user, in a message box over the window, why help did not open.
    void showHelpProblem(const QString& problem);

protected:
    // Coming back to the window shows the settings anew: a script may have
    // stored a strength meanwhile (dubhost --strength).
    bool event(QEvent* event) override;

private:
    ViewController* content_ = nullptr;
    QAction* help_ = nullptr;
    QAction* close_ = nullptr;
};

}  // namespace brindle::host
