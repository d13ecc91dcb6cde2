/*
 * Extracts the sound of small generated movies and recordings into WAV files and checks header,
 * length, onset and level of what comes out. Some tests call extractAudioToWav, which returns its
 * result directly; others go through extractAudioWithResult, which works on a WorkRunner and
 * reports to a Completion's callback. The fixture points the cache folder at the test's own
 * folder, so temporaryWavPath lands there as well. A test that uses the runner must wait for it
 * before it looks at the completion, the log or the WAV.
 */
#include "audio_extraction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "captured_log.h"
#include "media_asset.h"
#include "media_fixtures.h"
#include "media_path_name.h"
#include "sample_media.h"

namespace fs = std::filesystem;
using namespace brindle::media;
using namespace brindle::media::testing;

namespace {

// Dividing by the magnitude of the lowest 16-bit sample brings samples to the scale of -1 to 1 in
// which the tones' amplitudes are given.
constexpr double kFullScale = 32768.0;

// The private temporary folder and the log lines of each test.
class AudioExtraction : public ::testing::Test {
protected:
    void SetUp() override {
        root = scratchFolder("extraction");
        ::setenv("XDG_CACHE_HOME", root.c_str(), 1);
    }
    void TearDown() override {
        // Extractions write under root, so they must have ended before the folder is removed. This
        // also holds when a fatal assertion leaves a test before its own wait.
        runner.wait();
        ::unsetenv("XDG_CACHE_HOME");
        fs::remove_all(root);
    }
    std::vector<std::string> logged() { return journal.lines(); }
    // Files in the folder of path other than path itself: leftovers.
    static std::vector<std::string> othersBeside(const std::string& path) {
        std::vector<std::string> others;
        // Whole paths are compared, so path must be spelled as the iterator spells its entries:
        // the same parent folder, then the name. The folder must exist, or the iterator throws.
        for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
            if (entry.path() != path) others.push_back(entry.path().filename().string());
        return others;
    }

    std::string root;
    brindle::testing::CapturedLog journal;
    WorkRunner runner;  // what a job would hand the extractions
};

// The callback holds this object's address, so a Completion must stay where it is until the
// extraction has reported. Tests read the fields without the lock, which is sound only after
// runner.wait().
struct Completion {
    std::mutex mutex;
    int calls = 0;
    bool value = false;
    // A default id stands for no thread and so differs from the test's own; comparing the two
    // means something only once calls is known to be 1.
    std::thread::id thread;

    std::function<void(const ExtractionResult&)> callback() {
        return [this](const ExtractionResult& result) {
            std::lock_guard lock(mutex);
            ++calls;
            value = result.ok();
            thread = std::this_thread::get_id();
        };
    }
};

// Root mean square of the samples from "from" up to but not including "to", as a fraction of full
// scale. The range must not be empty and must lie within samples; the caller checks the size
// first.
double rms(const std::vector<int16_t>& samples, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from)) / kFullScale;
}

// The header this system's WAV files must start with, checked field by field.
void expectCanonicalHeader(const WavFile& wav, const std::string& path) {
    ASSERT_TRUE(wav.read) << path;
    EXPECT_EQ(std::string(wav.header.begin(), wav.header.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.header.begin() + 8, wav.header.begin() + 16), "WAVEfmt ");
    // The fmt chunk's length: 16 is the form without an extension, which puts "data" at byte 36
    // and the first sample at byte 44.
    EXPECT_EQ(wav.u32(16), 16u);
    EXPECT_EQ(wav.u16(20), 1u) << "integer PCM";
    EXPECT_EQ(wav.u16(22), 1u) << "mono";
    EXPECT_EQ(wav.u32(24), 8000u);
    // 8000 samples of one channel at 2 bytes are 16000 bytes a second; the next field is the 2
    // bytes of one frame.
    EXPECT_EQ(wav.u32(28), 16000u);
    EXPECT_EQ(wav.u16(32), 2u);
    EXPECT_EQ(wav.u16(34), 16u);
    EXPECT_EQ(std::string(wav.header.begin() + 36, wav.header.begin() + 40), "data");
    // Both lengths follow from the file's size: one second of sound makes 16044 bytes, of which
    // the data field counts 16000 and the RIFF field 16036.
    const uint64_t bytes = fs::file_size(path);
    EXPECT_EQ(wav.u32(40), bytes - 44) << "the samples run to the end of the file";
    EXPECT_EQ(wav.u32(4), bytes - 8);
}

}  // namespace

