// The export of a composition, end to end on small generated files: what the
// new movie holds (pictures byte for byte, sound to the sample), where its
// index lies, and what happens around the user's files when it cannot be
// written.
#include "composition_export.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "captured_log.h"
#include "media_fixtures.h"
#include "file_paths.h"
#include "sample_media.h"
#include "time_arithmetic.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace fs = std::filesystem;

namespace brindle::media {
namespace {

using testing::fixture;
using testing::join;
using testing::lavfi;
using testing::runFfmpeg;
using testing::samplePath;
using testing::scratchFolder;

// A recording whose every sample differs from silence, so that the position
// of its first sample in the new movie shows.
std::string recorderPath() {
    // The left channel stays between 0.05 and 0.45 and the right between 0.05 and 0.15, so no
    // 16-bit sample comes near zero. Its 3 s outlast the two-second movie even after the first 0.6
    // s are skipped.
    return fixture("recorder_dc.wav", join({lavfi("aevalsrc=0.25+0.2*sin(2*PI*440*t)|0.1-0.05*sin(2*PI*300*t)"
                                                  ":s=48000:d=3"),
                                            {"-c:a", "pcm_s16le"}}));
}

// What one stream of a file holds, packet by packet.
struct StreamContents {
    // Tells a file that could not be opened from one without a stream of the wanted type; both
    // leave packets empty.
    bool opened = false;
    int streams = 0, videoStreams = 0, audioStreams = 0;
    std::string codec;
    int rate = 0;
    int frameBytes = 0;  // PCM: bytes of one sample frame
    int64_t startTime = AV_NOPTS_VALUE;
    AVRational timeBase{0, 1};
    double rotation = 0;
    std::vector<std::vector<uint8_t>> packets;
    // The packets joined in reading order, so that two sounds compare equal however they were
    // divided into packets.
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> all;
        for (const auto& packet : packets) all.insert(all.end(), packet.begin(), packet.end());
        return all;
    }
};

// Counts all streams of the file, but takes the details and the packets from the first stream of
// the given type. Without such a stream those fields keep their defaults.
StreamContents readStream(const std::string& path, AVMediaType type) {
    StreamContents contents;
    AVFormatContext* input = nullptr;
    // With the file: prefix FFmpeg takes the rest as a plain path; a colon in a bare name could
    // otherwise be read as the end of a protocol's name.
    if (avformat_open_input(&input, ("file:" + path).c_str(), nullptr, nullptr) < 0) return contents;
    avformat_find_stream_info(input, nullptr);
    contents.opened = true;
    contents.streams = static_cast<int>(input->nb_streams);
    int chosen = -1;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        const AVMediaType streamType = stream->codecpar->codec_type;
        contents.videoStreams += streamType == AVMEDIA_TYPE_VIDEO;
        contents.audioStreams += streamType == AVMEDIA_TYPE_AUDIO;
        if (streamType == type && chosen < 0) chosen = static_cast<int>(i);
    }
    if (chosen >= 0) {
        const AVStream* stream = input->streams[chosen];
        contents.codec = avcodec_get_name(stream->codecpar->codec_id);
        contents.rate = stream->codecpar->sample_rate;
        // 24-bit sound in six channels gives 24 / 8 * 6 = 18 bytes. For AAC and the like FFmpeg
        // states 0 bits a sample, so the result is 0 and must not be divided by.
        contents.frameBytes =
            av_get_bits_per_sample(stream->codecpar->codec_id) / 8 * stream->codecpar->ch_layout.nb_channels;
        contents.startTime = stream->start_time;
        contents.timeBase = stream->time_base;
        const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
        // Without a display matrix the rotation stays 0, which a test cannot tell from a matrix
        // that does not turn the picture.
        if (matrix) contents.rotation = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(input, packet) >= 0) {
            // The bytes are copied because the unref below gives up the packet's buffer. The unref
            // has to follow for packets of other streams too, before the packet is filled again.
            if (packet->stream_index == chosen) contents.packets.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&input);
    return contents;
}

// The four-letter types of the file's top-level boxes, in order.
std::vector<std::string> topLevelBoxes(const std::string& path) {
    std::vector<std::string> boxes;
    std::ifstream in(path, std::ios::binary);
    uint64_t at = 0;
    const uint64_t size = fs::file_size(path);
    // Walks from box to box by their lengths without reading the contents. A box begins with a
    // big-endian length, which counts its own header, and a four-letter type: a first box of 32
    // bytes puts the second at byte 32.
    while (at + 8 <= size) {
        unsigned char head[16];
        in.seekg(static_cast<std::streamoff>(at));
        if (!in.read(reinterpret_cast<char*>(head), 8)) break;
        uint64_t length = uint64_t(head[0]) << 24 | head[1] << 16 | head[2] << 8 | head[3];
        boxes.emplace_back(reinterpret_cast<char*>(head + 4), 4);
        // A length of 1 says that the real one follows the type as 64 bits, as a box beyond 4 GB
        // needs.
        if (length == 1) {
            if (!in.read(reinterpret_cast<char*>(head + 8), 8)) break;
            length = 0;
            for (int i = 8; i < 16; ++i) length = length << 8 | head[i];
        }
        // No box is shorter than its 8-byte header. A length of 0, which stands for a box that
        // runs to the end of the file, ends the walk here as well; adding it would leave the loop
        // on the same spot for good.
        if (length < 8) break;
        at += length;
    }
    return boxes;
}

