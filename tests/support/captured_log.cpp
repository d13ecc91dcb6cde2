/*
 * Collects log lines through a sink that points at this object; the mutex lets one thread log
 * while another reads.
 */
#include "captured_log.h"

#include <algorithm>

#include "log.h"

namespace brindle::testing {

CapturedLog::CapturedLog() {
    log::setSink([this](const std::string& line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    });
}

// The sink must go before the members it writes to are destroyed.
CapturedLog::~CapturedLog() { log::setSink(nullptr); }

std::vector<std::string> CapturedLog::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

int CapturedLog::count(const std::string& text) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(lines_.begin(), lines_.end(), text));
}

void CapturedLog::forget() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace brindle::testing
