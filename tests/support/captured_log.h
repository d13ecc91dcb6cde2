// The journal's lines caught in memory for as long as the object lives, so a
// test can check what was logged (from any thread) and nothing reaches the
// journal.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace brindle::testing {

class CapturedLog {
public:
    CapturedLog();
    ~CapturedLog();
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::vector<std::string> lines() const;
    // How many lines read exactly `text`.
    int count(const std::string& text) const;
    void forget();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace brindle::testing