bool indexBeforeMedia(const std::string& path) {
    // A missing box leaves its iterator at the end, which has to be ruled out first: with no mdat
    // at all, any moov would compare as lying before it.
    const std::vector<std::string> boxes = topLevelBoxes(path);
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    return moov != boxes.end() && mdat != boxes.end() && moov < mdat;
}

bool decodesWithoutErrors(const std::string& path) {
    // The null output makes ffmpeg decode the whole file and throw the result away, and -xerror
    // turns an error on the way into a failed run.
    return runFfmpeg({"-xerror", "-i", path, "-f", "null", "-"});
}

std::vector<std::string> folderContents(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Directory entries come in no fixed order; sorted, the names can be compared with a
    // written-out list.
    std::sort(names.begin(), names.end());
    return names;
}

class Export : public ::testing::Test {
protected:
    // Runs one export to its end; the completion's values in order. With
    // cause, what the failure note told (empty when it was not called).
    std::vector<bool> exportAndWait(const Composition& composition, const std::string& output,
                                    std::string* cause = nullptr) {
        // A list rather than a single value: a comparison with {true} checks the outcome and also
        // that the completion came exactly once. The callbacks share ownership of what they write
        // to, so it lives as long as they do.
        auto calls = std::make_shared<std::vector<bool>>();
        auto told = std::make_shared<std::string>();
        auto callsMutex = std::make_shared<std::mutex>();
        renderComp2(
            composition, output,
            [calls, callsMutex](bool ok) {
                std::lock_guard lock(*callsMutex);
                calls->push_back(ok);
            },
            runner, {},
            [told, callsMutex](const std::string& why) {
                std::lock_guard lock(*callsMutex);
                *told = why;
            });
        // Completion and failure note arrive while the runner works; before this returns, the list
        // may still be empty and the cause unset.
        runner.wait();
        std::lock_guard lock(*callsMutex);
        if (cause) *cause = *told;
        return *calls;
    }

