/*
 * Builds one phrase from an errno, telling a full disk or quota from other failures. The slash
 * after the home path keeps /home/ann from matching /home/anna when it is shortened to "~".
 */
#include "cache_folder_problem.h"

#include <cerrno>
#include <cstring>

#include "user_folders.h"

namespace brindle::ext {

std::string cacheFolderProblem(int error) {
    std::string folder = platform::privateTemporaryDirectory().value_or("");
    const std::string home = platform::realHomeDirectory();
    if (!home.empty() && folder.rfind(home + "/", 0) == 0) folder = "~" + folder.substr(home.size());
    const char* state = error == ENOSPC || error == EDQUOT ? "is full" : "cannot be written";
    return "the cache folder " + folder + " " + state + " (" + std::strerror(error) + ")";
}

}  // namespace brindle::ext
