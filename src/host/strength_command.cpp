/*
 * Turns the program's arguments into one stored strength or a message. runCommandLine walks the
 * arguments and holds the value as text; once the whole list is accepted, the text goes through
 * parseStrength, then onScale, then to the settings. A refusal at any of these stages returns
 * before anything is written, with a nonzero status.
 */
#include "strength_command.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "settings_suite.h"
#include "strength_scale.h"

namespace brindle::host {

std::optional<double> parseStrength(const std::string& text) {
    // strtod skips leading blanks; a value with blanks around it is a typo.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Comparing with the full length refuses trailing text and an embedded NUL alike: in "0.5x"
    // strtod stops after three characters, while size() is four.
    if (end != text.c_str() + text.size()) return std::nullopt;
    // strtod also reads "inf" and "nan", and turns an overflow such as 1e999 into infinity.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

bool isCommandLine(const std::vector<std::string>& arguments) { return !arguments.empty(); }

std::string usageText() {
    return "Usage: dubhost                  open the settings window\n"
           "       dubhost --strength VALUE  store the match strength and exit\n"
           "       dubhost --help            show this text\n"
           "\n"
           "VALUE is a number from 0.05 to 2.0, the slider's range; 0.5 is a good start.\n";
}

int runCommandLine(const std::vector<std::string>& arguments) {
    std::optional<std::string> value;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            std::cout << usageText();
            return kExitOk;
        }
        std::optional<std::string> given;
        if (argument == "--strength") {
            if (i + 1 == arguments.size()) {
                std::cerr << "dubhost: --strength needs a value\n\n" << usageText();
                return kExitUsage;
            }
            // Takes the next argument whatever it looks like and steps past it, so "--strength
            // --help" is refused later as a number instead of showing the help.
            given = arguments[++i];
        } else if (argument.rfind("--strength=", 0) == 0) {
            // With nothing after the equals sign this is an empty string, which parseStrength
            // refuses.
            given = argument.substr(std::string("--strength=").size());
        } else {
            std::cerr << "dubhost: unexpected argument \"" << argument << "\"\n\n" << usageText();
            return kExitUsage;
        }
        if (value) {
            std::cerr << "dubhost: --strength given more than once\n\n" << usageText();
            return kExitUsage;
        }
        value = given;
    }
    if (!value) {
        std::cerr << usageText();
        return kExitUsage;
    }
    const std::optional<double> strength = parseStrength(*value);
    if (!strength) {
        std::cerr << "dubhost: \"" << *value << "\" is not a number; nothing was stored\n\n" << usageText();
        return kExitUsage;
    }
    // Both ends count: "0.05" parses to the same double as 1 / 20.0 and passes, while 0.04 is
    // refused. A value between two steps, such as 0.37, is stored as typed, not rounded.
    if (!onScale(*strength)) {
        // At 0 or below nothing matches; far above the top, chance agreements pass.
        std::cerr << "dubhost: " << *value << " is outside the slider's range, " << scaleText(kLowestStrength)
                  << " to " << scaleText(kHighestStrength) << "; nothing was stored\n\n"
                  << usageText();
        return kExitUsage;
    }
    // The window never synchronizes after storing, and neither does this.
    const Status stored =
        settings::SettingsSuite().setDouble(*strength, settings::kStrengthKey);
    if (!stored.ok()) {
        std::cerr << "dubhost: the strength was not stored: " << stored.error() << "\n";
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace brindle::host
