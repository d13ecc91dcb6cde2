// One desktop notification over the session bus (the freedesktop notification
// service), so that a job started from a file manager, which has no terminal,
// still tells the user how it ended.
#pragma once

#include <string>

namespace brindle::integrations {

// Sends one notification from "Brindle" with the icon "brindle".
//   summary: one short line, e.g. "2 movies written".
//   body:    plain text, lines separated by "\n": the summary the terminal
//            would print (each movie's output, or why it had none, and
//            where the outputs are). Escaped here if the service reads markup.
// Returns true when the service accepted it. Without a session bus or a
// notification service it does nothing else, logs why (brindle::log) and
// returns false. Waits a few seconds at most; never throws.
bool sendDesktopNotification(const std::string& summary, const std::string& body);

}  // namespace brindle::integrations
