/*
 * Converts PCM samples to doubles and back, one at a time and without shared state. A table gives
 * each codec's width, byte order and number kind; the bytes then pass through a 64-bit integer, so
 * byte order is settled apart from what the bits mean. Integer samples are scaled by a power of
 * two and back by its inverse, so they survive the round trip exactly. Both conversions need a
 * codec that convertiblePcm accepts.
 */
#include "pcm_samples.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brindle::media {
namespace {

struct Layout {
    int bytes = 0;
    bool bigEndian = false;
    bool isFloat = false;
    bool isUnsigned = false;
};

Layout layoutOf(AVCodecID codec) {
    switch (codec) {
    case AV_CODEC_ID_PCM_U8: return {1, false, false, true};
    case AV_CODEC_ID_PCM_S8: return {1, false, false, false};
    case AV_CODEC_ID_PCM_S16LE: return {2, false, false, false};
    case AV_CODEC_ID_PCM_S16BE: return {2, true, false, false};
    case AV_CODEC_ID_PCM_S24LE: return {3, false, false, false};
    case AV_CODEC_ID_PCM_S24BE: return {3, true, false, false};
    case AV_CODEC_ID_PCM_S32LE: return {4, false, false, false};
    case AV_CODEC_ID_PCM_S32BE: return {4, true, false, false};
    case AV_CODEC_ID_PCM_F32LE: return {4, false, true, false};
    case AV_CODEC_ID_PCM_F32BE: return {4, true, true, false};
    case AV_CODEC_ID_PCM_F64LE: return {8, false, true, false};
    case AV_CODEC_ID_PCM_F64BE: return {8, true, true, false};
    // Zero bytes marks a codec outside the table, planar PCM included.
    default: return {};
    }
}

// The sample's bytes as an unsigned integer, most significant first.
uint64_t load(const uint8_t* at, const Layout& layout) {
    uint64_t value = 0;
    // Starts at the most significant byte: S16LE bytes 34 12 are read from index 1, then 0, giving
    // 0x1234.
    for (int i = 0; i < layout.bytes; ++i)
        value = value << 8 | at[layout.bigEndian ? i : layout.bytes - 1 - i];
    return value;
}

// Writes the lowest byte first and drops bits above the sample's width, so -2 in S16LE becomes fe
// ff.
void store(uint64_t value, uint8_t* at, const Layout& layout) {
    for (int i = 0; i < layout.bytes; ++i) {
        at[layout.bigEndian ? layout.bytes - 1 - i : i] = static_cast<uint8_t>(value & 0xff);
        value >>= 8;
    }
}

}  // namespace

bool convertiblePcm(AVCodecID codec) { return layoutOf(codec).bytes > 0; }

void pcmToDoubles(AVCodecID codec, const uint8_t* in, int64_t count, double* out) {
    const Layout layout = layoutOf(codec);
    const int bits = layout.bytes * 8;
    // For 16 bits this is 1/32768: -32768 becomes -1.0 and 32767 stays just below 1.
    const double scale = std::ldexp(1.0, 1 - bits);
    for (int64_t i = 0; i < count; ++i, in += layout.bytes) {
        const uint64_t raw = load(in, layout);
        if (layout.isFloat) {
            if (layout.bytes == 4) {
                const uint32_t word = static_cast<uint32_t>(raw);
                float value;
                std::memcpy(&value, &word, 4);
                out[i] = value;
            } else {
                double value;
                std::memcpy(&value, &raw, 8);
                out[i] = value;
            }
        } else if (layout.isUnsigned) {
            // Only the 8-bit codec is unsigned, with silence at 128: 0 gives -1.0, 255 gives
            // 127/128.
            out[i] = (static_cast<double>(raw) - 128.0) * scale;
        } else {
            // Sign-extend the top bit of the sample.
            const int64_t value = static_cast<int64_t>(raw << (64 - bits)) >> (64 - bits);
            out[i] = static_cast<double>(value) * scale;
        }
    }
}

void doublesToPcm(AVCodecID codec, const double* in, int64_t count, uint8_t* out) {
    const Layout layout = layoutOf(codec);
    const int bits = layout.bytes * 8;
    const double scale = std::ldexp(1.0, bits - 1);
    const double top = scale - 1;
    for (int64_t i = 0; i < count; ++i, out += layout.bytes) {
        // Float samples are neither scaled nor clipped, so values beyond 1 keep their size.
        if (layout.isFloat) {
            uint64_t raw;
            if (layout.bytes == 4) {
                const float value = static_cast<float>(in[i]);
                uint32_t word;
                std::memcpy(&word, &value, 4);
                raw = word;
            } else {
                std::memcpy(&raw, &in[i], 8);
            }
            store(raw, out, layout);
            continue;
        }
        // Clipped before the cast, since 1.0 in 16 bits scales to 32768, one step above the
        // largest sample.
        const double value = std::clamp(std::nearbyint(in[i] * scale), -scale, top);
        const int64_t whole = static_cast<int64_t>(value) + (layout.isUnsigned ? 128 : 0);
        store(static_cast<uint64_t>(whole), out, layout);
    }
}

}  // namespace brindle::media
