/*
 * Builds a new movie's path and recognises such a path by its ending, both from one suffix
 * constant, so the two agree.
 */
#include "output_name.h"

#include <strings.h>

#include "file_paths.h"

namespace brindle::ext {
namespace {

constexpr char kOutputSuffix[] = "_AUDIO_REPLACED_.MOV";

}  // namespace

std::string outputPathForMovie(const std::string& moviePath) {
    return platform::folderOf(moviePath) + "/" +
           platform::deletingPathExtension(platform::lastPathComponent(moviePath)) +
           kOutputSuffix;
}

bool isEarlierOutput(const std::string& path) {
    const std::string name = platform::lastPathComponent(path);
    const size_t suffix = sizeof(kOutputSuffix) - 1;
    // The size test comes first, so a shorter name never puts the pointer before its text.
    return name.size() >= suffix && strcasecmp(name.c_str() + name.size() - suffix, kOutputSuffix) == 0;
}

}  // namespace brindle::ext
