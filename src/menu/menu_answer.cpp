/*
 * Formats the decided item as two plain lines, or both items as one line of JSON.
 */
#include "menu_answer.h"

#include <nlohmann/json.hpp>

namespace brindle::ext {

std::string menuAnswerText(const MenuItem& item, const MenuItem& background, bool json) {
    if (!json) return item.title + "\n" + "action: " + actionName(item.action) + "\n";
    // ordered_json keeps the keys in the order written here, where nlohmann's default object type
    // would sort them by name.
    const nlohmann::ordered_json object = {{"title", item.title},
                                           {"action", actionName(item.action)},
                                           {"background_title", background.title},
                                           {"background_action", actionName(background.action)}};
    return object.dump() + "\n";
}

}  // namespace brindle::ext