    // Looks for text anywhere within a line, over all the journal has gathered so far, earlier
    // exports of the same test included.
    bool logged(const std::string& text) {
        for (const std::string& line : journal.lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    // offset counts steps of 24 ms: -25 places the recording 0.6 s into the movie, 25 leaves out
    // the recording's first 0.6 s. When composing fails the test is marked as failed but runs on
    // with an empty composition.
    Composition compose(const std::string& movie, const std::string& recording, float offset) {
        std::optional<Composition> composition = doo::createCompositionWithSourceVideoFile(movie, recording, offset);
        EXPECT_TRUE(composition);
        return composition.value_or(Composition{});
    }

    brindle::testing::CapturedLog journal;
    // Declared after journal and so destroyed before it: the log is still being captured while the
    // runner goes away.
    WorkRunner runner;  // what a job would hand its exports
};

TEST_F(Export, PcmRecordingLandsOnTheExactSample) {
    const std::string movie = samplePath("h264_aac.mp4");
    const std::string recording = recorderPath();
    ASSERT_FALSE(movie.empty());
    ASSERT_FALSE(recording.empty());
    // Read through the demuxer, so that the WAV header is left out and byte 0 belongs to the first
    // sample.
    const std::vector<uint8_t> source = readStream(recording, AVMEDIA_TYPE_AUDIO).bytes();
    const StreamContents sourceVideo = readStream(movie, AVMEDIA_TYPE_VIDEO);
    const std::string folder = scratchFolder("exact_sample");
    constexpr int kFrameBytes = 4;  // 16-bit stereo

    // 25 frames are 0.6 s: the recording starts later than the movie, then earlier.
    for (const float offset : {-25.0f, 25.0f}) {
        SCOPED_TRACE(offset);
        const Composition composition = compose(movie, recording, offset);
        ASSERT_TRUE(composition.audio);
        const std::string output = folder + "/offset" + std::to_string(static_cast<int>(offset)) + ".MOV";
        ASSERT_EQ(exportAndWait(composition, output), std::vector<bool>{true});
        EXPECT_TRUE(logged("estimated length:"));
        EXPECT_FALSE(logged("Retry export"));

        const StreamContents video = readStream(output, AVMEDIA_TYPE_VIDEO);
        const StreamContents audio = readStream(output, AVMEDIA_TYPE_AUDIO);
        EXPECT_EQ(video.streams, 2);
        EXPECT_EQ(video.videoStreams, 1);
        EXPECT_EQ(video.audioStreams, 1);
        // Equal packets mean that the pictures were copied; encoding them anew would change the
        // bytes.
        EXPECT_EQ(video.packets, sourceVideo.packets);
        EXPECT_EQ(audio.codec, "pcm_s16le");

        const CompositionTrack& placed = *composition.audio;
        // Placement in sample frames of the output: 0.6 s at 48 kHz are 28800. "silent" is the
        // stretch before the recording sets in, "end" the length of the whole track, "first" the
        // recording's first frame in use.
        const int64_t silent = rescaleTime(placed.insertTime, 1, 48000);
        const int64_t end = rescaleTime(addTimes(placed.insertTime, placed.sourceRange.duration), 1, 48000);
        const int64_t first = rescaleTime(placed.sourceRange.start, 1, 48000);
        EXPECT_EQ(silent, offset < 0 ? 28800 : 0);
        EXPECT_EQ(first, offset < 0 ? 0 : 28800);
        const std::vector<uint8_t> sound = audio.bytes();
        // Fatal, because the comparisons below step through sound by these counts and would run
        // past its end if it were shorter.
        ASSERT_EQ(static_cast<int64_t>(sound.size()), end * kFrameBytes);
        // The source frames that must follow the silence: as many as the track has after it, from
        // "first" on. For an offset of 25 that begins at byte 28800 * 4 = 115200, and there is no
        // silence.
        const std::vector<uint8_t> expected(source.begin() + first * kFrameBytes,
                                            source.begin() + (first + end - silent) * kFrameBytes);
        EXPECT_TRUE(std::all_of(sound.begin(), sound.begin() + silent * kFrameBytes, [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sound.begin() + silent * kFrameBytes));
        EXPECT_TRUE(indexBeforeMedia(output));
        EXPECT_TRUE(decodesWithoutErrors(output));
    }
    // The complete listing shows that no temporary file stayed behind beside the two movies.
    EXPECT_EQ(folderContents(folder), (std::vector<std::string>{"offset-25.MOV", "offset25.MOV"}));
    fs::remove_all(folder);
}

struct MovieCase {
    const char* movie;
    bool sameVideoBytes;  // false where the container's framing must change
};

TEST_F(Export, EveryCameraContainerGivesAPlayableMovie) {
    const std::vector<MovieCase> cases = {
        {"h264_aac.mp4", true}, {"prores_pcm24.mov", true}, {"h264_flac.mkv", true}, {"h264_ac3.mts", false},
    };
    const std::string recording = recorderPath();
    const std::string folder = scratchFolder("containers");
    for (const MovieCase& c : cases) {
        SCOPED_TRACE(c.movie);
        const std::string movie = samplePath(c.movie);
        ASSERT_FALSE(movie.empty());
        const std::string output = folder + "/" + c.movie + ".MOV";
        const Composition composition = compose(movie, recording, -10);
        ASSERT_EQ(exportAndWait(composition, output), std::vector<bool>{true});
        const StreamContents video = readStream(output, AVMEDIA_TYPE_VIDEO);
        const StreamContents source = readStream(movie, AVMEDIA_TYPE_VIDEO);
        // The recording, placed 0.24 s in, sounds to the movie's end.
        const StreamContents audio = readStream(output, AVMEDIA_TYPE_AUDIO);
        // Bytes over bytes per frame gives sample frames, which must fill the movie's whole
        // duration: the silence in front counts as sound written, and the recording is long enough
        // to reach the end.
        EXPECT_EQ(static_cast<int64_t>(audio.bytes().size()) / audio.frameBytes,
                  rescaleTime(composition.duration(), 1, 48000));
        EXPECT_EQ(video.videoStreams, 1);
        EXPECT_EQ(video.audioStreams, 1);
        EXPECT_EQ(video.codec, source.codec);
        EXPECT_EQ(video.packets.size(), source.packets.size());
        // A transport stream separates H.264 units by start codes where a QuickTime movie puts
        // their lengths, so the packets differ in bytes although the pictures are the same. Codec
        // and number of packets are compared in either case.
        if (c.sameVideoBytes) {
            EXPECT_EQ(video.packets, source.packets);
        }
        EXPECT_TRUE(indexBeforeMedia(output));
        EXPECT_TRUE(decodesWithoutErrors(output));
    }
    fs::remove_all(folder);
}

struct RecordingCase {
    std::string recording;
    const char* codec;  // of the new movie's sound
    const char* raw;    // PCM: ffmpeg's raw format of the same samples, else null
};

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // These iterators take the bytes as they are, without skipping white space. A file that cannot
    // be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(Export, EveryRecorderFormatIsWrittenAsPcmWithoutLoss) {
    const std::string vorbis = fixture("tone.ogg", join({lavfi("sine=f=440:r=48000:d=2"), {"-c:a", "libvorbis"}}));
    const std::string opus = fixture("tone.opus", join({lavfi("sine=f=440:r=48000:d=2"), {"-c:a", "libopus"}}));
    const std::string u8 =
        fixture("u8_22k_mono.wav", join({lavfi("sine=f=440:r=22050:d=2"), {"-c:a", "pcm_u8"}}));
    const std::string movie = samplePath("h264_aac.mp4");
    // PCM recordings are expected to keep their own sample format and byte order, and FLAC to
    // become 24-bit integers. The lossy formats are expected as 32-bit floats, so that their
    // decoded values need not be rounded to integers.
    const std::vector<RecordingCase> cases = {
        {u8, "pcm_u8", "u8"},
        {samplePath("s24_96k_6ch.wav"), "pcm_s24le", "s24le"}, {samplePath("f32_48k_stereo.wav"), "pcm_f32le", "f32le"},
        {samplePath("rf64_48k.wav"), "pcm_s24le", "s24le"},    {samplePath("s16be_48k.aiff"), "pcm_s16be", "s16be"},
        {samplePath("s16_44k_mono.wav"), "pcm_s16le", "s16le"}, {samplePath("flac_48k.flac"), "pcm_s24le", "s24le"},
        {vorbis, "pcm_f32le", "f32le"},                         {opus, "pcm_f32le", nullptr},
        {samplePath("aac_48k.m4a"), "pcm_f32le", "f32le"},      {samplePath("mp3_44k.mp3"), "pcm_f32le", "f32le"},
    };
    const std::string folder = scratchFolder("recorders");
    int n = 0;
    for (const RecordingCase& c : cases) {
        SCOPED_TRACE(c.recording);
        ASSERT_FALSE(c.recording.empty());
        const std::string output = folder + "/out" + std::to_string(n++) + ".MOV";
        const Composition composition = compose(movie, c.recording, -10);
        ASSERT_TRUE(composition.audio);
        ASSERT_EQ(exportAndWait(composition, output), std::vector<bool>{true});
        const StreamContents audio = readStream(output, AVMEDIA_TYPE_AUDIO);
        EXPECT_EQ(audio.codec, c.codec);
        if (c.raw) {
            // Silence up to 0.24 s, then the recording's samples exactly as
            // ffmpeg decodes them, up to the movie's end or the recording's.
            const std::string raw = fixture(fs::path(c.recording).filename().string() + "." + c.raw,
                                            {"-i", c.recording, "-f", c.raw, "-c:a", std::string("pcm_") + c.raw});
            // The raw format has no header, so the file's first byte is the first sample's.
            const std::vector<uint8_t> samples = fileBytes(raw);
            const CompositionTrack& placed = *composition.audio;
            // Counted at the rate of the new movie's sound, which differs from case to case: 0.24
            // s are 10584 frames at 44100 Hz but 5292 at 22050 Hz.
            const int64_t silent = rescaleTime(placed.insertTime, 1, audio.rate);
            const int64_t end = rescaleTime(addTimes(placed.insertTime, placed.sourceRange.duration), 1, audio.rate);
            const std::vector<uint8_t> sound = audio.bytes();
            ASSERT_GT(audio.frameBytes, 0);
            ASSERT_EQ(static_cast<int64_t>(sound.size()), end * audio.frameBytes);
            const size_t lead = static_cast<size_t>(silent * audio.frameBytes);
            // Unsigned 8-bit samples rest at the middle of their range, 0x80. In the signed and
            // the floating-point formats silence is all zero bytes.
            const uint8_t silence = audio.codec == "pcm_u8" ? 0x80 : 0;
            EXPECT_TRUE(std::all_of(sound.begin(), sound.begin() + lead, [=](uint8_t b) { return b == silence; }));
            // The movie may end before the recording does, so samples may be the longer of the
            // two. It must not be the shorter, as the comparison below reads from it for every
            // byte left in sound.
            ASSERT_LE(sound.size() - lead, samples.size());
            EXPECT_TRUE(std::equal(sound.begin() + lead, sound.end(), samples.begin()));
        }
        EXPECT_TRUE(indexBeforeMedia(output));
        EXPECT_TRUE(decodesWithoutErrors(output));
    }
    // The journal gathers lines over the whole loop, so it is enough that one of the formats
    // brought up this message.
    EXPECT_TRUE(logged("which a QuickTime movie cannot carry"));
    fs::remove_all(folder);
}

// The check before publishing sees the finished movie under a temporary name
// beside the final one; turned down, the movie is not published and nothing
// of it is left.
TEST_F(Export, AMovieTheCheckTurnsDownIsNotPublishedAndLeavesNothing) {
    const std::string folder = scratchFolder("withheld");
    const Composition composition = compose(samplePath("h264_aac.mp4"), recorderPath(), -5);
    std::string checked;
    // An empty answer lets the movie through; other text is the reason for withholding it. The
    // check refers to variables of the test and to this call's arguments, so the runner has to
    // finish before the lambda returns.
    const auto exportChecked = [&](const std::string& output, const std::string& answer) {
        auto calls = std::make_shared<std::vector<bool>>();
        renderComp2(composition, output, [calls](bool ok) { calls->push_back(ok); }, runner,
                    [&](const std::string& written) {
                        // Keeps the name the check was given, to be compared with the final name
                        // after the export.
                        checked = written;
                        // The file is complete when it is checked.
                        EXPECT_FALSE(readStream(written, AVMEDIA_TYPE_AUDIO).packets.empty());
                        return answer;
                    });
        runner.wait();
        return *calls;
    };

    const std::string withheld = folder + "/take_AUDIO_REPLACED_.MOV";
    // One completion per export, a failed one too.
    EXPECT_EQ(exportChecked(withheld, "the recording does not line up with the camera's sound after 3 s"),
              (std::vector<bool>{false}));
    EXPECT_EQ(platform::folderOf(checked), folder);
    EXPECT_NE(checked, withheld);
    EXPECT_TRUE(logged("Export failed: \"" + withheld +
                       "\" not published: the recording does not line up with the camera's sound after 3 s"));
    EXPECT_TRUE(logged("Retry export"));
    EXPECT_TRUE(fs::is_empty(folder));

    // The same name works now: the export turned down left no file there, and one already in place
    // would make this export fail.
    EXPECT_EQ(exportChecked(withheld, ""), std::vector<bool>{true});
    EXPECT_EQ(folderContents(folder), std::vector<std::string>{"take_AUDIO_REPLACED_.MOV"});
    fs::remove_all(folder);
}

TEST_F(Export, RotationOfThePicturesIsKept) {
    const std::string rotated =
        fixture("rotated.mp4", {"-i", samplePath("h264_aac.mp4"), "-c", "copy", "-metadata:s:v:0", "rotate=90"});
    ASSERT_FALSE(rotated.empty());
    const double rotation = readStream(rotated, AVMEDIA_TYPE_VIDEO).rotation;
    // The source must really be rotated, or the comparison below would hold for 0 and 0 and prove
    // nothing.
    ASSERT_NE(rotation, 0);
    const std::string folder = scratchFolder("rotation");
    const std::string output = folder + "/rotated.MOV";
    ASSERT_EQ(exportAndWait(compose(rotated, recorderPath(), 5), output), std::vector<bool>{true});
    EXPECT_EQ(readStream(output, AVMEDIA_TYPE_VIDEO).rotation, rotation);
    fs::remove_all(folder);
}

// A file's metadata as the demuxer reads it: the container's, its picture
// track's, and its timecode track's, if it has one.
struct FileMetadata {
    std::map<std::string, std::string> format, video, timecode;
    // Kept apart from the timecode map, which is also empty for a track that is there but carries
    // no entries.
    bool hasTimecodeTrack = false;
};

std::map<std::string, std::string> entries(const AVDictionary* dictionary) {
    std::map<std::string, std::string> all;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches any entry, and handing back the previous one
    // continues the search after it. A null dictionary gives an empty map.
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX))) all[entry->key] = entry->value;
    return all;
}

