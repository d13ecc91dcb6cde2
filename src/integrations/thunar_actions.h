// Thunar keeps every custom action of a user in one uca.xml. These functions
// edit that text: put in or take out one <action> found by its <unique-id>,
// leaving every other byte as it was, and refuse a file Thunar could not read.
#pragma once

#include <string>

namespace brindle::integrations {

struct UcaEdit {
    std::string text;     // the new file content (the old one when unchanged)
    bool changed = false;
    std::string error;    // why the file was left alone; empty on success
    bool ok() const { return error.empty(); }
};

// A file with no actions, in the form Thunar writes.
std::string emptyUcaFile();

// Makes actionElement (one "<action>...</action>\n", whose <unique-id> is
// uniqueId) the only action with that id: an identical one is left as it is,
// otherwise every action with that id is taken out and actionElement is put
// last, before </actions>.
UcaEdit putUcaAction(const std::string& xml, const std::string& actionElement,
                     const std::string& uniqueId);

// Takes out every action whose <unique-id> is uniqueId, with the line it stood on.
UcaEdit takeOutUcaAction(const std::string& xml, const std::string& uniqueId);

}  // namespace brindle::integrations
