// PCM averaged straight from a packet's bytes must give the very floats that
// FFmpeg's own decoder and the frame averaging give for the same bytes: the
// landmarks of a recording may not depend on which of the two paths read it.
#include "channel_average.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

using namespace brindle::media;

namespace {

// The decoder's frame of the packet, averaged.
std::vector<float> decodedAndAveraged(AVCodecID codec, const std::vector<uint8_t>& bytes, int channels) {
    std::vector<float> mono;
    const AVCodec* decoder = avcodec_find_decoder(codec);
    AVCodecContext* context = avcodec_alloc_context3(decoder);
    av_channel_layout_default(&context->ch_layout, channels);
    context->sample_rate = 48000;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (avcodec_open2(context, decoder, nullptr) == 0 &&
        av_new_packet(packet, static_cast<int>(bytes.size())) == 0) {
        std::memcpy(packet->data, bytes.data(), bytes.size());
        if (avcodec_send_packet(context, packet) == 0 && avcodec_receive_frame(context, frame) == 0)
            averageChannels(frame, mono);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return mono;
}

// Random bytes; float samples are random values of either sign up to 1.5 in
// magnitude, with a NaN, an infinity and both zeros among them.
std::vector<uint8_t> packetBytes(AVCodecID codec, int samples, std::mt19937& random) {
    const int bytesPerSample = av_get_bits_per_sample(codec) / 8;
    std::vector<uint8_t> bytes(static_cast<size_t>(samples * bytesPerSample));
    std::uniform_int_distribution<int> byte(0, 255);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(byte(random));
    if (codec != AV_CODEC_ID_PCM_F32LE && codec != AV_CODEC_ID_PCM_F64LE) return bytes;
    std::uniform_real_distribution<double> value(-1.5, 1.5);
    const double specials[] = {std::nan(""), INFINITY, 0.0, -0.0};
    for (int i = 0; i < samples; ++i) {
        const double v = i < 4 ? specials[i] : value(random);
        if (codec == AV_CODEC_ID_PCM_F32LE) {
            const float f = static_cast<float>(v);
            std::memcpy(&bytes[4 * static_cast<size_t>(i)], &f, 4);
        } else {
            std::memcpy(&bytes[8 * static_cast<size_t>(i)], &v, 8);
        }
    }
    return bytes;
}

}  // namespace

TEST(ChannelAverage, PacketBytesGiveTheDecodersAveragesToTheBit) {
    const AVCodecID codecs[] = {AV_CODEC_ID_PCM_U8,    AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_PCM_S24LE,
                                AV_CODEC_ID_PCM_S32LE, AV_CODEC_ID_PCM_F32LE, AV_CODEC_ID_PCM_F64LE};
    // One frame, stretches that end within and just past the vector steps, and a long one.
    const int frameCounts[] = {1, 3, 4, 5, 6, 9, 4099};
    std::mt19937 random(7);
    for (const AVCodecID codec : codecs) {
        ASSERT_TRUE(averagesPcmBytes(codec)) << avcodec_get_name(codec);
        for (const int channels : {1, 2, 3, 6}) {
            for (const int frames : frameCounts) {
                SCOPED_TRACE(std::string(avcodec_get_name(codec)) + ", " + std::to_string(channels) +
                             " channels, " + std::to_string(frames) + " frames");
                const std::vector<uint8_t> bytes = packetBytes(codec, frames * channels, random);
                const std::vector<float> expected = decodedAndAveraged(codec, bytes, channels);
                ASSERT_EQ(expected.size(), static_cast<size_t>(frames));
                std::vector<float> averaged{1.0f, 2.0f};  // replaced, not appended to
                averagePcmBytes(codec, bytes.data(), channels, frames, averaged);
                ASSERT_EQ(averaged.size(), expected.size());
                EXPECT_EQ(std::memcmp(averaged.data(), expected.data(), expected.size() * sizeof(float)), 0);
            }
        }
    }
    for (const AVCodecID other : {AV_CODEC_ID_PCM_S24BE, AV_CODEC_ID_PCM_S8, AV_CODEC_ID_AAC})
        EXPECT_FALSE(averagesPcmBytes(other)) << avcodec_get_name(other);
}