FileMetadata readMetadata(const std::string& path) {
    FileMetadata metadata;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, ("file:" + path).c_str(), nullptr, nullptr) < 0) return metadata;
    metadata.format = entries(input->metadata);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        // Takes the first picture track that has any metadata; one without entries leaves the map
        // empty, and the next is tried.
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && metadata.video.empty())
            metadata.video = entries(stream->metadata);
        // The timecode track is known by its tag, since FFmpeg has no media type of its own for it
        // and reads it as a data stream.
        if (stream->codecpar->codec_tag == MKTAG('t', 'm', 'c', 'd')) {
            metadata.hasTimecodeTrack = true;
            metadata.timecode = entries(stream->metadata);
        }
    }
    avformat_close_input(&input);
    return metadata;
}

// A camera-like movie at 29.97 frames a second with a drop-frame timecode.
std::vector<std::string> cameraRecipe(const std::vector<std::string>& extra) {
    // The rate 30000/1001 is the exact form of 29.97. The extra arguments come after the inputs
    // and codecs, so they apply to the movie that is written.
    return join({lavfi("testsrc2=size=160x120:rate=30000/1001:duration=2"),
                 lavfi("aevalsrc=0.5*sin(2*PI*440*t):s=48000:d=2"),
                 {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"}, extra});
}

TEST_F(Export, TimecodeAndTheCamerasMetadataAreKept) {
    const std::vector<std::string> described = {
        "-metadata", "make=Acme",   "-metadata", "model=CamOne", "-metadata", "location=+48.8577+002.2950/",
        "-metadata", "title=Scene 4", "-metadata", "creation_time=2024-05-06T07:08:09Z"};
    // The semicolon before the last pair asks for drop-frame counting, which skips two frame
    // numbers at the start of a minute, except in every tenth, to keep pace with the clock at
    // 29.97 frames a second.
    const std::vector<std::string> timecode = {"-timecode", "01:00:00;00", "-metadata:s:v:0", "reel_name=A001"};
    const struct {
        const char* name;
        std::string movie;
        const char* timecode;  // expected on the new movie's picture track; null: none
        std::map<std::string, std::string> format;  // expected on the new movie's container
    } cases[] = {
        {"MOV with timecode track and metadata", fixture("camera_tc.mov", cameraRecipe(join({described, timecode}))),
         "01:00:00;00",
         {{"make", "Acme"}, {"model", "CamOne"}, {"location", "+48.8577+002.2950/"}, {"title", "Scene 4"},
          {"creation_time", "2024-05-06T07:08:09.000000Z"}}},
        {"MP4 with timecode and metadata",
         fixture("camera_tc.mp4", cameraRecipe(join({described, timecode, {"-movflags", "+use_metadata_tags"}}))),
         "01:00:00;00",
         {{"make", "Acme"}, {"model", "CamOne"}, {"location", "+48.8577+002.2950/"}, {"title", "Scene 4"},
          {"creation_time", "2024-05-06T07:08:09.000000Z"}}},
        {"phone MOV with keyed metadata",
         fixture("phone_keys.mov",
                 cameraRecipe({"-movflags", "+use_metadata_tags", "-metadata", "com.apple.quicktime.make=Apple",
                               "-metadata", "com.apple.quicktime.model=Phone 12", "-metadata",
                               "com.apple.quicktime.location.ISO6709=+40.6892-074.0445+010.000/", "-metadata",
                               "creation_time=2023-01-02T03:04:05Z"})),
         nullptr,
         {{"make", "Apple"}, {"model", "Phone 12"}, {"location", "+40.6892-074.0445+010.000/"},
          {"creation_time", "2023-01-02T03:04:05.000000Z"}}},
        {"MP4 without timecode", samplePath("h264_aac.mp4"), nullptr,
         {{"creation_time", "2021-03-04T05:06:07.000000Z"}}},
    };
    const std::string folder = scratchFolder("metadata");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.movie.empty());
        const std::string output = folder + "/out" + std::to_string(n++) + ".MOV";
        ASSERT_EQ(exportAndWait(compose(c.movie, recorderPath(), 5), output), std::vector<bool>{true});
        // Not const, because the lookups below use operator[], which adds an empty value for a
        // missing key. A lost entry thus reads as "" and fails its comparison, while a key that
        // both files lack compares equal.
        FileMetadata source = readMetadata(c.movie);
        FileMetadata kept = readMetadata(output);
        for (const auto& [key, value] : c.format) EXPECT_EQ(kept.format[key], value) << key;
        // Where the source names no encoder this demands that the new movie name none either,
        // though FFmpeg's muxer likes to enter itself.
        EXPECT_EQ(kept.format["encoder"], source.format["encoder"]);
        EXPECT_EQ(kept.video["creation_time"], source.video["creation_time"]);
        EXPECT_EQ(kept.hasTimecodeTrack, c.timecode != nullptr);
        if (c.timecode) {
            // The demuxer gives the picture track the timecode only when the
            // track refers to the timecode track.
            EXPECT_EQ(kept.video["timecode"], c.timecode);
            EXPECT_EQ(kept.timecode["timecode"], c.timecode);
            EXPECT_EQ(kept.timecode["reel_name"], source.timecode["reel_name"]);
        } else {
            // The count tells an absent entry from an empty one, which operator[] would not.
            EXPECT_EQ(kept.video.count("timecode"), 0u);
        }
        EXPECT_TRUE(decodesWithoutErrors(output));
    }
    fs::remove_all(folder);
}

// Each sound track of a file: its name, whether it plays by default, its packets.
struct SoundTrack {
    std::string name;
    bool playedByDefault = false;
    std::vector<std::vector<uint8_t>> packets;
};

std::vector<SoundTrack> soundTracks(const std::string& path) {
    std::vector<SoundTrack> tracks;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, ("file:" + path).c_str(), nullptr, nullptr) < 0) return tracks;
    // Leads from a stream's index in the file to its place in tracks. The two differ as soon as a
    // picture stream comes first: the sound at stream 1 is then track 0.
    std::map<int, size_t> trackOf;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        const AVDictionaryEntry* name = av_dict_get(stream->metadata, "handler_name", nullptr, 0);
        trackOf[static_cast<int>(i)] = tracks.size();
        // A track without a handler name gets an empty one. The order of tracks is that of the
        // streams in the file, on which the tests rely when they take track 0 for the recorder.
        tracks.push_back({name ? name->value : "", (stream->disposition & AV_DISPOSITION_DEFAULT) != 0, {}});
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input, packet) >= 0) {
        // Packets of picture and other streams have no entry here and are passed over.
        const auto found = trackOf.find(packet->stream_index);
        if (found != trackOf.end())
            tracks[found->second].packets.emplace_back(packet->data, packet->data + packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return tracks;
}

TEST_F(Export, TheCamerasSoundIsKeptUnchangedAsASecondTrackOnRequest) {
    const std::string folder = scratchFolder("camera_sound");
    for (const char* name : {"h264_aac.mp4", "h264_pcm.mov"}) {
        SCOPED_TRACE(name);
        const std::string movie = samplePath(name);
        Composition composition = compose(movie, recorderPath(), 5);
        composition.keepCameraSound = true;
        const std::string output = folder + "/" + name + ".MOV";
        ASSERT_EQ(exportAndWait(composition, output), std::vector<bool>{true});
        const std::vector<SoundTrack> tracks = soundTracks(output);
        // Fatal, as both tracks are looked at by index from here on.
        ASSERT_EQ(tracks.size(), 2u);
        EXPECT_EQ(tracks[0].name, "Recorder sound");
        // Just one of the two may play by default; with the camera's marked too, a player could
        // choose it instead of the recording.
        EXPECT_TRUE(tracks[0].playedByDefault);
        EXPECT_EQ(tracks[1].name, "Camera sound");
        EXPECT_FALSE(tracks[1].playedByDefault);
        // The camera's sound has to arrive packet by packet as it was, compressed or not. The
        // recorder's track comes in addition and must not alter it.
        EXPECT_EQ(tracks[1].packets, soundTracks(movie).at(0).packets);
        EXPECT_EQ(readStream(output, AVMEDIA_TYPE_VIDEO).packets, readStream(movie, AVMEDIA_TYPE_VIDEO).packets);
        EXPECT_TRUE(indexBeforeMedia(output));
        EXPECT_TRUE(decodesWithoutErrors(output));
    }
    fs::remove_all(folder);
}

TEST_F(Export, AnExistingFileIsLeftAloneAndTheExportFails) {
    const std::string folder = scratchFolder("existing");
    const std::string output = folder + "/take_AUDIO_REPLACED_.MOV";
    std::ofstream(output) << "the user's own file";
    const std::vector<bool> calls = exportAndWait(compose(samplePath("h264_aac.mp4"), recorderPath(), 5), output);
    // The refusal comes through the completion like any other failure. The file's text and the
    // folder's listing below show that it was neither replaced nor joined by a temporary file.
    EXPECT_EQ(calls, (std::vector<bool>{false}));
    std::ifstream in(output);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "the user's own file");
    EXPECT_TRUE(logged("Export failed: "));
    EXPECT_TRUE(logged(output));
    EXPECT_TRUE(logged("Retry export"));
    EXPECT_EQ(folderContents(folder), std::vector<std::string>{"take_AUDIO_REPLACED_.MOV"});
    fs::remove_all(folder);
}

