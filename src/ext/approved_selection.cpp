#include "approved_selection.h"

#include <algorithm>

#include "file_paths.h"
#include "sub_path.h"

namespace brindle::ext {
namespace {

bool insideAny(const std::vector<std::string>& locations, const std::string& path) {
    return std::any_of(locations.begin(), locations.end(),
                       [&](const std::string& location) { return locations::isSubPath(path, location); });
}

}  // namespace

ApprovedSelection splitByApproval(const std::vector<std::string>& locations,
                                  const std::vector<std::string>& selection) {
    ApprovedSelection split;
    for (const std::string& path : selection) {
        // A link may lead out of an approved folder, and a link in a folder
        // never approved may lead into one; the sound is read through the
        // first and a new movie is written beside the second, so both count.
        const std::string folder = locations::resolvedPath(platform::folderOf(path));
        const std::string target = platform::folderOf(locations::resolvedPath(path));
        if (!insideAny(locations, folder))
            split.notApproved.push_back({path, folder});
        else if (!insideAny(locations, path))
            split.notApproved.push_back({path, target});
        else
            split.approved.push_back(path);
    }
    return split;
}

std::vector<std::string> foldersToApprove(const std::vector<NotApprovedFile>& notApproved) {
    std::vector<std::string> folders;
    for (const NotApprovedFile& file : notApproved)
        if (std::find(folders.begin(), folders.end(), file.folder) == folders.end())
            folders.push_back(file.folder);
    return folders;
}

}  // namespace brindle::ext
