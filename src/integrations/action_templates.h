// The file-manager entries as text: the very files that are installed
// system-wide, kept here with "@DUBEXT@" where the program goes, so that the
// per-user entries of `dubext integrate` never drift from them.
#pragma once

namespace brindle::integrations::templates {

inline constexpr const char* kProgramMark = "@DUBEXT@";

extern const char* const nemoAction;          // brindle.nemo_action
extern const char* const nemoCondition;       // brindle-offers-sync (a sh script)
extern const char* const dolphinServiceMenu;  // kio/servicemenus/brindle.desktop
extern const char* const thunarAction;        // one <action> element of uca.xml

}  // namespace brindle::integrations::templates
