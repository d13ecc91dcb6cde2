// The drift correction on long takes: a tone of known phase, read through
// libswresample at a steered rate, must stay where its clock says from the
// first sample to the last, in every PCM format it is given.
#include "drift_corrected_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pcm_samples.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace brindle::media {
namespace {

constexpr double kHz = 997;

// A tone of kHz at half scale on every channel, in runs of a few thousand
// frames, as a recording would be read.
class ToneReader : public PcmReader {
public:
    ToneReader(AVCodecID codec, int rate, int channels, int64_t frames)
        : parameters_(avcodec_parameters_alloc()), frames_(frames) {
        parameters_->codec_type = AVMEDIA_TYPE_AUDIO;
        parameters_->codec_id = codec;
        parameters_->sample_rate = rate;
        av_channel_layout_default(&parameters_->ch_layout, channels);
        frameBytes_ = av_get_bits_per_sample(codec) / 8 * channels;
    }
    ~ToneReader() override { avcodec_parameters_free(&parameters_); }

    const AVCodecParameters* parameters() const override { return parameters_; }
    int frameBytes() const override { return frameBytes_; }
    int read(PcmRun* run) override {
        const int64_t count = std::min<int64_t>(3000, frames_ - next_);
        if (count <= 0) return 0;
        const int channels = parameters_->ch_layout.nb_channels;
        std::vector<double> samples(static_cast<size_t>(count * channels));
        for (int64_t i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c)
                samples[i * channels + c] = 0.5 * std::sin(2 * M_PI * kHz * double(next_ + i) / parameters_->sample_rate);
        bytes_.resize(static_cast<size_t>(count * frameBytes_));
        doublesToPcm(parameters_->codec_id, samples.data(), count * channels, bytes_.data());
        run->data = bytes_.data();
        run->frames = count;
        run->first = next_;
        next_ += count;
        return 1;
    }

private:
    AVCodecParameters* parameters_;
    int frameBytes_;
    int64_t frames_, next_ = 0;
    std::vector<uint8_t> bytes_;
};

struct DriftCase {
    const char* name;
    AVCodecID codec;
    int rate, channels;
    double minutes, ppm;
};

TEST(DriftCorrectedReader, StaysInPlaceOverLongTakes) {
    const DriftCase cases[] = {
        {"24-bit stereo 48 kHz, 150 ppm fast, 10 minutes", AV_CODEC_ID_PCM_S24LE, 48000, 2, 10, 150},
        {"16-bit mono 44.1 kHz, 150 ppm slow, 10 minutes", AV_CODEC_ID_PCM_S16LE, 44100, 1, 10, -150},
        {"float stereo 96 kHz, 20 ppm fast, 3 minutes", AV_CODEC_ID_PCM_F32LE, 96000, 2, 3, 20},
    };
    for (const DriftCase& c : cases) {
        SCOPED_TRACE(c.name);
        const double speed = 1 + c.ppm * 1e-6;
        const int64_t first = 12345;
        const int64_t outputFrames = static_cast<int64_t>(c.minutes * 60 * c.rate);
        DriftCorrectedReader reader(
            std::make_unique<ToneReader>(c.codec, c.rate, c.channels, first + std::llround(outputFrames * speed)),
            speed, first);
        ASSERT_TRUE(reader.ok()) << reader.error();
        EXPECT_EQ(reader.parameters()->codec_id, c.codec);
        EXPECT_EQ(reader.parameters()->sample_rate, c.rate);

        // Where the tone lies in windows of 0.1 s from start to end: its phase
        // against the phase the source has at first + j * speed, in samples.
        const double omega = 2 * M_PI * kHz / c.rate;
        const int64_t window = c.rate / 10;
        std::vector<double> sums;  // the window's products with sine and cosine
        std::vector<double> samples;
        double worst = 0;
        int64_t produced = 0, checked = 0;
        PcmRun run;
        while (reader.read(&run) == 1) {
            ASSERT_EQ(run.first, first + produced);
            samples.resize(static_cast<size_t>(run.frames * c.channels));
            pcmToDoubles(c.codec, run.data, run.frames * c.channels, samples.data());
            for (int64_t i = 0; i < run.frames; ++i, ++produced) {
                const int64_t inWindow = produced % (outputFrames / 8);
                if (inWindow >= window || produced + window > outputFrames) continue;
                if (inWindow == 0) sums.assign(2, 0.0);
                const double phase = omega * (double(first) + double(produced) * speed);
                sums[0] += samples[i * c.channels] * std::sin(phase);
                sums[1] += samples[i * c.channels] * std::cos(phase);
                if (inWindow == window - 1) {
                    const double off = std::atan2(sums[1], sums[0]) / omega;
                    worst = std::max(worst, std::fabs(off));
                    ++checked;
                }
            }
        }
        EXPECT_TRUE(reader.error().empty()) << reader.error();
        // The whole take comes out, give or take the filter's last samples.
        EXPECT_NEAR(static_cast<double>(produced), static_cast<double>(outputFrames), 64);
        EXPECT_GE(checked, 8);
        // A hundredth of a millisecond, everywhere.
        EXPECT_LT(worst / c.rate * 1000, 0.01) << worst << " samples";
        std::printf("[ measured ] %s: worst %.5f ms\n", c.name, worst / c.rate * 1000);
    }
}

}  // namespace
}  // namespace brindle::media
