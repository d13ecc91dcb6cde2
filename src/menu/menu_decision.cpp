/*
 * Chooses the menu item by testing the target against each approved location, asking about the
 * selection only where one contains it.
 */
#include "menu_decision.h"

#include "sub_path.h"

namespace brindle::ext {

const char* actionName(MenuAction action) {
    return action == MenuAction::sampleAction ? "sync" : "add-location";
}

MenuItem decideMenu(const std::vector<std::string>& allowedLocations, const std::string& target,
                    const std::function<bool()>& selectionQualifies) {
    MenuItem item{kTitleAddLocation, MenuAction::showHelperWindow};
    for (const std::string& location : allowedLocations) {
        if (!locations::isSubPath(target, location)) continue;
        if (selectionQualifies()) return {kTitleReplace, MenuAction::sampleAction};
        // Kept as the fallback while later locations are tried; a later one that does not contain
        // the target leaves it alone.
        item = {kTitleSelectMore, MenuAction::sampleAction};
    }
    return item;
}

}  // namespace brindle::ext
