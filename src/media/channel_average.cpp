#include "channel_average.h"

#include <bit>
#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// Interleaved sample k of a packet, as the value FFmpeg's PCM decoder puts in
// its frame (24-bit samples fill the top of a 32-bit one), then as a float.
// Unsigned 8-bit bytes are read as they are (Packed<uint8_t> below).
struct S16LeBytes {
    const uint8_t* p;
    float operator()(size_t k) const {
        const uint8_t* s = p + 2 * k;
        return toFloat(static_cast<int16_t>(static_cast<uint16_t>(s[0] | s[1] << 8)));
    }
};
struct S24LeBytes {
    const uint8_t* p;
    float operator()(size_t k) const {
        const uint8_t* s = p + 3 * k;
        const uint32_t top = uint32_t{s[0]} << 8 | uint32_t{s[1]} << 16 | uint32_t{s[2]} << 24;
        return toFloat(static_cast<int32_t>(top));
    }
};
struct S32LeBytes {
    const uint8_t* p;
    float operator()(size_t k) const {
        const uint8_t* s = p + 4 * k;
        return toFloat(static_cast<int32_t>(uint32_t{s[0]} | uint32_t{s[1]} << 8 | uint32_t{s[2]} << 16 |
                                            uint32_t{s[3]} << 24));
    }
};
struct F32LeBytes {
    const uint8_t* p;
    float operator()(size_t k) const {
        const uint8_t* s = p + 4 * k;
        return std::bit_cast<float>(uint32_t{s[0]} | uint32_t{s[1]} << 8 | uint32_t{s[2]} << 16 |
                                    uint32_t{s[3]} << 24);
    }
};
struct F64LeBytes {
    const uint8_t* p;
    float operator()(size_t k) const {
        const uint8_t* s = p + 8 * k;
        uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) bits = bits << 8 | s[i];
        return toFloat(std::bit_cast<double>(bits));
    }
};
// Interleaved sample k of a decoded frame.
template <typename Sample>
struct Packed {
    const Sample* p;
    float operator()(size_t k) const { return toFloat(p[k]); }
};

// Each output sample is 0 plus the channels in their order, times
// 1/channels when there are several: the sums of the channel-by-channel
// loop, written per channel count so that the compiler vectorises the
// common ones.
template <typename Load>
inline __attribute__((always_inline)) void averageInterleaved(const Load& load, int channels, int count,
                                                              float* out) {
    const size_t n = static_cast<size_t>(count);
    if (channels == 1) {
        for (size_t i = 0; i < n; ++i) out[i] = 0.0f + load(i);
    } else if (channels == 2) {
        for (size_t i = 0; i < n; ++i) out[i] = ((0.0f + load(2 * i)) + load(2 * i + 1)) * 0.5f;
    } else {
        const float scale = 1.0f / static_cast<float>(channels);
        const size_t stride = static_cast<size_t>(channels);
        for (size_t i = 0; i < n; ++i) {
            float sum = 0.0f;
            for (size_t c = 0; c < stride; ++c) sum += load(i * stride + c);
            out[i] = sum * scale;
        }
    }
}

// The loops above for each source, built for the plain instruction set and
// for AVX2 (picked at load time): the same operations in the same order
// either way, wider registers only, so the results are the same bits.
#define BRINDLE_AVERAGE_KERNEL(name, Load, Pointer)                                                       \
    __attribute__((target_clones("avx2", "default"))) void name(Pointer p, int channels, int count,    \
                                                                 float* out) {                          \
        averageInterleaved(Load{p}, channels, count, out);                                              \
    }
BRINDLE_AVERAGE_KERNEL(averageS16LeBytes, S16LeBytes, const uint8_t*)
BRINDLE_AVERAGE_KERNEL(averageS24LeBytesPlainly, S24LeBytes, const uint8_t*)
BRINDLE_AVERAGE_KERNEL(averageS32LeBytes, S32LeBytes, const uint8_t*)
BRINDLE_AVERAGE_KERNEL(averageF32LeBytes, F32LeBytes, const uint8_t*)
BRINDLE_AVERAGE_KERNEL(averageF64LeBytes, F64LeBytes, const uint8_t*)
BRINDLE_AVERAGE_KERNEL(averagePackedU8, Packed<uint8_t>, const uint8_t*)
BRINDLE_AVERAGE_KERNEL(averagePackedS16, Packed<int16_t>, const int16_t*)
BRINDLE_AVERAGE_KERNEL(averagePackedS32, Packed<int32_t>, const int32_t*)
BRINDLE_AVERAGE_KERNEL(averagePackedS64, Packed<int64_t>, const int64_t*)
BRINDLE_AVERAGE_KERNEL(averagePackedFloat, Packed<float>, const float*)
BRINDLE_AVERAGE_KERNEL(averagePackedDouble, Packed<double>, const double*)
#undef BRINDLE_AVERAGE_KERNEL

#if defined(__x86_64__)
// Three-byte samples defeat the compiler's vectoriser; a byte shuffle widens
// four at a time into the top of 32-bit lanes, as the decoder does. The
// conversion to float is exact and the sums are the loops' own, so the
// results are the same bits.
__attribute__((target("ssse3"))) inline __m128 s24Floats(const uint8_t* p) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i top = _mm_shuffle_epi8(bytes, _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11));
    return _mm_mul_ps(_mm_cvtepi32_ps(top), _mm_set1_ps(1.0f / 2147483648.0f));
}

