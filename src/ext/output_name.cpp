#include "output_name.h"

#include <strings.h>

namespace brindle::ext {
namespace {

constexpr char kOutputSuffix[] = "_AUDIO_REPLACED_.MOV";

std::string withoutTrailingSlashes(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

}  // namespace

std::string directoryPart(const std::string& path) {
    const std::string p = withoutTrailingSlashes(path);
    const auto slash = p.rfind('/');
    // A bare name lies in the current folder; an empty directory part would
    // put the output in the root folder instead.
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

std::string lastPathComponent(const std::string& path) {
    const std::string p = withoutTrailingSlashes(path);
    if (p == "/") return p;
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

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
