// A stretch of one file's sound mixed to one channel: the plain value the
// alignment code works on. The media layer fills it; nothing here reads files.
#pragma once

#include <vector>

namespace brindle::align {

struct SoundWindow {
    int sampleRate = 0;
    double startSeconds = 0;     // the first sample's time on the file's own timeline
    std::vector<float> samples;  // mono, full scale +-1

    double durationSeconds() const {
        return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0.0;
    }
};

}  // namespace brindle::align
