// A Clip is one selected file as the sync job sees it: its path, track counts,
// analysis state, landmark list (loaded from the fingerprint cache when one
// is current) and the matches found for it. Clips are shared: the job's lists
// and the match entries of other clips hold them.
#pragma once

#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cache_identity.h"
#include "match_entry.h"
#include "media_asset.h"
#include "media_progress.h"
#include "media_time.h"
#include "par.h"

namespace brindle::fingerprint {
class LandmarkStream;
}

namespace brindle::media {
class ExtractionSession;
class WorkRunner;
}

namespace brindle::ext {

class Clip {
public:
    // A clip for the file at `path` (a path, not a URL). Probes the file and
    // loads its cached landmark list when the cache entry is whole and was
    // made from this very file (cache_identity.h); never fails for a missing
    // or foreign file.
    static std::shared_ptr<Clip> initWithFileUrl(const std::string& path);
    // The same for a file the caller has probed (MediaAsset::open): the clip
    // keeps that description and does not open the file to probe it again.
    static std::shared_ptr<Clip> initWithFileUrl(media::MediaAsset probed);
    static std::shared_ptr<Clip> init() { return initWithFileUrl(""); }

    // The media-path name of `path`: 32 upper-case hex digits of its MD5.
    static std::string generateMD5(const std::string& path);

    // "<private temporary folder><media-path name>.BRDATA"; empty when the
    // private folder cannot be used.
    static std::string cacheFilePath(const std::string& path);

    // Starts writing the file's sound to its temporary WAV file on `runner`;
    // `block` is called once, on the runner's worker, true for a complete
    // file. progress, when given, hears the seconds of sound extracted so
    // far. The samples are fingerprinted as they are written, for
    // getAudioFingerPrints. The clip's own file is not probed again.
    void extractAudiofromMediaFile(const std::string& path, std::function<void(bool)> block,
                                   media::WorkRunner& runner, media::MediaProgress progress = {});

    // Fingerprints the temporary WAV file (v sets the threshold decay), keeps
    // the list and writes the cache file. A missing or empty WAV file leaves
    // the clip unanalysed. The numeric code's progress lines go to `out`.
    // After a complete extraction by this clip with the usual v, the list is
    // the one made while the file was written, and the file is not read again.
    void getAudioFingerPrints(float v, std::ostream& out = std::cout);

    // Matches this clip's landmarks with other's under `strength` and, on a
    // sync, appends a match entry naming other. Writes the three log lines.
    // Returns what the matcher gave, whether it matched or not.
    struct Comparison {
        float offset = 0;  // landmark frames
        float strength = 0;
        float variance = 0;
        bool matched = false;
    };
    Comparison compareToClip(const std::shared_ptr<Clip>& other, float strength,
                             std::ostream& out = std::cout);
    // The same with the strength stored in the settings suite, read anew.
    Comparison compareToClip(const std::shared_ptr<Clip>& other, std::ostream& out = std::cout);

    // The landmark list's first record; always the list's own data.
    const fingerprint::par* maxesAsArray() const { return maxesAsVector.data(); }
    const fingerprint::par* maxesAsParArray() const { return maxesAsVector.data(); }

    std::vector<fingerprint::par> maxesAsVector;
    // The file as probed when the clip was made: its tracks, their starts and
    // rates, its length. The job carries it to the extraction and the
    // composition instead of probing the file again.
    media::MediaAsset media;
    std::string UUID;
    std::string filePath;
    std::string proxyFilePath;
    media::MediaTime duration;
    int64_t timeStamp = 0;
    int8_t clipstatus = 0;
    int32_t numberOfMaxes = 0;
    uint64_t sizeOfFile = 0;
    uint64_t durationInFrames = 0;
    bool alreadyAnalyzed = false;
    int32_t numberOfVideoTracks = 0;
    int32_t numberOfAudioTracks = 0;
    float FPS = 0;
    int32_t row = 0;
    std::vector<MatchEntry> matchedClips;
    int64_t columnIndex = 0;
    std::shared_ptr<media::ExtractionSession> encoder;

    // Why the last analysis could not be made (its sound could not be written
    // to the cache folder, or its header states what no real media has), or
    // why its result could not be cached; empty
    // when all went well. The job reports them; the second one costs only
    // the analysis next time.
    std::string analysisProblem;
    std::string cacheProblem;

private:
    // Replaces the landmark list and the values derived from it.
    void takeLandmarks(std::vector<fingerprint::par> list, uint64_t sampleCount);
    void loadCacheIfCurrent();
    // A stream that fingerprints as getAudioFingerPrints does with the usual v.
    static std::shared_ptr<fingerprint::LandmarkStream> newLandmarkStream();

    // The media file as it was when the clip was made; what its cache entry records.
    std::optional<MediaIdentity> identity_;

    // The fingerprint made while the last extraction wrote the sound, and
    // whether that extraction completed.
    std::shared_ptr<fingerprint::LandmarkStream> landmarkStream_;
    bool streamComplete_ = false;
};

}  // namespace brindle::ext
