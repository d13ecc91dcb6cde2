#include "help_page.h"

#include <QDir>

namespace brindle::host {

QUrl helpPageUrl(const QString& applicationDir) {
    const QString configured = QStringLiteral(BRINDLE_HELP_URL);
    if (!configured.isEmpty()) return QUrl(configured);
    // BRINDLE_HELP_RELATIVE is the page's path relative to the executable's
    // folder, the same in the build tree and after install.
    const QString page = QDir(applicationDir).filePath(QStringLiteral(BRINDLE_HELP_RELATIVE));
    return QUrl::fromLocalFile(QDir::cleanPath(page));
}

}  // namespace brindle::host
