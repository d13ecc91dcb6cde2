// The helper window of approved locations, shown by `dubext add-location`
// and by the sync job when no folder is approved yet. Built on Qt Widgets;
// dubext shows it through dubext-locations, the program of program/.
#pragma once

#include <QWidget>

#include <memory>

#include "folder_chooser.h"

namespace brindle::helper {

class viewcontrollerext;

// The window and its content; each showing makes a new one.
class HelperWindowController {
public:
    // With a folder to approve, the chooser opens at it as soon as the window
    // shows, so that approving it takes one confirmation. A note, when given,
    // stands above the list (e.g. that a job waits for the window to close).
    explicit HelperWindowController(FolderChooser chooser = fileDialogChooser(),
                                    const QString& folderToApprove = {}, const QString& note = {});
    ~HelperWindowController();

    QWidget* window() const { return window_.get(); }
    viewcontrollerext* contentViewController() const { return content_; }

    // Brings the window to the front and gives it the keyboard.
    void showWindow();

private:
    std::unique_ptr<QWidget> window_;
    bool chooseAtOnce_ = false;
    viewcontrollerext* content_ = nullptr;
};

// Whether a window can be shown: a Wayland socket is there, the X display
// answers, or a Qt platform is named explicitly (QT_QPA_PLATFORM, e.g.
// offscreen). Checked first because Qt ends the process on a dead display.
bool displayAvailable();

// Shows the helper window and returns when the user has closed it (0), or
// 1 at once when there is no display. Makes the QApplication if the process
// has none yet; `argc`/`argv` go to it. `folderToApprove` and `note` as above.
int runHelperWindow(int argc, char** argv, const QString& folderToApprove = {}, const QString& note = {});

}  // namespace brindle::helper
