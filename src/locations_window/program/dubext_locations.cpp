// dubext-locations: the helper window of approved locations as a program of
// its own, which dubext starts when it shows the window (`add-location`, a job
// with no approved folder) and waits for. Only this program loads Qt, so that
// every other command of dubext starts without the window toolkit's libraries.
// Not for users: installed among the package's internal programs.
//
//   dubext-locations [--folder DIR] [--job-waits] [--verbose] [--parent PID]
//
// Exits 0 once the user has closed the window, 1 when there is no display or
// its parent is gone. It ends with its parent, as the window did when it was
// part of dubext.
#include <sys/prctl.h>
#include <unistd.h>

#include <QObject>
#include <QString>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "helper_window.h"
#include "log.h"
#include "temporary_files.h"

int main(int argc, char** argv) {
    // Its lines are dubext's in the journal.
    brindle::log::open("dubext");
    brindle::platform::removeTemporaryFilesOnSignals();
    QString folder;
    bool jobWaits = false;
    pid_t parent = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc)
            folder = QString::fromStdString(argv[++i]);
        else if (std::strcmp(argv[i], "--job-waits") == 0)
            jobWaits = true;
        else if (std::strcmp(argv[i], "--verbose") == 0)
            brindle::log::setVerbose(true);
        else if (std::strcmp(argv[i], "--parent") == 0 && i + 1 < argc)
            parent = static_cast<pid_t>(std::atol(argv[++i]));
    }
    // Asked first, then checked: a parent that ended before the request was
    // made is no longer this process's parent.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (parent != 0 && ::getppid() != parent) return 1;
    if (!brindle::helper::displayAvailable()) return 1;
    const QString note = jobWaits ? QObject::tr("<b>Your files wait for this window.</b> Approve the folder that "
                                                "holds them, then close the window: the job goes on at once.")
                                  : QString();
    // Qt sees the name dubext showed the window under before.
    static char name[] = "dubext";
    char* qtArguments[] = {name, nullptr};
    int qtArgumentCount = 1;
    return brindle::helper::runHelperWindow(qtArgumentCount, qtArguments, folder, note);
}
