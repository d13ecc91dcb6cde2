// Files whose header states what no real media has: refused before the
// extraction writes anything and before an export opens its output, with the
// track and the field that is outside in the message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "audio_extraction.h"
#include "composition.h"
#include "composition_remux.h"
#include "media_fixtures.h"
#include "sample_media.h"

namespace fs = std::filesystem;
using namespace brindle::media;
using namespace brindle::media::testing;

namespace {

// A copy of the fixture at from, with one field of its WAV header rewritten.
std::string withField(const std::string& from, const std::string& folder, const std::string& name, WavField field,
                      uint32_t value) {
    const std::string path = folder + "/" + name;
    fs::copy_file(from, path);
    return rewriteWavField(path, field, value) ? path : "";
}

// A copy of the MP4 fixture at from whose movie header (mvhd) states a length
// of hours, its tracks left as they are.
std::string withMovieLength(const std::string& from, const std::string& folder, uint32_t hours) {
    const std::string path = folder + "/long.m4a";
    fs::copy_file(from, path);
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t at = bytes.find("mvhd");
    if (at == std::string::npos || bytes[at + 4] != 0) return "";
    // Version 0: flags, two dates, the timescale, then the length.
    const auto u8 = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])); };
    const uint32_t timescale = u8(at + 16) << 24 | u8(at + 17) << 16 | u8(at + 18) << 8 | u8(at + 19);
    const uint32_t length = timescale * 3600 * hours;
    file.clear();
    file.seekp(static_cast<std::streamoff>(at + 20));
    for (int i = 3; i >= 0; --i) file.put(static_cast<char>((length >> (8 * i)) & 255));
    return file.flush() ? path : "";
}

TEST(InputLimits, AHeaderOutsideRealMediaIsRefusedNamingTheFieldBeforeAnythingIsWritten) {
    const std::string folder = scratchFolder("limits");
    // 20 s of 48 kHz 16-bit mono: 1.9 MB, which at a stated 1 Hz would be
    // eleven days of sound, 15 GB once extracted.
    const std::string tone = fixture("limits-tone.wav", join({lavfi("sine=f=440:sample_rate=48000:d=20"),
                                                              {"-c:a", "pcm_s16le"}}));
    const std::string shortSound =
        fixture("limits-short.m4a", join({lavfi("sine=f=440:sample_rate=48000:d=2"), {"-c:a", "aac"}}));
    const std::string lateSound = fixture(
        "limits-late.mov", join({lavfi("testsrc=size=64x48:rate=10:d=2"), {"-itsoffset", "360000"},
                                 lavfi("sine=f=440:sample_rate=48000:d=2"),
                                 {"-map", "0:v", "-map", "1:a", "-c:v", "mpeg4", "-c:a", "pcm_s16le"}}));
    ASSERT_FALSE(tone.empty() || shortSound.empty() || lateSound.empty());
    const struct {
        const char* name;
        std::string path;
        const char* field;  // the words the message must hold
    } cases[] = {
        {"a rate field of 1 Hz", withField(tone, folder, "1hz.wav", WavField::sampleRate, 1),
         "sample rate field says 1 Hz"},
        {"a rate field of 10 MHz", withField(tone, folder, "10mhz.wav", WavField::sampleRate, 10000000),
         "sample rate field says 10000000 Hz"},
        {"200 channels", withField(tone, folder, "200ch.wav", WavField::channels, 200),
         "channel count field says 200"},
        {"a sound track 100 hours after the picture", lateSound, "100 hours after"},
        {"a movie header of 100 hours", withMovieLength(shortSound, folder, 100), "length field says 100 hours"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.path.empty());
        const std::string wav = folder + "/extracted.WAV";
        const ExtractionResult extracted = extractAudioToWav(c.path, wav);
        EXPECT_FALSE(extracted.ok());
        EXPECT_TRUE(extracted.refused);
        EXPECT_NE(extracted.error.find(c.field), std::string::npos) << extracted.error;
        EXPECT_FALSE(fs::exists(wav));

        // The export, given such a recording, refuses it before writing.
        const auto composition =
            doo::createCompositionWithSourceVideoFile(samplePath("h264_aac.mp4"), c.path, RecordingTiming{});
        ASSERT_TRUE(composition && composition->audio);
        const CompositionRemux remux(*composition);
        EXPECT_FALSE(remux.ok());
        EXPECT_NE(remux.error().find(c.field), std::string::npos) << remux.error();
    }
    fs::remove_all(folder);
}

}  // namespace