TEST_F(Export, AFolderThatCannotBeWrittenFailsCleanly) {
    const std::string folder = scratchFolder("unwritable");
    const std::string locked = folder + "/locked";
    fs::create_directory(locked);
    ::chmod(locked.c_str(), 0555);
    // The first path lies in a folder that does not exist, the second in /proc, where not even the
    // superuser can create files.
    std::vector<std::string> outputs = {folder + "/missing/out.MOV", "/proc/self/out.MOV"};
    // Permissions do not stop the superuser.
    if (::geteuid() != 0) outputs.push_back(locked + "/out.MOV");
    const Composition composition = compose(samplePath("h264_aac.mp4"), recorderPath(), 5);
    for (const std::string& output : outputs) {
        SCOPED_TRACE(output);
        std::string cause;
        EXPECT_EQ(exportAndWait(composition, output, &cause), (std::vector<bool>{false}));
        EXPECT_FALSE(fs::exists(output));
        // The caller hears the cause the journal gets, to show it beside the file.
        EXPECT_FALSE(cause.empty());
        // The note holds the bare cause; the journal puts the path in front of it. Building the
        // expected line from the note checks that both tell the same.
        EXPECT_TRUE(logged("Export failed: cannot write \"" + output + "\": " + cause)) << cause;
    }
    EXPECT_TRUE(fs::is_empty(locked));
    EXPECT_EQ(folderContents(folder), std::vector<std::string>{"locked"});
    ::chmod(locked.c_str(), 0755);
    fs::remove_all(folder);
}

