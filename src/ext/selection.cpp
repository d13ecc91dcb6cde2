/*
 * Keeps the first path to each file by inserting its identity into a map; a refused insertion
 * marks a repeat, which is logged and dropped.
 */
#include "selection.h"

#include <sys/stat.h>

#include <map>
#include <utility>
#include <variant>

#include "log.h"

namespace brindle::ext {

std::vector<std::string> distinctFiles(const std::vector<std::string>& selection) {
    using Identity = std::variant<std::pair<dev_t, ino_t>, std::string>;
    // Points into the caller's list, which outlives this map.
    std::map<Identity, const std::string*> seen;
    std::vector<std::string> files;
    for (const std::string& path : selection) {
        struct stat info;
        // stat follows symbolic links, so a link shares its target's identity.
        const Identity identity = ::stat(path.c_str(), &info) == 0
                                      ? Identity(std::make_pair(info.st_dev, info.st_ino))
                                      : Identity(path);
        const auto [found, added] = seen.emplace(identity, &path);
        if (added) {
            files.push_back(path);
        } else {
            log::linef("%s is %s, selected once already; handled once", path.c_str(),
                       found->second->c_str());
        }
    }
    return files;
}

}  // namespace brindle::ext