TEST_F(AudioExtraction, EverySampleBecomesMono8kHzWithTheChannelsAveragedAndTracksSummed) {
    for (const SampleMedia& entry : sampleMedia()) {
        if (entry.audioTracks == 0) continue;
        SCOPED_TRACE(entry.name);
        const std::string wavPath = root + "/" + entry.name + ".WAV";
        const ExtractionResult result = extractAudioToWav(samplePath(entry.name), wavPath);
        ASSERT_TRUE(result.ok()) << result.error;
        const WavFile wav = readWav(wavPath);
        expectCanonicalHeader(wav, wavPath);
        EXPECT_EQ(result.samples, static_cast<int64_t>(wav.samples.size()));
        // Lossy codecs may pad or trim a frame; PCM keeps its length to the sample.
        const auto audio = MediaAsset::open(samplePath(entry.name)).tracksWithMediaType(MediaType::audio);
        const bool pcm = audio.at(0).codecName.rfind("pcm_", 0) == 0;
        // 400 samples are 50 ms at 8 kHz, room for a codec's padding: an AAC frame of 1024 samples
        // at 48 kHz comes to about 171 of them.
        EXPECT_NEAR(double(wav.samples.size()), kSampleSeconds * 8000, pcm ? 1 : 400);

        // The tone sits at half scale on the first channel alone; the second
        // track of the two-track movie is a mono tone in phase with it.
        double amplitude = 0.5 / entry.channels;
        if (entry.audioTracks == 2) amplitude += 0.5;
        // The level is taken from 2000 to 12000, away from both ends, where padding and filters
        // would disturb it. One track of two channels gives an amplitude of 0.25, so an RMS of
        // about 0.177, give or take 0.015.
        ASSERT_GT(wav.samples.size(), 12000u);
        // Averaging gives 0.5 / channels; a loudness-keeping downmix would give more.
        EXPECT_NEAR(rms(wav.samples, 2000, 12000), amplitude / std::sqrt(2.0), 0.06 * amplitude);
    }
}

