// One run of the menu command over a selection: a clip per item, analysis of
// every clip without a current cached fingerprint, then, once, the
// classification, the comparisons, and an export beside each matched movie.
// Each job keeps its own clip lists, so two jobs never mix, and owns the one
// runner all its background work runs on: when it says it has finished,
// nothing of it runs any more.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "clip.h"
#include "composition.h"
#include "movie_outcome.h"
#include "seconds_meter.h"
#include "settings_suite.h"
#include "work_runner.h"

namespace brindle::ext {

class SyncJob {
public:
    struct Options {
        // Where the numeric code's progress lines go; nullptr discards them.
        // Must be safe to write from several threads (std::cerr is).
        std::ostream* numericOut = nullptr;
        // Whether each new movie keeps the camera's own sound as a second
        // track; unset: as the settings say.
        std::optional<bool> keepCameraAudio;
        // Pair and place, but write nothing beside the movies: no movie, no
        // temporary file, no leftover of an interrupted run removed. The
        // analyses still fill the cache.
        bool dryRun = false;
        // The settings as the command read them at its start (the strength,
        // whether to keep the camera's sound, the cache's limit); unset: read
        // once, when the job is made.
        std::optional<settings::SettingsSnapshot> settings;
    };

    static std::shared_ptr<SyncJob> create(Options options);
    static std::shared_ptr<SyncJob> create() { return create(Options{}); }
    // Waits until the job has finished (waitUntilFinished). Never let the
    // last reference go on a thread of the job's own work.
    ~SyncJob();

    // Makes one clip per distinct file in order (a file named twice, by any
    // path, is one clip: distinctFiles; a file this tool wrote is no clip
    // at all: earlierOutputs) and starts the analysis of every clip
    // that needs one; block runs exactly once, when the last clip is analysed:
    // here on the calling thread when every clip was cached, otherwise on
    // the thread that finished the last analysis. Never for an empty list.
    void addFiles(const std::vector<std::string>& files, std::function<void(bool)> block);

    // The job's completion: classification, every movie compared with every
    // audio-only file; the first match of each movie is then refined to the
    // sample, composed and exported on the job's runner, and published only
    // if its sound lines up with the camera's.
    void complete();

    // Blocks until the job has finished: the completion has run (at once for
    // an empty job) and every task of the job's runner has returned, each
    // extraction, placing and export with its completion. Nothing of the job
    // runs any more when it returns. Calls tick about ten times a second and
    // once more at the end.
    struct Progress {
        // What the job is doing: extracting and fingerprinting sound, placing
        // each matched recording, writing the new movies, checking them.
        enum class Stage { analysing, matching, writing, checking, finished };

        int clips = 0;
        int analysed = 0;  // clips whose analysis (or cache load) is done
        int exportsStarted = 0;
        int exportsEnded = 0;
        int moviesPlaced = 0;  // matched movies whose recording has been placed
        bool completed = false;
        SecondsMeter::Reading sound;   // of the clips being analysed
        SecondsMeter::Reading movies;  // of the new movies being written

        Stage stage() const;
    };
    void waitUntilFinished(const std::function<void(const Progress&)>& tick = {});
    Progress progress() const;

    // One entry per movie, in selection order, once the completion has run.
    std::vector<MovieOutcome> outcomes() const;

    // The job's lists. objectArray is filled by addFiles; videoClips and
    // audioClips by the completion. Read them once the completion has run.
    std::vector<std::shared_ptr<Clip>> objectArray;
    std::vector<std::shared_ptr<Clip>> videoClips;
    std::vector<std::shared_ptr<Clip>> audioClips;
    // Files of the selection left out because this tool wrote them
    // (isEarlierOutput), in selection order; filled by addFiles.
    std::vector<std::string> earlierOutputs;
    // The composition built last; written from the runner, read it once the job has finished.
    std::optional<media::Composition> comp;

private:
    explicit SyncJob(Options options);

    void analyse(const std::shared_ptr<Clip>& clip, std::shared_ptr<std::atomic<int32_t>> count,
                 std::function<void(bool)> block);
    void pairAndExport(const std::shared_ptr<Clip>& movie, bool strengthStored);
    // Refines the match's offset (unless the comparison measured it
    // already), composes and exports, for outcome index, from the two files
    // as the clips probed them; the export reports to part `meterPart` of
    // the writing meter.
    void alignAndExport(size_t index, const MovieOutcome& match, const media::MediaAsset& movie,
                        const media::MediaAsset& recording, const std::optional<MatchAlignment>& measured,
                        size_t meterPart);
    Progress progressLocked() const;
    void exportEnded(size_t outcome, bool ok);
    std::ostream& numericOut(std::ostream& discard) const;

    Options options_;
    settings::SettingsSnapshot settings_;
    uint64_t cacheLimitBytes_ = 0;
    std::atomic<int> clips_{0};
    std::atomic<int> analysed_{0};

    mutable std::mutex mutex_;
    bool completed_ = false;
    int exportsStarted_ = 0;
    int exportsEnded_ = 0;
    int moviesPlaced_ = 0;
    SecondsMeter soundMeter_;
    SecondsMeter movieMeter_;
    std::vector<MovieOutcome> outcomes_;
    // Last, so that it is the first to go: it waits for the tasks that use
    // everything above.
    media::WorkRunner runner_;
};

}  // namespace brindle::ext
