// The settings window of dubhost: the strength controls as its content and a
// menu bar with Quit and Help, wired to the application delegate.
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

protected:
    // Coming back to the window shows the strength in effect anew: a script
    // may have stored one meanwhile (dubhost --strength).
    bool event(QEvent* event) override;

private:
    ViewController* content_ = nullptr;
    QAction* help_ = nullptr;
};

}  // namespace brindle::host
