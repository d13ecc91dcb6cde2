// The header fields of a linear PCM track that can disagree with its samples:
// the byte rate and the block align. Players go by the samples (the codec's
// sample size, the channel count, the rate), but the WAV demuxer seeks by the
// stated byte rate and cuts its packets by the stated block align, so a wrong
// field would put every position after a seek somewhere else in the sound.
#pragma once

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace brindle::media {

// Bytes of one sample frame (all channels) of a linear PCM track as its codec
// reads them; 0 when the track is no interleaved linear PCM.
int linearPcmFrameBytes(const AVCodecParameters* codec);

// Sets the byte rate and block align of every linear PCM track of a freshly
// opened input to what its samples make them, before anything is read or
// sought; logs each field that said otherwise.
void settleLinearPcmFields(AVFormatContext* context, const std::string& path);

}  // namespace brindle::media