TEST_F(Export, ADiskThatFillsUpFailsTheExportAndLeavesNothing) {
    // The file size limit stands in for a full disk: writing past it fails
    // as writing to a full disk does. In a process of its own, as the limit
    // holds for the whole process.
    const std::string folder = scratchFolder("full_disk");
    const std::string output = folder + "/out.MOV";
    const Composition composition = compose(samplePath("h264_aac.mp4"), recorderPath(), 5);
    // The child has only the thread that called fork. The runner must not have been used before
    // this point, since worker threads it had started would not exist in the child.
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Writing beyond 256 KiB then fails with EFBIG. The signal sent along with it, ignored
        // above, would otherwise end the child before the export could report.
        const rlimit limit{256 * 1024, 256 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(exportAndWait(composition, output) == std::vector<bool>{false} ? 0 : 1);
    }
    int status = -1;
    // The child hands its verdict over as its exit code: 0 when its export reported exactly once,
    // and failure. A child ended by a signal has no exit code, which is why WIFEXITED is asked
    // first.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the export failed, through its completion";
    // Parent and child share the file system, so the parent sees here whatever the child's export
    // left behind.
    EXPECT_TRUE(folderContents(folder).empty());
    fs::remove_all(folder);
}

TEST_F(Export, TheNewMovieGetsTheUsualPermissions) {
    // Written under a private temporary name first, the movie must still end
    // up as any new file would: readable by whom the user's mask allows.
    const std::string folder = scratchFolder("permissions");
    const Composition composition = compose(samplePath("h264_aac.mp4"), recorderPath(), 5);
    for (const mode_t mask : {mode_t{022}, mode_t{002}, mode_t{027}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        // The mask goes into the name in decimal, 022 as 18, which keeps the four outputs apart;
        // an existing file would make an export fail.
        const std::string output = folder + "/out-" + std::to_string(mask) + ".MOV";
        // The mask belongs to the whole process, so the runner's threads see it too. It is set
        // back right after the export, before an assertion can leave the test with it still in
        // force.
        const mode_t previous = ::umask(mask);
        const std::vector<bool> calls = exportAndWait(composition, output);
        ::umask(previous);
        ASSERT_EQ(calls, std::vector<bool>{true});
        struct stat written {};
        ASSERT_EQ(::stat(output.c_str(), &written), 0);
        // 07777 cuts off the bits for the file's type. A new file starts from 0666 less the mask:
        // 027 gives 0640, and 077 gives 0600.
        EXPECT_EQ(written.st_mode & 07777, 0666 & ~mask);
        EXPECT_EQ(written.st_uid, ::geteuid());
    }
    fs::remove_all(folder);
}

TEST_F(Export, ASourceDamagedAfterComposingFailsCleanly) {
    const std::string folder = scratchFolder("damaged");
    const std::string movie = folder + "/take.mp4";
    fs::copy_file(samplePath("h264_aac.mp4"), movie);
    const Composition composition = compose(movie, recorderPath(), 5);
    // The composition was made while the file was whole, so the damage comes to light only when
    // the export reads the movie again.
    fs::resize_file(movie, fs::file_size(movie) / 2);
    std::string cause;
    EXPECT_EQ(exportAndWait(composition, folder + "/take_AUDIO_REPLACED_.MOV", &cause),
              (std::vector<bool>{false}));
    EXPECT_FALSE(cause.empty());
    EXPECT_TRUE(logged("Export failed: "));
    EXPECT_EQ(folderContents(folder), std::vector<std::string>{"take.mp4"});
    fs::remove_all(folder);
}

// A movie whose picture track is there but none of its pictures can be read
// (every sample size in its index zeroed): the sound alone would make a
// "movie" without picture, which the check before publishing turns down.
TEST_F(Export, AMovieWhosePicturesCannotBeReadIsNotWritten) {
    const std::string folder = scratchFolder("no-pictures");
    const std::string movie = folder + "/take.mp4";
    fs::copy_file(samplePath("h264_aac.mp4"), movie);
    {
        std::fstream file(movie, std::ios::in | std::ios::out | std::ios::binary);
        // The additional parentheses keep this line from being read as the declaration of a
        // function.
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The picture's track comes first; its sample size table: a common
        // size (0: one size a sample follows), the count, the sizes.
        const size_t table = bytes.find("stsz", bytes.find("trak"));
        ASSERT_NE(table, std::string::npos);
        // Counted from the box's type, version and flags are at 4, the common size at 8, the count
        // at 12 and the sizes from 16 on. A common size other than 0 would mean that no sizes
        // follow, and the zeros would hit whatever comes next.
        ASSERT_EQ(bytes.substr(table + 8, 4), std::string(4, '\0'));
        // The step through uint8_t matters where char is signed: 0x90 would otherwise widen to
        // 0xFFFFFF90 and spoil the count.
        const auto u8 = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])); };
        const uint32_t count = u8(table + 12) << 24 | u8(table + 13) << 16 | u8(table + 14) << 8 | u8(table + 15);
        file.clear();
        // Besides finding the place, the seek is what a file stream needs between reading and
        // writing.
        file.seekp(static_cast<std::streamoff>(table + 16));
        file << std::string(size_t{count} * 4, '\0');
        ASSERT_TRUE(file.flush());
    }
    std::string cause;
    EXPECT_EQ(exportAndWait(compose(movie, recorderPath(), 5), folder + "/take_AUDIO_REPLACED_.MOV", &cause),
              (std::vector<bool>{false}));
    // Either reason is accepted: the movie may be turned down for its number of picture tracks or
    // for a track without pictures.
    EXPECT_TRUE(logged("video tracks, not one") || logged("has no pictures")) << cause;
    EXPECT_EQ(folderContents(folder), std::vector<std::string>{"take.mp4"});
    fs::remove_all(folder);
}

