// The helper window behind FinderSync's showHelperWindow, where a display
// exists. It runs until the user closes it.
#include "cli_support.h"
#include "helper_window.h"

namespace brindle::cli {

void connectHelperWindow(ext::FinderSync& finderSync, const std::string& folderToApprove, bool jobWaits) {
    const QString note = jobWaits ? QObject::tr("<b>Your files wait for this window.</b> Approve the folder that "
                                                "holds them, then close the window: the job goes on at once.")
                                  : QString();
    finderSync.helperWindow = [folderToApprove, note] {
        if (!helper::displayAvailable()) return false;
        static char name[] = "dubext";
        char* argv[] = {name, nullptr};
        int argc = 1;
        return helper::runHelperWindow(argc, argv, QString::fromStdString(folderToApprove), note) == 0;
    };
}

}  // namespace brindle::cli
