// The one context-menu item: its title and what picking it does, decided from
// the folder the menu was opened on, the approved locations and whether the
// selection holds at least one movie and one audio-only file.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace brindle::ext {

inline constexpr const char* kTitleAddLocation =
    "Add this location to Brindle Dubber approved locations before syncing!";
inline constexpr const char* kTitleReplace = "REPLACE FULL AUDIO WITH H.Q. AUDIO";
inline constexpr const char* kTitleSelectMore =
    "Select at least One Video and One audio Clip to use Brindle Now!";

enum class MenuAction { sampleAction, showHelperWindow };

struct MenuItem {
    std::string title;
    MenuAction action = MenuAction::showHelperWindow;
};

// "sync" or "add-location", the names the command line uses for the actions.
const char* actionName(MenuAction action);

// Walks the approved locations in order. For each one that contains the
// target, asks selectionQualifies (once per containing location, as the
// selection test starts access each time) and stops at the first yes.
MenuItem decideMenu(const std::vector<std::string>& allowedLocations, const std::string& target,
                    const std::function<bool()>& selectionQualifies);

}  // namespace brindle::ext
