// One decoded audio frame, or one packet of little-endian linear PCM as a
// file carries it, reduced to a single channel: the average of its channels,
// as floats with full scale 1, whatever the sample format.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/frame.h>
}

namespace brindle::media {

// Replaces out with frame->nb_samples averaged samples. False for a sample
// format that is not plain PCM (none of FFmpeg's decoders produce one).
bool averageChannels(const AVFrame* frame, std::vector<float>& out);

// Whether averagePcmBytes knows codec: the little-endian integer and float
// PCM that recorders write.
bool averagesPcmBytes(AVCodecID codec);

// Replaces out with `frames` averaged samples of the interleaved PCM at data
// (frames · channels samples of codec, channels > 0). Every sample equals the
// one averageChannels gives for the frame FFmpeg's decoder makes of the same
// bytes, to the bit, without the decoder's copy in between.
void averagePcmBytes(AVCodecID codec, const uint8_t* data, int channels, int frames, std::vector<float>& out);

}  // namespace brindle::media
