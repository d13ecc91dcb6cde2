// Where the sync job writes a matched movie: beside the movie, under the
// movie's name without its last extension, followed by "_AUDIO_REPLACED_.MOV".
#pragma once

#include <string>

namespace brindle::ext {

// "<dir>/<name without extension>_AUDIO_REPLACED_.MOV". A movie in the root
// folder gives a path that starts with two slashes; it is used as it is.
std::string outputPathForMovie(const std::string& moviePath);

// Whether the file's name is one this tool writes: it ends in
// "_AUDIO_REPLACED_.MOV", in any case, since a copy through a card or another
// system may change the case. Such a file is never a movie of a new job.
bool isEarlierOutput(const std::string& path);

}  // namespace brindle::ext
