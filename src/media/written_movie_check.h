// A cheap look at a movie the export has just written, before it gets its
// name: it must hold the picture and the sound the composition meant, and the
// sound must span the picture. It catches a broken write, not a wrong offset.
#pragma once

#include <string>

#include "composition.h"

namespace brindle::media {

// Empty when the file at path holds one video track of the source's codec,
// one sound track exactly when the composition places one (and the camera's
// after it when kept and the movie has one), and the placed sound as long as
// the picture to within a frame; otherwise what is wrong.
std::string checkWrittenMovie(const std::string& path, const Composition& composition);

}  // namespace brindle::media
