// The menu decision's answer as the menu commands print it: the item's title
// and action on two lines, or for the file-manager modules one JSON object
// {"title", "action", "background_title", "background_action"}. The
// background item (the folder's own menu, no selection) comes along so that a
// file manager that builds both menus at once asks only once.
#pragma once

#include <string>

#include "menu_decision.h"

namespace brindle::ext {

std::string menuAnswerText(const MenuItem& item, const MenuItem& background, bool json);

}  // namespace brindle::ext
