#include "path_components.h"

namespace brindle::ext {
namespace {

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

}  // namespace brindle::ext
