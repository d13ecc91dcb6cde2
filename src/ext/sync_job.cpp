#include "sync_job.h"

#include <sys/stat.h>

#include <chrono>

#include "analysis_units.h"
#include "cache_limit.h"
#include "clip_analysis.h"
#include "composition_export.h"
#include "log.h"
#include "match_alignment.h"
#include "media_asset.h"
#include "leftovers.h"
#include "output_name.h"
#include "selection.h"
#include "settings_suite.h"
#include "sound_window_reader.h"
#include "sync_check.h"

namespace brindle::ext {
namespace {

bool pathExists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

std::string describeMatches(const std::vector<MatchEntry>& matches) {
    std::string text = "(";
    for (size_t i = 0; i < matches.size(); ++i) {
        const MatchEntry& m = matches[i];
        text += log::format("%s{ClipObject = %s; offset = %g; strength = %g; varience = %g}",
                            i ? ", " : "", m.ClipObject ? m.ClipObject->filePath.c_str() : "(null)",
                            m.offset, m.strength, m.varience);
    }
    return text + ")";
}

}  // namespace

SyncJob::SyncJob(Options options)
    : options_(std::move(options)),
      settings_(options_.settings ? *options_.settings : settings::SettingsSuite().snapshot()),
      cacheLimitBytes_(cacheLimitBytes(settings_)) {
    if (!options_.keepCameraAudio)
        options_.keepCameraAudio = settings_.boolForKey(settings::kKeepCameraAudioKey).value_or(false);
}

SyncJob::~SyncJob() { runner_.wait(); }

std::shared_ptr<SyncJob> SyncJob::create(Options options) {
    return std::shared_ptr<SyncJob>(new SyncJob(std::move(options)));
}

std::ostream& SyncJob::numericOut(std::ostream& discard) const {
    return options_.numericOut ? *options_.numericOut : discard;
}

void SyncJob::addFiles(const std::vector<std::string>& selection, std::function<void(bool)> block) {
    // A movie written by an earlier run, taken as a movie again, would give
    // one more full copy per run under a doubled name.
    std::vector<std::string> files;
    for (const std::string& path : distinctFiles(selection)) {
        if (isEarlierOutput(path)) {
            log::linef("%s is an earlier output of this tool; left out", path.c_str());
            earlierOutputs.push_back(path);
        } else {
            files.push_back(path);
        }
    }
    if (!options_.dryRun) removeLeftovers(files);
    auto count = std::make_shared<std::atomic<int32_t>>(static_cast<int32_t>(files.size()));
    clips_.store(static_cast<int>(files.size()));
    for (size_t i = 0; i < files.size(); ++i) {
        // The one probe of the file in this job: the clip carries it on.
        media::MediaAsset asset = media::MediaAsset::open(files[i]);
        const size_t audio = asset.tracksWithMediaType(media::MediaType::audio).size();
        const size_t video = asset.tracksWithMediaType(media::MediaType::video).size();
        log::linef("audio tracks:%lu video tracks:%lu url:%s tracks:%lu", audio, video,
                   files[i].c_str(), asset.tracks().size());

        std::shared_ptr<Clip> clip = Clip::initWithFileUrl(std::move(asset));
        clip->row = static_cast<int32_t>(i);
        clip->numberOfVideoTracks = static_cast<int32_t>(video);
        clip->numberOfAudioTracks = static_cast<int32_t>(audio);
        objectArray.push_back(clip);

        if (clip->alreadyAnalyzed) {
            analysed_.fetch_add(1);
            if (count->fetch_sub(1) - 1 == 0) block(true);
        } else {
            analyse(clip, count, block);
        }
    }
}

void SyncJob::analyse(const std::shared_ptr<Clip>& clip, std::shared_ptr<std::atomic<int32_t>> count,
                      std::function<void(bool)> block) {
    const size_t part = soundMeter_.addPart(clip->duration.seconds());
    // The job outlives its runner's tasks (its destructor waits for them),
    // so they hold it by its address, never by a reference that could make
    // one of them the last owner.
    const auto extracted = [this, clip, count, block, part](bool) {
        // A failed extraction still counts down, so no job ever stalls;
        // the fingerprinting finds no sound and leaves the clip unanalysed.
        std::ostream discard(nullptr);
        finishAnalysis(*clip, numericOut(discard), cacheLimitBytes_);
        soundMeter_.finish(part);
        analysed_.fetch_add(1);
        if (count->fetch_sub(1) - 1 == 0) block(true);
    };
    clip->extractAudiofromMediaFile(clip->filePath, extracted, runner_,
                                    [this, part](double seconds) { soundMeter_.reached(part, seconds); });
}

void SyncJob::complete() {
    for (const auto& clip : objectArray) {
        if (clip->numberOfAudioTracks == 0) continue;
        (clip->numberOfVideoTracks != 0 ? videoClips : audioClips).push_back(clip);
    }
    const bool strengthStored = settings_.doubleForKey(settings::kStrengthKey).has_value();
    for (const auto& movie : videoClips) pairAndExport(movie, strengthStored);
    log::line("lets start syncing now3...");
    std::lock_guard lock(mutex_);
    completed_ = true;
}

void SyncJob::pairAndExport(const std::shared_ptr<Clip>& movie, bool strengthStored) {
    std::ostream discard(nullptr);
    // The strength as the job read it at its start.
    const float strength = settings_.floatForKey(settings::kStrengthKey);
    for (const auto& audio : audioClips) movie->compareToClip(audio, strength, numericOut(discard));
    log::linef("matches:%s", describeMatches(movie->matchedClips).c_str());
    log::line("end");

    MovieOutcome outcome;
    outcome.moviePath = movie->filePath;
    outcome.outputPath = outputPathForMovie(movie->filePath);
    if (movie->matchedClips.empty()) {
        outcome.kind = audioClips.empty() ? MovieOutcome::Kind::noAudioSelected
                       : strengthStored   ? MovieOutcome::Kind::noMatch
                                          : MovieOutcome::Kind::strengthNotSet;
        std::lock_guard lock(mutex_);
        outcomes_.push_back(outcome);
        return;
    }

    const MatchEntry& first = movie->matchedClips.front();
    outcome.audioPath = first.ClipObject->filePath;
    outcome.offsetFrames = first.offset;
    outcome.offsetSeconds = units::framesToSeconds(first.offset);
    // Whether something already lies there decides how a failure reads; the
    // export itself never replaces it.
    const bool existedBefore = pathExists(outcome.outputPath);
    size_t index;
    {
        std::lock_guard lock(mutex_);
        outcome.kind = existedBefore ? MovieOutcome::Kind::outputExists : MovieOutcome::Kind::exporting;
        index = outcomes_.size();
        outcomes_.push_back(outcome);
        ++exportsStarted_;
    }
    const size_t part = movieMeter_.addPart(movie->duration.seconds());
    // The refinement reads both files' sound: on the runner, one movie beside
    // the next, never on the thread that started the job.
    runner_.run([this, index, outcome, part, movieMedia = movie->media, recordingMedia = first.ClipObject->media,
                 measured = first.alignment] {
        alignAndExport(index, outcome, movieMedia, recordingMedia, measured, part);
    });
}

void SyncJob::alignAndExport(size_t index, const MovieOutcome& match, const media::MediaAsset& movie,
                             const media::MediaAsset& recording, const std::optional<MatchAlignment>& measured,
                             size_t meterPart) {
    // The movie's sound is read through one reader, for the alignment here
    // and for the check of the written movie at the end of its export.
    auto cameraSound = std::make_shared<media::SoundWindowReader>();
    const MatchAlignment alignment =
        measured ? *measured : alignMatch(*cameraSound, match.moviePath, match.audioPath, match.offsetSeconds);
    log::linef("alignment of %s with %s: offset %+.6f s, drift %+.2f ppm%s: %s", match.moviePath.c_str(),
               match.audioPath.c_str(), alignment.offsetSeconds, alignment.driftPpm,
               alignment.driftApplied ? " (corrected)" : alignment.driftDoubtful ? " (doubtful)" : "",
               alignment.note.c_str());
    const media::RecordingTiming timing{alignment.offsetSeconds, alignment.driftApplied ? alignment.driftPpm : 0.0};
    std::optional<media::Composition> composition =
        media::doo::createCompositionWithSourceVideoFile(movie, recording, timing);
    if (composition) composition->keepCameraSound = options_.keepCameraAudio.value_or(false);
    {
        std::lock_guard lock(mutex_);
        MovieOutcome& outcome = outcomes_[index];
        outcome.offsetSeconds = alignment.offsetSeconds;
        outcome.driftMeasured = alignment.refined;
        outcome.driftPpm = alignment.driftPpm;
        outcome.driftApplied = alignment.driftApplied;
        outcome.driftDoubtful = alignment.driftDoubtful;
        if (!composition) outcome.whyFailed = "the movie's picture or the recording's sound could not be read again";
        comp = composition;
        ++moviesPlaced_;
    }
    if (!composition || options_.dryRun) {
        movieMeter_.finish(meterPart);
        exportEnded(index, composition.has_value());
        return;
    }
    const std::string moviePath = match.moviePath;
    // The new movie is published only if its sound lines up with the
    // camera's own; the check runs on the finished file under its temporary name.
    media::PublishCheck inSync = [this, index, moviePath, cameraSound](const std::string& writtenPath) {
        const SyncVerdict verdict = checkAgainstCameraSound(*cameraSound, moviePath, writtenPath);
        if (verdict.inSync) return std::string();
        const std::string why = verdict.why.empty() ? "the recording does not line up with the camera's sound"
                                                    : verdict.why;
        std::lock_guard lock(mutex_);
        outcomes_[index].whyNotInSync = why;
        return why;
    };
    media::FailureNote note = [this, index](const std::string& why) {
        std::lock_guard lock(mutex_);
        outcomes_[index].whyFailed = why;
    };
    media::renderComp2(
        *composition, match.outputPath,
        [this, index, meterPart](bool ok) {
            movieMeter_.finish(meterPart);
            exportEnded(index, ok);
        },
        runner_, std::move(inSync), std::move(note),
        [this, meterPart](double seconds) { movieMeter_.reached(meterPart, seconds); });
}

void SyncJob::exportEnded(size_t index, bool ok) {
    {
        std::lock_guard lock(mutex_);
        // Each export reports exactly once.
        MovieOutcome& outcome = outcomes_[index];
        if (ok && options_.dryRun) {
            // A dry run over an existing output says that the real run would fail.
            if (outcome.kind != MovieOutcome::Kind::outputExists) outcome.kind = MovieOutcome::Kind::paired;
        } else if (ok) {
            outcome.kind = MovieOutcome::Kind::exported;
        } else if (!outcome.whyNotInSync.empty()) {
            outcome.kind = MovieOutcome::Kind::notInSync;
        } else if (outcome.kind != MovieOutcome::Kind::outputExists) {
            outcome.kind = pathExists(outcome.outputPath) ? MovieOutcome::Kind::outputExists
                                                          : MovieOutcome::Kind::exportFailed;
        }
        ++exportsEnded_;
    }
}

SyncJob::Progress::Stage SyncJob::Progress::stage() const {
    if (!completed && clips > 0) return Stage::analysing;
    if (exportsEnded == exportsStarted) return Stage::finished;
    if (moviesPlaced < exportsStarted && movies.done == 0) return Stage::matching;
    return movies.done < movies.total ? Stage::writing : Stage::checking;
}

SyncJob::Progress SyncJob::progressLocked() const {
    Progress now;
    now.clips = clips_.load();
    now.analysed = analysed_.load();
    now.exportsStarted = exportsStarted_;
    now.exportsEnded = exportsEnded_;
    now.moviesPlaced = moviesPlaced_;
    now.completed = completed_;
    now.sound = soundMeter_.read();
    now.movies = movieMeter_.read();
    return now;
}

SyncJob::Progress SyncJob::progress() const {
    std::lock_guard lock(mutex_);
    return progressLocked();
}

void SyncJob::waitUntilFinished(const std::function<void(const Progress&)>& tick) {
    for (;;) {
        // Read before the progress: once the runner is idle, the progress
        // read after it is the job's last. Only tasks of the job give the
        // runner more work, so it stays idle from then on.
        const bool finished = runner_.idle();
        if (tick) tick(progress());
        if (finished) break;
        runner_.waitFor(std::chrono::milliseconds(100));
    }
    runner_.wait();
}

std::vector<MovieOutcome> SyncJob::outcomes() const {
    std::lock_guard lock(mutex_);
    return outcomes_;
}

}  // namespace brindle::ext
