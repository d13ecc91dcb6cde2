// Where the help page lives. Its address is a build setting
// (BRINDLE_HELP_URL); left empty, it is the page shipped with the program,
// found relative to the executable so any install prefix works.
#pragma once

#include <QUrl>

namespace brindle::host {

// The configured address, or the shipped page's file URL under
// `applicationDir` (the folder of the running executable).
QUrl helpPageUrl(const QString& applicationDir);

}  // namespace brindle::host
