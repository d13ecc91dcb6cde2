// Shows files in the user's file manager, selected in their folder: through
// the file manager's own bus service (org.freedesktop.FileManager1), else by
// opening their folder with xdg-open.
#pragma once

#include <string>
#include <vector>

namespace brindle::integrations {

// Absolute paths. Returns whether a file manager was asked; logs why not.
bool showInFileManager(const std::vector<std::string>& files);

}  // namespace brindle::integrations
