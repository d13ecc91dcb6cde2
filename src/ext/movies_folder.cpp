/*
 * Finds the name of the user's videos folder in the XDG user directories file; the first usable
 * entry wins, and "Movies" stands in when there is none or the file can't be read.
 */
#include "movies_folder.h"

#include <cstdlib>
#include <fstream>

#include "output_name.h"
#include "user_folders.h"

namespace brindle::ext {
namespace {

std::string userDirsFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty XDG_CONFIG_HOME is ignored in favour of ~/.config.
    if (config && *config == '/') return std::string(config) + "/user-dirs.dirs";
    return platform::realHomeDirectory() + "/.config/user-dirs.dirs";
}

}  // namespace

std::string moviesFolderName() {
    std::ifstream in(userDirsFile());
    std::string line;
    const std::string key = "XDG_VIDEOS_DIR=";
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // Only the last component is kept, so "$HOME/Videos" gives "Videos" without expanding
        // $HOME.
        const std::string name = lastPathComponent(value);
        // "$HOME/" alone means the home folder itself: no movies folder.
        if (!name.empty() && name != "$HOME" && name != "/") return name;
    }
    return "Movies";
}

}  // namespace brindle::ext