TEST_F(AudioExtraction, SoundKeepsItsPlaceInTime) {
    // A tone that begins at 0.5 s must begin at sample 4000, counted from
    // byte 44: once inside the sound itself, once as a second track that the
    // movie starts half a second late.
    const struct {
        std::string path;
        size_t samples;
    } cases[] = {
        {fixture("onset.wav", join({lavfi("aevalsrc=if(gte(t\\,0.5)\\,0.5*sin(2*PI*1000*t)\\,0):s=48000:d=1"),
                                    {"-c:a", "pcm_s16le"}})),
         8000},
        {fixture("late_track.mov", join({lavfi("anullsrc=r=48000:cl=mono:d=2"), {"-itsoffset", "0.5"},
                                         lavfi("sine=f=1000:sample_rate=48000:d=1"),
                                         {"-map", "0:a", "-map", "1:a", "-c:a", "pcm_s16le", "-t", "2"}})),
         16000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string wavPath = root + "/onset.WAV";
        // Both cases write to this path; without the removal a WAV left by the first could be
        // taken for the second's.
        fs::remove(wavPath);
        ASSERT_TRUE(extractAudioToWav(c.path, wavPath).ok());
        const WavFile wav = readWav(wavPath);
        // The threshold is about 0.03 of full scale. A 1 kHz tone has eight samples a period at 8
        // kHz, so at amplitude 0.5 its second sample is already near 11585.
        const auto loud = std::find_if(wav.samples.begin(), wav.samples.end(),
                                       [](int16_t s) { return std::abs(s) > 1000; });
        ASSERT_NE(loud, wav.samples.end());
        EXPECT_NEAR(double(loud - wav.samples.begin()), 4000, 4);
        EXPECT_EQ(wav.samples.size(), c.samples);
    }
}

TEST_F(AudioExtraction, SoundAlreadyInTheTargetFormatComesThroughUnchanged) {
    // The noise is mono at 8 kHz already, and even a shift by one sample would show in it. With
    // -bitexact ffmpeg leaves out its encoder tag, so the data chunk begins at byte 36, as
    // asserted below.
    const std::string path = fixture("noise_8k.wav", join({lavfi("anoisesrc=d=1:c=white:r=8000:a=0.7:seed=7"),
                                                           {"-c:a", "pcm_s16le", "-bitexact"}}));
    const WavFile source = readWav(path);
    ASSERT_EQ(std::string(source.header.begin() + 36, source.header.begin() + 40), "data");
    const std::string wavPath = root + "/noise.WAV";
    ASSERT_TRUE(extractAudioToWav(path, wavPath).ok());
    const WavFile wav = readWav(wavPath);
    ASSERT_EQ(wav.samples.size(), source.samples.size());
    EXPECT_TRUE(wav.samples == source.samples) << "no gain, offset or dither on the way";
}

TEST_F(AudioExtraction, TracksAreSummedWithClipping) {
    // Two in-phase tones at 0.8 of full scale sum to 1.6: the peaks must clip,
    // not wrap around to the opposite sign.
    const std::string path = fixture(
        "loud_tracks.mov", join({lavfi("aevalsrc=0.8*sin(2*PI*200*t):s=48000:d=1"),
                                 lavfi("aevalsrc=0.8*sin(2*PI*200*t):s=48000:d=1"),
                                 {"-map", "0:a", "-map", "1:a", "-c:a", "pcm_s16le"}}));
    const std::string wavPath = root + "/loud.WAV";
    ASSERT_TRUE(extractAudioToWav(path, wavPath).ok());
    const WavFile wav = readWav(wavPath);
    ASSERT_EQ(wav.samples.size(), 8000u);
    // A peak of 1.6 is 52429 in 16-bit steps: clipped it becomes 32767, wrapped it would be
    // -13107.
    EXPECT_EQ(*std::max_element(wav.samples.begin(), wav.samples.end()), 32767);
    EXPECT_EQ(*std::min_element(wav.samples.begin(), wav.samples.end()), -32768);
    // At 200 Hz the unclipped sum moves by at most about 8230 from one sample to the next, while a
    // wrap jumps by more than 57000; the limit lies between.
    for (size_t i = 1; i < wav.samples.size(); ++i)
        ASSERT_LT(std::abs(wav.samples[i] - wav.samples[i - 1]), 20000) << "wrapped at sample " << i;
}

TEST_F(AudioExtraction, ReplacesTheStaleWavAndReportsOnceOnAWorkerThread) {
    const std::string movie = samplePath("h264_aac.mp4");
    const std::string wavPath = temporaryWavPath(movie);
    ASSERT_EQ(wavPath, root + "/ZP9Q2WX6HD.brindletools/" + mediaPathName(movie) + ".WAV");
    std::ofstream(wavPath) << "left over from an earlier run, much longer than any header";

    Completion completion;
    auto session = extractAudioWithResult(runner, MediaAsset::open(movie), completion.callback());
    runner.wait();
    EXPECT_EQ(completion.calls, 1);
    EXPECT_TRUE(completion.value);
    EXPECT_NE(completion.thread, std::this_thread::get_id());
    ASSERT_TRUE(session->finished());
    EXPECT_TRUE(session->result().ok());

    const WavFile wav = readWav(wavPath);
    expectCanonicalHeader(wav, wavPath);
    EXPECT_NEAR(double(wav.samples.size()), 16000, 400);
    // Lines are compared whole and in order, so an additional line or a lost leading space fails
    // the test.
    EXPECT_EQ(logged(), (std::vector<std::string>{"isexportable=1", " export succeeded"}));
    EXPECT_TRUE(othersBeside(wavPath).empty());
}

TEST_F(AudioExtraction, AFileWithoutSoundFailsOnceAndLeavesNoWav) {
    const std::string notes = root + "/notes.mov";
    std::ofstream(notes) << "not a movie";
    const struct {
        std::string path;
        // The first log line. A silent movie opens and counts as exportable, yet fails for want of
        // sound; the other two are not exportable to begin with.
        const char* exportable;
    } cases[] = {{notes, "isexportable=0"},
                 {root + "/missing.mov", "isexportable=0"},
                 {samplePath("silent.mp4"), "isexportable=1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Exactly two lines are expected below, so those of the previous case have to go.
        journal.forget();
        const std::string wavPath = temporaryWavPath(c.path);
        std::ofstream(wavPath) << "stale";
        Completion completion;
        // The returned session is dropped at once and the completion still has to come: the
        // extraction may not depend on its caller keeping the session.
        extractAudioWithResult(runner, MediaAsset::open(c.path), completion.callback());
        runner.wait();
        EXPECT_EQ(completion.calls, 1);
        EXPECT_FALSE(completion.value);
        EXPECT_FALSE(fs::exists(wavPath)) << "neither the stale file nor a partial one remains";
        const auto log = logged();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0], c.exportable);
        EXPECT_EQ(log[1].rfind("Video export failed with error: ", 0), 0u) << log[1];
        EXPECT_EQ(log[1].back(), ')');
    }
}

