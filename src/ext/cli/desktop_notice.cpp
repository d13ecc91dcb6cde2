#include "desktop_notice.h"

#include "desktop_notification.h"
#include "log.h"
#include "sync_summary.h"

namespace brindle::cli {

void notifyJobEnded(const std::vector<ext::MovieOutcome>& outcomes, const std::string& leftOut) {
    int written = 0;
    std::string body;
    for (const ext::MovieOutcome& o : outcomes) {
        if (o.kind == ext::MovieOutcome::Kind::exported) {
            ++written;
            body += o.outputPath + "\n";
        } else {
            body += o.moviePath + ": " + describeOutcome(o) + "\n";
        }
    }
    if (outcomes.empty()) body = "No movie was selected.\n";
    body += leftOut;
    const std::string summary =
        written == 1 ? std::string("1 movie written") : log::format("%d movies written", written);
    integrations::sendDesktopNotification(summary, body);
}

void notifyNothingWritten(const std::string& why) {
    integrations::sendDesktopNotification("No movie written", why);
}

}  // namespace brindle::cli
