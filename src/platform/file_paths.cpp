/*
 * Splits paths purely as text, removing trailing slashes first, so "/a/b/" and "/a/b" give the
 * same parts.
 */
#include "file_paths.h"

namespace brindle::platform {
namespace {

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::string folderOf(const std::string& path) {
    const std::string p = withoutTrailingSlashes(path);
    const auto slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    // For "/a" the slash is at 0 and this is empty, which stands for the root; for "a//b" it trims
    // "a/" to "a".
    const std::string folder = withoutTrailingSlashes(p.substr(0, slash));
    return folder.empty() ? "/" : folder;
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

}  // namespace brindle::platform
