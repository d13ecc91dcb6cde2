// The helper window behind FinderSync's showHelperWindow: dubext-locations,
// the program that shows it, started and waited for until the user closes the
// window. Qt is loaded by that program alone, so no other command of dubext
// spends its start in the window toolkit's libraries.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "cli_support.h"
#include "file_paths.h"
#include "log.h"

extern char** environ;

namespace brindle::cli {
namespace {

// Where the package puts dubext-locations (BRINDLE_LOCATIONS_PROGRAM_DIR,
// relative to dubext's folder), else beside dubext, where the build puts it.
std::string locationsProgram() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "";
    const std::string folder = platform::folderOf(std::string(buffer, static_cast<size_t>(n)));
    const std::string installed = folder + "/" BRINDLE_LOCATIONS_PROGRAM_DIR "/dubext-locations";
    return ::access(installed.c_str(), X_OK) == 0 ? installed : folder + "/dubext-locations";
}

// Runs the program and waits for it; whether it showed the window and ended well.
bool runLocationsProgram(const std::string& folderToApprove, bool jobWaits) {
    const std::string program = locationsProgram();
    std::vector<std::string> arguments = {"dubext-locations", "--parent", std::to_string(::getpid())};
    if (!folderToApprove.empty()) arguments.insert(arguments.end(), {"--folder", folderToApprove});
    if (jobWaits) arguments.push_back("--job-waits");
    if (log::verbose()) arguments.push_back("--verbose");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (const int failed = ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ)) {
        log::linef("cannot start %s for the helper window: %s", program.c_str(), std::strerror(failed));
        return false;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

void connectHelperWindow(ext::FinderSync& finderSync, const std::string& folderToApprove, bool jobWaits) {
    finderSync.helperWindow = [folderToApprove, jobWaits] { return runLocationsProgram(folderToApprove, jobWaits); };
}

}  // namespace brindle::cli
