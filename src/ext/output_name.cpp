#include "output_name.h"

#include <strings.h>

namespace brindle::ext {
namespace {

constexpr char kOutputSuffix[] = "_AUDIO_REPLACED_.MOV";

}  // namespace

std::string deletingPathExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

std::string outputPathForMovie(const std::string& moviePath) {
    return directoryPart(moviePath) + "/" + deletingPathExtension(lastPathComponent(moviePath)) +
           kOutputSuffix;
}

bool isEarlierOutput(const std::string& path) {
    const std::string name = lastPathComponent(path);
    const size_t suffix = sizeof(kOutputSuffix) - 1;
    return name.size() >= suffix && strcasecmp(name.c_str() + name.size() - suffix, kOutputSuffix) == 0;
}

}  // namespace brindle::ext
