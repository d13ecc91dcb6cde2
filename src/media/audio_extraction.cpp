/*
 * Decodes the audio tracks of one media file, adds them up on a common timeline and writes the sum
 * to a WAV file block by block. planTracks() gives each track its leading silence, one
 * AudioTrackReader per track delivers samples at the output rate, and the loop in
 * extractAudioToWav() mixes, converts, writes and hands on each block. extractAudioWithResult()
 * runs the same loop as a task on a runner. The session links that task to its caller: the cancel
 * flag goes in, the result and the finished flag come out.
 */
#include "audio_extraction.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "analysis_units.h"
#include "audio_track_reader.h"
#include "input_limits.h"
#include "log.h"
#include "media_asset.h"
#include "media_input.h"
#include "media_path_name.h"
#include "user_folders.h"
#include "wav_writer.h"

namespace brindle::media {
namespace {

// Samples asked of each reader per round, 4096 / 8000 = 0.512 seconds of sound. The buffers have
// this size, so no read may ask for more.
constexpr long kBlock = 4096;

ExtractionResult failure(std::string error, long code) {
    ExtractionResult result;
    result.status = ExtractionResult::Status::failed;
    result.error = std::move(error);
    result.code = code;
    return result;
}

ExtractionResult writeFailure(const WavWriter& writer) {
    ExtractionResult result = failure(writer.error(), writer.code());
    result.writeFailed = true;
    return result;
}

struct TrackPlan {
    int streamIndex;
    int64_t leadingSilence;  // output samples before the track starts
};

// The audio tracks, each placed on the file's timeline: a track that starts
// after the earliest picture or sound starts after that much silence.
std::vector<TrackPlan> planTracks(const MediaAsset& media) {
    const AVRational output{1, units::sampleRate};
    std::vector<TrackPlan> plans;
    std::vector<bool> startKnown;
    int64_t earliest = std::numeric_limits<int64_t>::max();
    for (const MediaTrack& track : media.tracks()) {
        // Cover pictures are no video track (MediaType::other).
        if (track.type == MediaType::other) continue;
        int64_t start = 0;
        if (track.startKnown) {
            start = av_rescale_q(track.startTicks, AVRational{track.timeBaseNum, track.timeBaseDen}, output);
            // Tracks other than audio count here too: with pictures from 0.5 s and sound from 1.5
            // s the starts are 4000 and 12000, and the sound gets 12000 - 4000 = 8000 samples of
            // silence.
            earliest = std::min(earliest, start);
        }
        if (track.type == MediaType::audio) {
            // Holds the absolute start for now; the earliest start is known only after the loop
            // and is subtracted there.
            plans.push_back({track.streamIndex, start});
            startKnown.push_back(track.startKnown);
        }
    }
    // A track with an unknown start gets no silence. If no start is known, earliest still holds
    // the largest int64_t, but is then never subtracted.
    for (size_t i = 0; i < plans.size(); ++i)
        plans[i].leadingSilence = startKnown[i] ? plans[i].leadingSilence - earliest : 0;
    return plans;
}

inline int16_t toSample(float value) {
    const float scaled = std::nearbyint(value * 32768.0f);
    // A NaN (a damaged float recording) is silence, as the conversion gives it on x86.
    if (scaled != scaled) return 0;
    // Summed tracks can pass full scale: 0.75 + 0.75 = 1.5 becomes 49152 and is held at 32767, as
    // is 1.0, which scales to 32768.
    return static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

// Built for AVX2 as well (picked at load time), where the rounding and the
// clipping run eight at a time with the same results.
__attribute__((target_clones("avx2", "default"))) void toSamples(const float* mix, long count, int16_t* out) {
    for (long i = 0; i < count; ++i) out[i] = toSample(mix[i]);
}

}  // namespace

std::string temporaryWavPath(const std::string& mediaPath, std::string* error) {
    const Result<std::string> folder = platform::privateTemporaryDirectory();
    if (!folder) {
        if (error) *error = folder.error();
        return {};
    }
    // Joined without a separator, so the folder has to end in its own slash.
    return log::format("%s%s.WAV", folder->c_str(), mediaPathName(mediaPath).c_str());
}

ExtractionResult extractAudioToWav(const std::string& mediaPath, const std::string& wavPath,
                                   const std::atomic<bool>* cancel, const MediaProgress& progress,
                                   const SampleSink& sink) {
    return extractAudioToWav(MediaAsset::open(mediaPath), wavPath, cancel, progress, sink);
}

ExtractionResult extractAudioToWav(const MediaAsset& media, const std::string& wavPath,
                                   const std::atomic<bool>* cancel, const MediaProgress& progress,
                                   const SampleSink& sink) {
    const std::string& mediaPath = media.path();
    if (!media.error().empty()) return failure(media.error(), media.errorCode());
    if (!media.refusal().empty()) {
        ExtractionResult refused = failure(media.refusal(), AVERROR_INVALIDDATA);
        refused.refused = true;
        return refused;
    }
    const std::vector<TrackPlan> plans = planTracks(media);
    if (plans.empty()) return failure("no sound in \"" + mediaPath + "\"", AVERROR_STREAM_NOT_FOUND);

    // All readers are opened before the WAV file is created, so a track that cannot be decoded
    // fails without touching wavPath.
    std::vector<std::unique_ptr<AudioTrackReader>> readers;
    for (const TrackPlan& plan : plans) {
        auto reader = std::make_unique<AudioTrackReader>();
        if (!reader->open(mediaPath, plan.streamIndex, units::sampleRate, plan.leadingSilence))
            return failure(reader->error(), reader->code());
        readers.push_back(std::move(reader));
    }

    WavWriter writer;
    if (!writer.create(wavPath, units::sampleRate)) return writeFailure(writer);

    std::vector<float> mix(kBlock), part(kBlock);
    std::vector<int16_t> samples(kBlock);
    while (!readers.empty()) {
        if (cancel && cancel->load()) {
            ExtractionResult cancelled;
            cancelled.status = ExtractionResult::Status::cancelled;
            return cancelled;
        }
        // The readers add into mix, so each round has to start from silence.
        std::fill(mix.begin(), mix.end(), 0.0f);
        long produced = 0;
        for (auto reader = readers.begin(); reader != readers.end();) {
            const long got = (*reader)->read(part.data(), kBlock);
            if (got < 0) return failure((*reader)->error(), (*reader)->code());
            for (long i = 0; i < got; ++i) mix[i] += part[i];
            // The longest read sets the block's length: reads of 4096 and 1000 samples give 4096,
            // the last 3096 from the first track alone.
            produced = std::max(produced, got);
            // A read shorter than asked for marks the end of a track. One that ends exactly on a
            // block boundary returns 0 in the next round, which may then produce nothing at all.
            reader = got < kBlock ? readers.erase(reader) : reader + 1;
        }
        toSamples(mix.data(), produced, samples.data());
        if (!writer.write(samples.data(), static_cast<size_t>(produced))) return writeFailure(writer);
        if (sink && produced > 0) sink(samples.data(), static_cast<size_t>(produced));
        if (progress) progress(static_cast<double>(writer.samplesWritten()) / units::sampleRate);
    }
    // Reached only when every track has ended; cancelling, a read error and a write error return
    // before it.
    if (!writer.commit()) return writeFailure(writer);

    ExtractionResult done;
    done.status = ExtractionResult::Status::completed;
    done.samples = static_cast<int64_t>(writer.samplesWritten());
    return done;
}

// The asynchronous side: one task on the caller's runner per extraction.
struct ExtractionRunner {
    static void run(ExtractionSession& session, const MediaAsset& media, const std::string& wavPath,
                    const std::string& folderError,
                    const std::function<void(const ExtractionResult&)>& done, const MediaProgress& progress,
                    const SampleSink& sink) {
        ExtractionResult result;
        try {
            result = folderError.empty()
                         ? extractAudioToWav(media, wavPath, &session.cancelRequested_, progress, sink)
                         : failure(folderError, AVERROR(EACCES));
        } catch (const std::exception& error) {
            // A standard exception becomes a failed result, so that the session still finishes and
            // the completion is still called.
            result = failure(error.what(), AVERROR(ENOMEM));
        }
        switch (result.status) {
        case ExtractionResult::Status::completed: log::line(" export succeeded"); break;
        case ExtractionResult::Status::cancelled: log::line("Video export cancelled"); break;
        case ExtractionResult::Status::failed:
            log::linef("Video export failed with error: %s (%ld)", result.error.c_str(), result.code);
            break;
        }
        // The order matters: result_ is written before finished_ is set, so a thread that sees
        // finished() true reads a whole result, and the session is already finished when done
        // runs.
        session.result_ = result;
        session.finished_.store(true);
        if (!done) return;
        try {
            done(result);
        } catch (...) {
            // The caller's completion must not take the worker thread down.
            log::line("extraction completion failed");
        }
    }
};

std::shared_ptr<ExtractionSession> extractAudioWithResult(
    WorkRunner& runner, const MediaAsset& media, std::function<void(const ExtractionResult&)> done,
    MediaProgress progress, SampleSink sink) {
    log::linef("isexportable=%d", media.isExportable() ? 1 : 0);

    std::string folderError;
    // A folder error is carried into the task, so the caller hears of it through done like any
    // other failure.
    const std::string wavPath = temporaryWavPath(media.path(), &folderError);
    struct stat info {};
    // lstat looks at the link itself, so a symbolic link is removed even if its target is gone,
    // and the target is left alone.
    if (!wavPath.empty() && ::lstat(wavPath.c_str(), &info) == 0) ::unlink(wavPath.c_str());

    auto session = std::make_shared<ExtractionSession>();
    // The task holds a share of the session, so the caller may drop its own at once.
    runner.run([session, media, wavPath, folderError, done = std::move(done), progress = std::move(progress),
                sink = std::move(sink)] {
        ExtractionRunner::run(*session, media, wavPath, folderError, done, progress, sink);
    });
    return session;
}

}  // namespace brindle::media
