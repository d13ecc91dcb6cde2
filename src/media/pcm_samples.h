// Linear PCM sample frames to and from doubles in [-1, 1), for every PCM codec
// a recording or the new movie may hold, so that sound can be filtered in one
// format and written back in its own rate and depth.
#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace brindle::media {

// Whether the two functions below know codec.
bool convertiblePcm(AVCodecID codec);

// count samples (frames times channels, interleaved) of codec at in, as doubles.
void pcmToDoubles(AVCodecID codec, const uint8_t* in, int64_t count, double* out);

// The reverse, rounded to the nearest step of an integer codec and clipped to
// its range.
void doublesToPcm(AVCodecID codec, const double* in, int64_t count, uint8_t* out);

}  // namespace brindle::media
