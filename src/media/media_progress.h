// How far a long media operation (an extraction, an export) has got, told to
// whoever started it: the seconds of media done so far, counted from the
// start of the file or movie. Called on the operation's worker thread, often;
// the receiver should only record the figure.
#pragma once

#include <functional>

namespace brindle::media {

using MediaProgress = std::function<void(double secondsDone)>;

}  // namespace brindle::media
