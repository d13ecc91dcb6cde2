/*
 * Tells whether one path equals or lies below another: isSubPath resolves both through the file
 * system, then isPathInside compares them as plain text.
 */
#include "sub_path.h"

#include <stdlib.h>

#include <cctype>
#include <memory>

namespace brindle::locations {
namespace {

bool equalIgnoringCase(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

}  // namespace

std::string resolvedPath(const std::string& path) {
    // With a null buffer realpath allocates the result with malloc, hence free as the deleter.
    std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
    return real ? std::string(real.get()) : path;
}

bool isPathInside(const std::string& target, const std::string& location) {
    std::string prefix = location;
    const bool targetEndsInSlash = !target.empty() && target.back() == '/';
    // Lets location "/a/Card/" match target "/a/Card"; the size test keeps "/" from becoming
    // empty.
    if (!targetEndsInSlash)
        while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    if (prefix.empty() || prefix.size() > target.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (!equalIgnoringCase(prefix[i], target[i])) return false;
    // A prefix ending in a slash, such as "/", already stops on a boundary.
    return prefix.size() == target.size() || prefix.back() == '/' || target[prefix.size()] == '/';
}

bool isSubPath(const std::string& target, const std::string& location) {
    return isPathInside(resolvedPath(target), resolvedPath(location));
}

}  // namespace brindle::locations
