// The helper window behind FinderSync's showHelperWindow, where a display
// exists. It runs until the user closes it.
#include "cli_support.h"
#include "helper_window.h"

namespace brindle::cli {

void connectHelperWindow(ext::FinderSync& finderSync, const std::string& folderToApprove) {
    finderSync.helperWindow = [folderToApprove] {
        if (!helper::displayAvailable()) return false;
        static char name[] = "dubext";
        char* argv[] = {name, nullptr};
        int argc = 1;
        return helper::runHelperWindow(argc, argv, QString::fromStdString(folderToApprove)) == 0;
    };
}

}  // namespace brindle::cli