// Bytes this thread has read through read(2) so far.
long long bytesReadByThisThread() {
    // thread-self is the calling thread, so other threads' reads stay out of the count. rchar
    // counts what read calls return, from disk or from the page cache alike, so a cached file
    // measures the same.
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

TEST_F(AudioExtraction, AMoviesSoundIsReadWithoutItsPictures) {
    // Three seconds of a noisy picture at a camera's bit rate, the sound from
    // half a second on, a second of each in turn as cameras write them: the
    // pictures hold almost all the bytes, and none of them is needed.
    const auto movie = [](const std::string& name, std::vector<std::string> sound) {
        // -itsoffset applies to the input after it, so only the tone moves: its 2.5 s run from 0.5
        // s to the picture's end at 3 s. -chunk_duration is in microseconds.
        return fixture(name, join({lavfi("testsrc2=size=640x360:rate=25:d=3,noise=alls=40:allf=t"),
                                   {"-itsoffset", "0.5"}, lavfi("sine=f=1000:sample_rate=48000:d=2.5"),
                                   {"-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "ultrafast",
                                    "-b:v", "30M", "-pix_fmt", "yuv420p", "-chunk_duration", "1000000"},
                                   sound}));
    };
    // AAC's priming delay moves its onset by a few samples.
    const struct {
        std::string path;
        double onsetTolerance;
    } cases[] = {{movie("camera_pcm.mov", {"-c:a", "pcm_s16le"}), 1},
                 {movie("camera_aac.mp4", {"-c:a", "aac", "-b:a", "128k"}), 8}};
    for (const auto& [path, onsetTolerance] : cases) {
        SCOPED_TRACE(path);
        ASSERT_FALSE(path.empty());
        const std::string wavPath = root + "/camera.WAV";
        fs::remove(wavPath);
        // The counter runs over the thread's whole life, so only the difference around the call
        // belongs to this extraction.
        const long long before = bytesReadByThisThread();
        ASSERT_TRUE(extractAudioToWav(path, wavPath).ok());
        const long long read = bytesReadByThisThread() - before;
        // The sound is 240 kB at most, the file 15 MB. Allowed beyond the
        // sound: the index, the sound once more for probing, and a read
        // buffer or two per opening of the file.
        EXPECT_LT(read, 900'000) << "of " << fs::file_size(path) << " bytes";
        const WavFile wav = readWav(wavPath);
        const auto loud = std::find_if(wav.samples.begin(), wav.samples.end(),
                                       [](int16_t s) { return std::abs(s) > 1000; });
        ASSERT_NE(loud, wav.samples.end());
        EXPECT_NEAR(double(loud - wav.samples.begin()), 4000, onsetTolerance) << "the sound starts after the picture";
    }
}

TEST_F(AudioExtraction, DamagedOrCutMoviesGiveWhatCanBeDecoded) {
    // A movie with its index in front, cut short or scribbled over in the
    // middle: the sound that is there still comes out, as a well-formed file.
    const std::string movie = fixture("indexed.mp4", join({lavfi("testsrc2=size=160x120:rate=25:duration=2"),
                                                            lavfi("sine=f=440:sample_rate=48000:d=2"),
                                                            {"-c:v", "libx264", "-preset", "ultrafast", "-c:a",
                                                             "aac", "-movflags", "+faststart"}}));
    const auto size = fs::file_size(movie);
    const std::string cut = root + "/cut.mp4", scribbled = root + "/scribbled.mp4";
    fs::copy_file(movie, cut);
    // +faststart put the index in front, so the cut takes away media only, and the index still
    // lists samples beyond the new end.
    fs::resize_file(cut, size * 6 / 10);
    fs::copy_file(movie, scribbled);
    {
        // Opening for reading and writing keeps the existing bytes, which opening for writing
        // alone would drop. The block's end closes the file before it is extracted.
        std::fstream file(scribbled, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(size / 2));
        for (int i = 0; i < 20000; ++i) file.put(static_cast<char>(i * 131));
    }
    for (const std::string& path : {cut, scribbled}) {
        const std::string wavPath = path + ".WAV";
        const ExtractionResult result = extractAudioToWav(path, wavPath);
        ASSERT_TRUE(result.ok()) << path << ": " << result.error;
        const WavFile wav = readWav(wavPath);
        expectCanonicalHeader(wav, wavPath);
        EXPECT_GT(wav.samples.size(), 4000u) << path;
        EXPECT_LE(wav.samples.size(), 16000u + 400) << path;
    }
}

TEST_F(AudioExtraction, CancelledOrUnwritableExtractionLeavesNothing) {
    const std::string movie = samplePath("h264_pcm.mov");
    const std::string wavPath = root + "/cancelled.WAV";
    std::atomic<bool> cancel{true};
    EXPECT_EQ(extractAudioToWav(movie, wavPath, &cancel).status, ExtractionResult::Status::cancelled);
    // No file has been put into root before this point, so an empty folder rules out a partial
    // file under any name.
    EXPECT_TRUE(fs::is_empty(root)) << "no partial file";

    const ExtractionResult unwritable = extractAudioToWav(movie, root + "/no such folder/x.WAV");
    EXPECT_EQ(unwritable.status, ExtractionResult::Status::failed);
    EXPECT_NE(unwritable.error.find("no such folder"), std::string::npos) << unwritable.error;
    EXPECT_LT(unwritable.code, 0);
}

TEST_F(AudioExtraction, SeveralRunAtOnceEachReportingOnce) {
    const std::vector<std::string> names = {"h264_aac.mp4", "s24_96k_6ch.wav", "h264_two_tracks.mov",
                                            "aac_48k.m4a", "h264_ac3.mts"};
    // The callbacks keep the address of their Completion, so the objects live on the heap, where
    // they stay put while the vector grows.
    std::vector<std::unique_ptr<Completion>> completions;
    for (const std::string& name : names) {
        completions.push_back(std::make_unique<Completion>());
        extractAudioWithResult(runner, MediaAsset::open(samplePath(name)), completions.back()->callback());
    }
    runner.wait();
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(completions[i]->calls, 1) << names[i];
        EXPECT_TRUE(completions[i]->value) << names[i];
        EXPECT_TRUE(readWav(temporaryWavPath(samplePath(names[i]))).read) << names[i];
    }
    EXPECT_EQ(journal.count(" export succeeded"), static_cast<int>(names.size()));
}
