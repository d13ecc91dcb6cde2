// The test of whether a folder the menu was opened on lies inside an approved
// location: symbolic links resolved in both paths, letter case ignored, and a
// match only on a path-component boundary (/a/Card2 is not inside /a/Card).
#pragma once

#include <string>

namespace brindle::locations {

// The path with symbolic links resolved (realpath), or as given when it
// cannot be resolved (e.g. it does not exist).
std::string resolvedPath(const std::string& path);

// The comparison rule alone, on paths as given (no file system access).
bool isPathInside(const std::string& target, const std::string& location);

// Resolves both paths with realpath where they exist, then applies
// isPathInside. A path that cannot be resolved is compared as given.
bool isSubPath(const std::string& target, const std::string& location);

}  // namespace brindle::locations
