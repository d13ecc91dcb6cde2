#include "progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace brindle::cli {
namespace {

constexpr int kWidth = 30;

std::string bar(int done, int total) {
    const int filled = total > 0 ? std::clamp(done * kWidth / total, 0, kWidth) : kWidth;
    std::string text(kWidth + 2, '.');
    text.front() = '[';
    text.back() = ']';
    std::fill_n(text.begin() + 1, filled, '#');
    return text;
}

}  // namespace

ProgressBar::ProgressBar() : enabled_(isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() {
    if (drawn_) std::fprintf(stderr, "\r\033[K");
}

void ProgressBar::show(const ext::SyncJob::Progress& p) {
    if (!enabled_) return;
    if (!p.completed)
        std::fprintf(stderr, "\r\033[K%s analysing %d/%d", bar(p.analysed, p.clips).c_str(), p.analysed,
                     p.clips);
    else
        std::fprintf(stderr, "\r\033[K%s exporting %d/%d", bar(p.exportsEnded, p.exportsStarted).c_str(),
                     p.exportsEnded, p.exportsStarted);
    std::fflush(stderr);
    drawn_ = true;
}

}  // namespace brindle::cli
