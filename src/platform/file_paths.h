// The parts of a path as text, without asking the file system: the folder a
// name lies in, the name itself and the name without its extension.
#pragma once

#include <string>

namespace brindle::platform {

// The folder a path names an entry of, as dirname(1) gives it: "." for a bare
// name (it lies in the current folder), "/" for an entry of the root folder;
// trailing slashes are ignored ("/a/b/" lies in "/a").
std::string folderOf(const std::string& path);

// The last component of a path, trailing slashes ignored ("/" for the root).
std::string lastPathComponent(const std::string& path);

// A name without its last extension ("take.1.mov" -> "take.1"); a name that
// starts with its only dot (".hidden") keeps it.
std::string deletingPathExtension(const std::string& name);

}  // namespace brindle::platform