TEST_F(Export, AwkwardNamesAreFilesNotOptionsOrProtocols) {
    const std::string folder = scratchFolder("names") + "/a 'quoted' \"folder\"\nwith lines";
    fs::create_directories(folder);
    // The leading dash is how an option begins, and the part up to the colon looks like a
    // protocol; the quotes would upset anything that put the path into a command line or a list
    // file unescaped.
    const std::string movie = folder + "/-take:1 'one'.mp4";
    const std::string recording = folder + "/-file:recorder.wav";
    fs::copy_file(samplePath("h264_aac.mp4"), movie);
    fs::copy_file(recorderPath(), recording);
    const std::string output = folder + "/-take:1 'one'_AUDIO_REPLACED_.MOV";
    EXPECT_EQ(exportAndWait(compose(movie, recording, -5), output), std::vector<bool>{true});
    EXPECT_EQ(readStream(output, AVMEDIA_TYPE_AUDIO).codec, "pcm_s16le");
    // The movie, the recording and the new movie: nothing was written under a mangled name.
    EXPECT_EQ(folderContents(folder).size(), 3u);
    fs::remove_all(folder);
}

TEST_F(Export, SeveralExportsRunAtOnce) {
    const std::string folder = scratchFolder("several");
    const Composition composition = compose(samplePath("h264_aac.mp4"), recorderPath(), -3);
    // Completions may run on several threads at once, hence the atomics. The callbacks refer to
    // these locals, so the runner must be waited for before the test ends.
    std::atomic<int> succeeded = 0, completions = 0;
    // Six exports are more than may run at the same time, so some have to wait for their turn and
    // must still report.
    for (int i = 0; i < 6; ++i)
        renderComp2(composition, folder + "/out" + std::to_string(i) + ".MOV", [&](bool ok) {
            succeeded += ok;
            ++completions;
        }, runner);
    runner.wait();
    EXPECT_EQ(succeeded.load(), 6);
    EXPECT_EQ(completions.load(), 6);
    // Never more than the measured four at once.
    EXPECT_LE(runner.mostExportsAtOnce(), kConcurrentExports);
    EXPECT_EQ(folderContents(folder).size(), 6u);
    fs::remove_all(folder);
}

TEST_F(Export, NothingPlacedGivesAMovieWithoutSound) {
    Composition composition = compose(samplePath("h264_aac.mp4"), recorderPath(), 5);
    // An empty audio placement is a valid composition: the export has to succeed and write the
    // pictures alone, without a silent sound track in their company.
    composition.audio.reset();
    const std::string folder = scratchFolder("silent");
    const std::string output = folder + "/silent.MOV";
    ASSERT_EQ(exportAndWait(composition, output), std::vector<bool>{true});
    const StreamContents video = readStream(output, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(video.videoStreams, 1);
    EXPECT_EQ(video.audioStreams, 0);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace brindle::media
