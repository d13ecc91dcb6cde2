// The parts of a path as text, without asking the file system: the folder a
// name lies in and the name itself.
#pragma once

#include <string>

namespace brindle::ext {

// The directory part of a path: "/" for an entry of the root folder, "." for
// a bare name.
std::string directoryPart(const std::string& path);

// The last component of a path, trailing slashes ignored.
std::string lastPathComponent(const std::string& path);

}  // namespace brindle::ext