// Mono and stereo; returns how many frames it did (each load reads 16 bytes,
// so it stops where that would run past the data), the rest being the
// caller's.
__attribute__((target("ssse3"))) size_t averageS24LeBytesShuffled(const uint8_t* p, int channels, size_t count,
                                                                   float* out) {
    size_t i = 0;
    const __m128 zero = _mm_setzero_ps();
    if (channels == 1) {
        for (; 3 * i + 16 <= 3 * count; i += 4) _mm_storeu_ps(out + i, _mm_add_ps(zero, s24Floats(p + 3 * i)));
    } else if (channels == 2) {
        const __m128 half = _mm_set1_ps(0.5f);
        for (; 6 * i + 28 <= 6 * count; i += 4) {
            const __m128 a = s24Floats(p + 6 * i);       // L0 R0 L1 R1
            const __m128 b = s24Floats(p + 6 * i + 12);  // L2 R2 L3 R3
            const __m128 left = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 right = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
            _mm_storeu_ps(out + i, _mm_mul_ps(_mm_add_ps(_mm_add_ps(zero, left), right), half));
        }
    }
    return i;
}
#endif

void averageS24LeBytes(const uint8_t* p, int channels, int count, float* out) {
    size_t done = 0;
#if defined(__x86_64__)
    if (__builtin_cpu_supports("ssse3")) done = averageS24LeBytesShuffled(p, channels, static_cast<size_t>(count), out);
#endif
    const size_t frameBytes = 3 * static_cast<size_t>(channels);
    averageS24LeBytesPlainly(p + done * frameBytes, channels, count - static_cast<int>(done), out + done);
}

void averagePacked(const AVFrame* frame, AVSampleFormat packed, float* out) {
    const int channels = frame->ch_layout.nb_channels;
    const int count = frame->nb_samples;
    const uint8_t* data = frame->extended_data[0];
    switch (packed) {
    case AV_SAMPLE_FMT_U8: averagePackedU8(data, channels, count, out); break;
    case AV_SAMPLE_FMT_S16: averagePackedS16(reinterpret_cast<const int16_t*>(data), channels, count, out); break;
    case AV_SAMPLE_FMT_S32: averagePackedS32(reinterpret_cast<const int32_t*>(data), channels, count, out); break;
    case AV_SAMPLE_FMT_S64: averagePackedS64(reinterpret_cast<const int64_t*>(data), channels, count, out); break;
    case AV_SAMPLE_FMT_FLT: averagePackedFloat(reinterpret_cast<const float*>(data), channels, count, out); break;
    case AV_SAMPLE_FMT_DBL: averagePackedDouble(reinterpret_cast<const double*>(data), channels, count, out); break;
    default: break;
    }
}

template <typename Sample>
void averagePlanar(const AVFrame* frame, float* out) {
    const int channels = frame->ch_layout.nb_channels;
    const int count = frame->nb_samples;
    for (int i = 0; i < count; ++i) out[i] = 0.0f;
    for (int c = 0; c < channels; ++c) {
        const auto* in = reinterpret_cast<const Sample*>(frame->extended_data[c]);
        for (int i = 0; i < count; ++i) out[i] += toFloat(in[i]);
    }
    if (channels > 1) {
        const float scale = 1.0f / static_cast<float>(channels);
        for (int i = 0; i < count; ++i) out[i] *= scale;
    }
}

}  // namespace

bool averageChannels(const AVFrame* frame, std::vector<float>& out) {
    out.clear();
    if (frame->nb_samples <= 0 || frame->ch_layout.nb_channels <= 0) return frame->nb_samples == 0;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    switch (packed) {
    case AV_SAMPLE_FMT_U8: case AV_SAMPLE_FMT_S16: case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S64: case AV_SAMPLE_FMT_FLT: case AV_SAMPLE_FMT_DBL:
        break;
    default:
        return false;
    }
    out.resize(static_cast<size_t>(frame->nb_samples));
    if (av_sample_fmt_is_planar(format) == 0) {
        averagePacked(frame, packed, out.data());
        return true;
    }
    switch (packed) {
    case AV_SAMPLE_FMT_U8: averagePlanar<uint8_t>(frame, out.data()); break;
    case AV_SAMPLE_FMT_S16: averagePlanar<int16_t>(frame, out.data()); break;
    case AV_SAMPLE_FMT_S32: averagePlanar<int32_t>(frame, out.data()); break;
    case AV_SAMPLE_FMT_S64: averagePlanar<int64_t>(frame, out.data()); break;
    case AV_SAMPLE_FMT_FLT: averagePlanar<float>(frame, out.data()); break;
    default: averagePlanar<double>(frame, out.data()); break;
    }
    return true;
}

bool averagesPcmBytes(AVCodecID codec) {
    switch (codec) {
    case AV_CODEC_ID_PCM_U8: case AV_CODEC_ID_PCM_S16LE: case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S32LE: case AV_CODEC_ID_PCM_F32LE: case AV_CODEC_ID_PCM_F64LE:
        return true;
    default:
        return false;
    }
}

void averagePcmBytes(AVCodecID codec, const uint8_t* data, int channels, int frames, std::vector<float>& out) {
    out.resize(static_cast<size_t>(frames > 0 ? frames : 0));
    if (frames <= 0 || channels <= 0) return;
    switch (codec) {
    case AV_CODEC_ID_PCM_U8: averagePackedU8(data, channels, frames, out.data()); break;
    case AV_CODEC_ID_PCM_S16LE: averageS16LeBytes(data, channels, frames, out.data()); break;
    case AV_CODEC_ID_PCM_S24LE: averageS24LeBytes(data, channels, frames, out.data()); break;
    case AV_CODEC_ID_PCM_S32LE: averageS32LeBytes(data, channels, frames, out.data()); break;
    case AV_CODEC_ID_PCM_F32LE: averageF32LeBytes(data, channels, frames, out.data()); break;
    case AV_CODEC_ID_PCM_F64LE: averageF64LeBytes(data, channels, frames, out.data()); break;
    default: out.clear(); break;
    }
}

}  // namespace brindle::media
