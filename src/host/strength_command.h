// `dubhost --strength VALUE`: stores the match strength the way the window
// does (a 64-bit float under "strength", no synchronize) and exits, for
// scripts and the demo. No display is needed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brindle::host {

// Exit statuses of the command forms.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// A strength given as text: a finite decimal number, nothing around it.
std::optional<double> parseStrength(const std::string& text);

// Whether these arguments (without the program name) ask for a command
// rather than the window: any argument at all. The command form refuses
// what it does not know, so a typo never opens the window instead.
bool isCommandLine(const std::vector<std::string>& arguments);

// Runs the command form and returns the exit status; messages go to
// standard output (help) and standard error (problems). A strength is stored
// only when it is a number the slider can hold (strength_scale.h).
int runCommandLine(const std::vector<std::string>& arguments);

// The usage text, shared with the window's handling of stray arguments.
std::string usageText();

}  // namespace brindle::host
