// Extraction of a media file's sound to the temporary WAV file that the
// fingerprinting reads: every audio track decoded, each track's channels
// averaged, the tracks summed, resampled to 8000 Hz mono 16-bit behind a
// canonical 44-byte header. Streams while decoding, so memory stays bounded.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "analysis_units.h"
#include "media_asset.h"
#include "media_progress.h"
#include "work_runner.h"

namespace brindle::media {

struct ExtractionResult {
    enum class Status { completed, cancelled, failed };
    Status status = Status::failed;
    std::string error;    // why it failed, for the log line
    long code = 0;        // FFmpeg or errno code of the failure, 0 when unknown
    int64_t samples = 0;  // 8000 Hz samples written behind the header
    // The failure was in writing the WAV file (its folder is full, read-only,
    // ...), not in reading the media; `code` is then the negated errno.
    bool writeFailed = false;
    // The file's header is outside what real media have (see input_limits.h);
    // `error` names the track and the field.
    bool refused = false;
    bool ok() const { return status == Status::completed; }
};

// "<private temporary folder><media-path name>.WAV", or empty with the reason
// in *error when the private folder cannot be used.
std::string temporaryWavPath(const std::string& mediaPath, std::string* error = nullptr);

// Receives the samples as they are written to the WAV file, in order, on the
// extraction's thread: the fingerprinting can start before the file is complete.
using SampleSink = std::function<void(const int16_t* samples, size_t count)>;

// Synchronous core: writes the mix of all audio tracks of the probed file
// `media` (MediaAsset::open) to wavPath, which must not exist yet; the file is
// opened once for each of its sound tracks, and the probe says where each
// lies. Polls *cancel between packets when given, and tells progress (when
// given) the seconds of sound written so far; hands every written stretch to
// `sink` when given.
ExtractionResult extractAudioToWav(const MediaAsset& media, const std::string& wavPath,
                                   const std::atomic<bool>* cancel = nullptr,
                                   const MediaProgress& progress = {}, const SampleSink& sink = {});
// The same for a file not probed yet.
ExtractionResult extractAudioToWav(const std::string& mediaPath, const std::string& wavPath,
                                   const std::atomic<bool>* cancel = nullptr,
                                   const MediaProgress& progress = {}, const SampleSink& sink = {});

// One running or finished asynchronous extraction. Holding it is optional:
// the extraction runs to its end either way.
class ExtractionSession {
public:
    // Asks the extraction to stop; it then completes as cancelled.
    void cancel() { cancelRequested_.store(true); }
    bool finished() const { return finished_.load(); }
    // Valid once finished() is true.
    const ExtractionResult& result() const { return result_; }

private:
    friend struct ExtractionRunner;
    std::atomic<bool> cancelRequested_{false};
    std::atomic<bool> finished_{false};
    ExtractionResult result_;
};

// Starts the extraction of the probed file's sound to
// temporaryWavPath(media.path()) on `runner` and returns at once. Logs
// "isexportable=%d", removes an earlier WAV of the same path, and on a worker
// of the runner calls done exactly once with the whole result (why it failed,
// and whether in writing the WAV file), after logging " export succeeded",
// "Video export cancelled" or "Video export failed with error: %s (%ld)".
// The samples go to `sink` as they are written, and progress (when given)
// hears how far it has got, both on the same worker before the completion.
std::shared_ptr<ExtractionSession> extractAudioWithResult(
    WorkRunner& runner, const MediaAsset& media, std::function<void(const ExtractionResult&)> done,
    MediaProgress progress = {}, SampleSink sink = {});

}  // namespace brindle::media
