// Which selected files the job may use: those that lie, with the folder they
// lie in (where a new movie beside them would go), inside an approved
// location by the menu's sub-path rule. The others are left out, each with
// the folder the user would approve to use it.
#pragma once

#include <string>
#include <vector>

namespace brindle::ext {

struct NotApprovedFile {
    std::string path;    // as selected
    std::string folder;  // the folder to approve for it, symbolic links resolved
};

struct ApprovedSelection {
    std::vector<std::string> approved;        // in selection order
    std::vector<NotApprovedFile> notApproved;  // in selection order
};

// Splits the selection against the resolved approved locations.
ApprovedSelection splitByApproval(const std::vector<std::string>& locations,
                                  const std::vector<std::string>& selection);

// The distinct folders of the left-out files, in the order first met.
std::vector<std::string> foldersToApprove(const std::vector<NotApprovedFile>& notApproved);

}  // namespace brindle::ext
