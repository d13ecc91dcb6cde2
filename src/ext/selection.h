// The selection as the job receives it, made into a list of distinct files.
// A file named twice (the same path twice, through "..", a symbolic link or
// a hard link) would be analysed and exported twice, and the second export
// would find the first one's movie in its place.
#pragma once

#include <string>
#include <vector>

namespace brindle::ext {

// The selection in its order, each file kept under the first path that names
// it. Files are told apart by device and inode; a path that cannot be looked
// at (missing, unreadable) is told apart by its text. Each path left out is
// logged with the path it repeats.
std::vector<std::string> distinctFiles(const std::vector<std::string>& selection);

}  // namespace brindle::ext
