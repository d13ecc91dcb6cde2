#include "pcm_header_fields.h"

#include "log.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace brindle::media {
namespace {

// Planar PCM packs its channels one after the other: it has no frame of its own.
bool isPlanarPcm(AVCodecID codec) {
    switch (codec) {
    case AV_CODEC_ID_PCM_S8_PLANAR: case AV_CODEC_ID_PCM_S16LE_PLANAR: case AV_CODEC_ID_PCM_S16BE_PLANAR:
    case AV_CODEC_ID_PCM_S24LE_PLANAR: case AV_CODEC_ID_PCM_S32LE_PLANAR:
        return true;
    default:
        return false;
    }
}

}  // namespace

int linearPcmFrameBytes(const AVCodecParameters* codec) {
    if (codec->codec_type != AVMEDIA_TYPE_AUDIO) return 0;
    // PCM codecs come first among the audio codecs, ADPCM after them; A-law
    // and mu-law have a fixed byte a sample too, and are framed alike.
    const bool pcm = codec->codec_id >= AV_CODEC_ID_FIRST_AUDIO && codec->codec_id < AV_CODEC_ID_ADPCM_IMA_QT;
    const int bits = av_get_exact_bits_per_sample(codec->codec_id);
    const int channels = codec->ch_layout.nb_channels;
    if (!pcm || isPlanarPcm(codec->codec_id) || bits <= 0 || bits % 8 != 0 || channels <= 0) return 0;
    return bits / 8 * channels;
}

void settleLinearPcmFields(AVFormatContext* context, const std::string& path) {
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVCodecParameters* codec = context->streams[i]->codecpar;
        const int frameBytes = linearPcmFrameBytes(codec);
        if (frameBytes <= 0 || codec->sample_rate <= 0) continue;
        const int64_t bitRate = int64_t{frameBytes} * 8 * codec->sample_rate;
        if (codec->bit_rate == bitRate && codec->block_align == frameBytes) continue;
        // A field left at zero (QuickTime states neither) is only filled in:
        // the WAV demuxer would cut packets across sample frames without it.
        const bool contradicted = (codec->bit_rate > 0 && codec->bit_rate != bitRate) ||
                                  (codec->block_align > 0 && codec->block_align != frameBytes);
        if (contradicted)
            log::linef("The header of %s states %lld bytes a second in blocks of %d bytes; its %d-channel %s "
                       "sound at %d Hz has %lld in blocks of %d: positions are counted in its samples",
                       path.c_str(), static_cast<long long>(codec->bit_rate / 8), codec->block_align,
                       codec->ch_layout.nb_channels, avcodec_get_name(codec->codec_id), codec->sample_rate,
                       static_cast<long long>(bitRate / 8), frameBytes);
        codec->bit_rate = bitRate;
        codec->block_align = frameBytes;
    }
}

}  // namespace brindle::media
