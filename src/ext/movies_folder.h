// The name of the user's movies folder: the last component of the XDG videos
// folder (XDG_VIDEOS_DIR in user-dirs.dirs), or "Movies" when none is set.
#pragma once

#include <string>

namespace brindle::ext {

std::string moviesFolderName();

}  // namespace brindle::ext
