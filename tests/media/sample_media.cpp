/*
 * Holds the recipes for the sample files and what probing each should find. Small helpers put
 * together ffmpeg argument lists for picture, tone and codec, and the catalogue joins them, one
 * entry per file. A test asks for a path by name; the entry's recipe then goes to fixture, which
 * supplies the file.
 */
#include "sample_media.h"

#include "media_fixtures.h"

namespace brindle::media::testing {
namespace {

using Args = std::vector<std::string>;

// These lists are built during static initialisation, so the catalogue that copies them must first
// be asked for after that, as from a running test.
const Args kPicture = lavfi("testsrc2=size=160x120:rate=25:duration=2");
const Args kH264 = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};

// A 440 Hz tone at half scale on the left channel, the right one silent.
Args tone(int rate, int channels) {
    // Channels are separated by a bar, so two channels at 48000 Hz give
    // aevalsrc=0.5*sin(2*PI*440*t)|0:s=48000:d=2.
    std::string graph = "aevalsrc=0.5*sin(2*PI*440*t)";
    for (int c = 1; c < channels; ++c) graph += "|0";
    return lavfi(graph + ":s=" + std::to_string(rate) + ":d=2");
}

Args audioFile(int rate, int channels, const std::string& codec) {
    return join({tone(rate, channels), {"-c:a", codec}});
}

std::vector<SampleMedia> makeCatalogue() {
    // Only h264_aac.mp4 carries this date; the creation date test relies on the others lacking it.
    const Args dated = {"-metadata", "creation_time=2021-03-04T05:06:07Z"};
    // The numbers follow the recipe in the struct's order: video tracks, audio tracks, channels,
    // frame rate. For sound alone the rate is 44100 for 44.1 kHz PCM, 0 for FLAC, and sample rate
    // over block size for MP3 and AAC, such as 48000 / 1024 = 46.875. Cover art does not count as
    // a video track.
    return {
        {"h264_aac.mp4", join({kPicture, tone(48000, 2), kH264, {"-c:a", "aac"}, dated}), 1, 1, 2, 25},
        {"h264_pcm.mov", join({kPicture, tone(48000, 2), kH264, {"-c:a", "pcm_s16le"}}), 1, 1, 2, 25},
        {"h264_two_tracks.mov",
         join({kPicture, tone(48000, 2), tone(44100, 1), kH264,
               {"-map", "0:v", "-map", "1:a", "-map", "2:a", "-c:a", "pcm_s24le"}}),
         1, 2, 2, 25},
        {"prores_pcm24.mov", join({kPicture, tone(48000, 2), {"-c:v", "prores", "-c:a", "pcm_s24le"}}), 1, 1, 2, 25},
        {"h264_flac.mkv", join({kPicture, tone(48000, 2), kH264, {"-c:a", "flac"}}), 1, 1, 2, 25},
        {"h264_ac3.mts", join({kPicture, tone(48000, 2), kH264, {"-c:a", "ac3", "-f", "mpegts"}}), 1, 1, 2, 25},
        {"hevc_aac.mov",
         join({kPicture, tone(48000, 2),
               {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error", "-tag:v", "hvc1",
                "-c:a", "aac"}}),
         1, 1, 2, 25},
        {"mpeg2_pcm.mxf", join({kPicture, tone(48000, 2), {"-c:v", "mpeg2video", "-c:a", "pcm_s24le"}}), 1, 1, 2, 25},
        {"h264_ac3.m2ts",
         join({kPicture, tone(48000, 2), kH264, {"-c:a", "ac3", "-f", "mpegts", "-mpegts_m2ts_mode", "1"}}), 1, 1, 2,
         25},
        {"silent.mp4", join({kPicture, kH264}), 1, 0, 0, 25},
        {"s16_44k_mono.wav", audioFile(44100, 1, "pcm_s16le"), 0, 1, 1, 44100},
        {"s24_96k_6ch.wav", audioFile(96000, 6, "pcm_s24le"), 0, 1, 6, 96000},
        {"s32_48k_stereo.wav", audioFile(48000, 2, "pcm_s32le"), 0, 1, 2, 48000},
        {"f32_48k_stereo.wav", audioFile(48000, 2, "pcm_f32le"), 0, 1, 2, 48000},
        {"rf64_48k.wav", join({audioFile(48000, 2, "pcm_s24le"), {"-rf64", "always"}}), 0, 1, 2, 48000},
        {"bwf_48k.wav",
         join({audioFile(48000, 2, "pcm_s24le"),
               {"-write_bext", "1", "-metadata", "origination_date=2020-01-02"}}),
         0, 1, 2, 48000},
        {"flac_48k.flac", audioFile(48000, 2, "flac"), 0, 1, 2, 0},
        {"mp3_44k.mp3", audioFile(44100, 2, "libmp3lame"), 0, 1, 2, 44100.0f / 1152},
        {"covered.mp3",
         join({tone(44100, 2), lavfi("color=red:size=64x64:d=0.04"),
               {"-map", "0:a", "-map", "1:v", "-frames:v", "1", "-c:a", "libmp3lame", "-c:v", "mjpeg",
                "-disposition:v", "attached_pic"}}),
         0, 1, 2, 44100.0f / 1152},
        {"s16be_48k.aiff", audioFile(48000, 2, "pcm_s16be"), 0, 1, 2, 48000},
        {"aac_48k.m4a", audioFile(48000, 2, "aac"), 0, 1, 2, 48000.0f / 1024},
    };
}

}  // namespace

const std::vector<SampleMedia>& sampleMedia() {
    // Built once, on the first call, and never changed, so references to its entries stay valid
    // while tests run.
    static const std::vector<SampleMedia> catalogue = makeCatalogue();
    return catalogue;
}

const SampleMedia& sample(const std::string& name) {
    // The braces zero the counts and leave name and recipe empty, so an unknown name yields
    // harmless values to read.
    static const SampleMedia none{};
    for (const SampleMedia& entry : sampleMedia())
        if (entry.name == name) return entry;
    return none;
}

// A misspelt name reaches fixture with an empty recipe.
std::string samplePath(const std::string& name) { return fixture(name, sample(name).recipe); }

}  // namespace brindle::media::testing
