#include "strength_command.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "settings_suite.h"

namespace brindle::host {

std::optional<double> parseStrength(const std::string& text) {
    // strtod skips leading blanks; a value with blanks around it is a typo.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return std::nullopt;
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

bool isCommandLine(const std::vector<std::string>& arguments) {
    for (const auto& argument : arguments) {
        if (argument == "--help" || argument == "-h" || argument == "--strength" ||
            argument.rfind("--strength=", 0) == 0) {
            return true;
        }
    }
    return false;
}

std::string usageText() {
    return "Usage: dubhost                  open the settings window\n"
           "       dubhost --strength VALUE  store the match strength and exit\n"
           "       dubhost --help            show this text\n"
           "\n"
           "VALUE is a number such as 0.5 (the window offers 0.05 to 2.0).\n";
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
            given = arguments[++i];
        } else if (argument.rfind("--strength=", 0) == 0) {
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
        std::cerr << "dubhost: \"" << *value << "\" is not a finite number\n\n" << usageText();
        return kExitUsage;
    }
    // The window never synchronizes after storing, and neither does this.
    const settings::Status stored =
        settings::SettingsSuite().setDouble(*strength, settings::kStrengthKey);
    if (!stored.ok()) {
        std::cerr << "dubhost: the strength was not stored: " << stored.error << "\n";
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace brindle::host
