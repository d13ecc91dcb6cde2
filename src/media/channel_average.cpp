#include "channel_average.h"

#include <cstdint>

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace brindle::media {
namespace {

inline float toFloat(uint8_t v) { return (static_cast<float>(v) - 128.0f) * (1.0f / 128.0f); }
inline float toFloat(int16_t v) { return static_cast<float>(v) * (1.0f / 32768.0f); }
inline float toFloat(int32_t v) { return static_cast<float>(v) * (1.0f / 2147483648.0f); }
inline float toFloat(int64_t v) { return static_cast<float>(v) * (1.0f / 9223372036854775808.0f); }
inline float toFloat(float v) { return v; }
inline float toFloat(double v) { return static_cast<float>(v); }

template <typename Sample>
void average(const AVFrame* frame, bool planar, std::vector<float>& out) {
    const int channels = frame->ch_layout.nb_channels;
    const int count = frame->nb_samples;
    out.assign(static_cast<size_t>(count), 0.0f);
    if (planar) {
        for (int c = 0; c < channels; ++c) {
            const auto* in = reinterpret_cast<const Sample*>(frame->extended_data[c]);
            for (int i = 0; i < count; ++i) out[i] += toFloat(in[i]);
        }
    } else {
        const auto* in = reinterpret_cast<const Sample*>(frame->extended_data[0]);
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c) out[i] += toFloat(in[i * channels + c]);
    }
    if (channels > 1) {
        const float scale = 1.0f / static_cast<float>(channels);
        for (float& v : out) v *= scale;
    }
}

}  // namespace

bool averageChannels(const AVFrame* frame, std::vector<float>& out) {
    out.clear();
    if (frame->nb_samples <= 0 || frame->ch_layout.nb_channels <= 0) return frame->nb_samples == 0;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8: average<uint8_t>(frame, planar, out); return true;
    case AV_SAMPLE_FMT_S16: average<int16_t>(frame, planar, out); return true;
    case AV_SAMPLE_FMT_S32: average<int32_t>(frame, planar, out); return true;
    case AV_SAMPLE_FMT_S64: average<int64_t>(frame, planar, out); return true;
    case AV_SAMPLE_FMT_FLT: average<float>(frame, planar, out); return true;
    case AV_SAMPLE_FMT_DBL: average<double>(frame, planar, out); return true;
    default: return false;
    }
}

}  // namespace brindle::media
