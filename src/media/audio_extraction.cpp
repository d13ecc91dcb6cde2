#include "audio_extraction.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <vector>

#include <tbb/task_arena.h>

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
std::vector<TrackPlan> planTracks(const AVFormatContext* context) {
    const AVRational output{1, units::sampleRate};
    std::vector<TrackPlan> plans;
    int64_t earliest = std::numeric_limits<int64_t>::max();
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        const bool cover = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        if ((type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO) || cover) continue;
        int64_t start = 0;
        if (stream->start_time != AV_NOPTS_VALUE) {
            start = av_rescale_q(stream->start_time, stream->time_base, output);
            earliest = std::min(earliest, start);
        }
        if (type == AVMEDIA_TYPE_AUDIO) plans.push_back({static_cast<int>(i), start});
    }
    for (TrackPlan& plan : plans) {
        const AVStream* stream = context->streams[plan.streamIndex];
        plan.leadingSilence = stream->start_time == AV_NOPTS_VALUE ? 0 : plan.leadingSilence - earliest;
    }
    return plans;
}

inline int16_t toSample(float value) {
    const float scaled = std::nearbyint(value * 32768.0f);
    return static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

}  // namespace

std::string temporaryWavPath(const std::string& mediaPath, std::string* error) {
    const Result<std::string> folder = platform::privateTemporaryDirectory();
    if (!folder) {
        if (error) *error = folder.error();
        return {};
    }
    return log::format("%s%s.WAV", folder->c_str(), mediaPathName(mediaPath).c_str());
}

ExtractionResult extractAudioToWav(const std::string& mediaPath, const std::string& wavPath,
                                   const std::atomic<bool>* cancel, const MediaProgress& progress,
                                   const SampleSink& sink) {
    std::vector<TrackPlan> plans;
    {
        OpenedInput input = openMediaInput(mediaPath, InputUse::withoutPictures);
        if (!input.ok()) return failure(input.error, input.code);
        if (std::string problem = outsideRealMedia(input.context.get()); !problem.empty()) {
            ExtractionResult refused = failure(std::move(problem), AVERROR_INVALIDDATA);
            refused.refused = true;
            return refused;
        }
        plans = planTracks(input.context.get());
    }
    if (plans.empty()) return failure("no sound in \"" + mediaPath + "\"", AVERROR_STREAM_NOT_FOUND);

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
        std::fill(mix.begin(), mix.end(), 0.0f);
        long produced = 0;
        for (auto reader = readers.begin(); reader != readers.end();) {
            const long got = (*reader)->read(part.data(), kBlock);
            if (got < 0) return failure((*reader)->error(), (*reader)->code());
            for (long i = 0; i < got; ++i) mix[i] += part[i];
            produced = std::max(produced, got);
            reader = got < kBlock ? readers.erase(reader) : reader + 1;
        }
        for (long i = 0; i < produced; ++i) samples[i] = toSample(mix[i]);
        if (!writer.write(samples.data(), static_cast<size_t>(produced))) return writeFailure(writer);
        if (sink && produced > 0) sink(samples.data(), static_cast<size_t>(produced));
        if (progress) progress(static_cast<double>(writer.samplesWritten()) / units::sampleRate);
    }
    if (!writer.commit()) return writeFailure(writer);

    ExtractionResult done;
    done.status = ExtractionResult::Status::completed;
    done.samples = static_cast<int64_t>(writer.samplesWritten());
    return done;
}

// The asynchronous side: a process-wide pool of worker threads, and a count of
// extractions whose completion has not run yet.
struct ExtractionRunner {
    // Never destroyed: a program that exits while an extraction still runs
    // must not pull the pool from under it. At worst a temporary file with a
    // random suffix stays behind, never a WAV under its final name.
    static ExtractionRunner& shared() {
        static ExtractionRunner* runner = new ExtractionRunner;
        return *runner;
    }

    void start(std::shared_ptr<ExtractionSession> session, std::string mediaPath, std::string wavPath,
               std::string folderError, std::function<void(const ExtractionResult&)> done,
               MediaProgress progress, SampleSink sink) {
        {
            std::lock_guard lock(mutex);
            ++outstanding;
        }
        arena.enqueue([this, session = std::move(session), mediaPath = std::move(mediaPath),
                       wavPath = std::move(wavPath), folderError = std::move(folderError),
                       done = std::move(done), progress = std::move(progress), sink = std::move(sink)] {
            run(*session, mediaPath, wavPath, folderError, done, progress, sink);
            std::lock_guard lock(mutex);
            if (--outstanding == 0) idle.notify_all();
        });
    }

    static void run(ExtractionSession& session, const std::string& mediaPath, const std::string& wavPath,
                    const std::string& folderError,
                    const std::function<void(const ExtractionResult&)>& done, const MediaProgress& progress,
                    const SampleSink& sink) {
        ExtractionResult result;
        try {
            result = folderError.empty()
                         ? extractAudioToWav(mediaPath, wavPath, &session.cancelRequested_, progress, sink)
                         : failure(folderError, AVERROR(EACCES));
        } catch (const std::exception& error) {
            result = failure(error.what(), AVERROR(ENOMEM));
        }
        switch (result.status) {
        case ExtractionResult::Status::completed: log::line(" export succeeded"); break;
        case ExtractionResult::Status::cancelled: log::line("Video export cancelled"); break;
        case ExtractionResult::Status::failed:
            log::linef("Video export failed with error: %s (%ld)", result.error.c_str(), result.code);
            break;
        }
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

    void wait() {
        std::unique_lock lock(mutex);
        idle.wait(lock, [this] { return outstanding == 0; });
    }

    // Enqueued work always gets a worker, even on a single core. No slot is
    // kept for a caller thread: callers never join, they only enqueue, so
    // every slot must be open to the pool's workers.
    tbb::task_arena arena{tbb::task_arena::automatic, 0};
    std::mutex mutex;
    std::condition_variable idle;
    long outstanding = 0;
};

std::shared_ptr<ExtractionSession> extractAudiofromMediaFile(const std::string& path,
                                                             std::function<void(bool)> done,
                                                             MediaProgress progress) {
    return extractAudioWithResult(
        path, [done = std::move(done)](const ExtractionResult& result) {
            if (done) done(result.ok());
        },
        std::move(progress));
}

std::shared_ptr<ExtractionSession> extractAudioWithResult(
    const std::string& path, std::function<void(const ExtractionResult&)> done, MediaProgress progress,
    SampleSink sink) {
    const MediaAsset asset = MediaAsset::open(path);
    log::linef("isexportable=%d", asset.isExportable() ? 1 : 0);

    std::string folderError;
    const std::string wavPath = temporaryWavPath(path, &folderError);
    struct stat info {};
    if (!wavPath.empty() && ::lstat(wavPath.c_str(), &info) == 0) ::unlink(wavPath.c_str());

    auto session = std::make_shared<ExtractionSession>();
    ExtractionRunner::shared().start(session, path, wavPath, folderError, std::move(done), std::move(progress),
                                     std::move(sink));
    return session;
}

void waitForAllExtractions() { ExtractionRunner::shared().wait(); }

}  // namespace brindle::media
