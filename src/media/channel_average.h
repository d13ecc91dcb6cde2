// One decoded audio frame reduced to a single channel: the average of its
// channels, as floats with full scale 1, whatever the decoder's sample format.
#pragma once

#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

namespace brindle::media {

// Replaces out with frame->nb_samples averaged samples. False for a sample
// format that is not plain PCM (none of FFmpeg's decoders produce one).
bool averageChannels(const AVFrame* frame, std::vector<float>& out);

}  // namespace brindle::media
