// Where this program keeps its files for the current user: the real home
// folder, the XDG base folders, the settings file, the private temporary
// folder that holds the extracted WAV files and the fingerprint cache files,
// and the name of the user's movies folder.
#pragma once

#include <string>

#include "result.h"

namespace brindle::platform {

// The name both programs share their settings and temporary files under.
inline constexpr const char* kSuiteName = "ZP9Q2WX6HD.brindletools";

// The current user's home folder as the user database records it; empty if
// the user has no entry.
std::string realHomeDirectory();

// The home folder the XDG defaults lie under: $HOME when it holds an absolute
// path, else realHomeDirectory().
std::string homeFolder();

// The XDG base folders and their defaults below the home folder.
enum class XdgBase {
    config,  // $XDG_CONFIG_HOME, ~/.config
    cache,   // $XDG_CACHE_HOME, ~/.cache
    data,    // $XDG_DATA_HOME, ~/.local/share
};
// The variable when it holds an absolute path, else the default below `home`.
std::string xdgBaseFolder(XdgBase base, const std::string& home);
std::string xdgBaseFolder(XdgBase base);  // below homeFolder()

// ${XDG_CONFIG_HOME:-~/.config}/ZP9Q2WX6HD.brindletools/settings.json
std::string settingsFilePath();

// ${XDG_CACHE_HOME:-~/.cache}/ZP9Q2WX6HD.brindletools/ (the path ends with
// "/"), created with mode 0700 (parents as needed). A folder that exists but
// belongs to another user, or a path that is not a folder, is refused with a
// message that says so.
Result<std::string> privateTemporaryDirectory();

// The name of the user's movies folder: the last component of the XDG videos
// folder (XDG_VIDEOS_DIR in user-dirs.dirs, read from the real home's
// configuration), or "Movies" when none is set.
std::string moviesFolderName();

}  // namespace brindle::platform
