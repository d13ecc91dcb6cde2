/*
 * Draws a job's progress on one line of standard error, redrawn in place, and only when that is a
 * terminal. The destructor wipes the line so that later output starts on an empty one.
 */
#include "progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "progress_text.h"

namespace brindle::cli {
namespace {

constexpr int kWidth = 20;
constexpr auto kRedrawEvery = std::chrono::milliseconds(250);

std::string bar(double fraction) {
    // Rounding down keeps the last cell empty until the end: 0.99 gives 19 of 20. The clamp keeps
    // the fill between the brackets.
    const int filled = std::clamp(static_cast<int>(std::floor(fraction * kWidth)), 0, kWidth);
    std::string text(kWidth + 2, '.');
    text.front() = '[';
    text.back() = ']';
    std::fill_n(text.begin() + 1, filled, '#');
    return text;
}

// A line that wrapped could no longer be redrawn in place.
size_t terminalColumns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col - 1;
    return 79;
}

}  // namespace

ProgressBar::ProgressBar() : enabled_(isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() {
    if (drawn_) std::fprintf(stderr, "\r\033[K");
}

void ProgressBar::show(const ext::SyncJob::Progress& p) {
    if (!enabled_) return;
    const auto now = ext::TimeLeft::Clock::now();
    const auto stage = p.stage();
    const ext::StageAmount amount = ext::stageAmount(p);
    // Updated before the redraw limit, so skipped draws still feed the estimate.
    const std::optional<double> left = timeLeft_.update(static_cast<int>(stage), amount.done, amount.total, now);
    // A new stage is drawn at once, however recent the last draw.
    if (drawn_ && stage == lastStage_ && now - lastDrawn_ < kRedrawEvery) return;
    const ext::ProgressText text = ext::describeProgress(p, left);
    std::string line = bar(text.fraction) + " " + text.line;
    line.resize(std::min(line.size(), terminalColumns()));
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    drawn_ = true;
    lastDrawn_ = now;
    lastStage_ = stage;
}

}  // namespace brindle::cli
