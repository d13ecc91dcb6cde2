#include "clip.h"

#include <sys/stat.h>

#include <cmath>
#include <limits>

#include "analysis_units.h"
#include "audio_extraction.h"
#include "cache_entries.h"
#include "cache_file.h"
#include "cache_folder_problem.h"
#include "cache_identity.h"
#include "landmark_stream.h"
#include "log.h"
#include "media_path_name.h"
#include "user_folders.h"

namespace brindle::ext {
namespace {

// The creation date in whole milliseconds, truncated toward zero; 0 without
// a date or for one no 64-bit count can hold.
int64_t millisecondsSince1970(const std::optional<double>& seconds) {
    if (!seconds || !std::isfinite(*seconds)) return 0;
    const double ms = std::trunc(*seconds * 1000.0);
    if (ms >= 9.2e18 || ms <= -9.2e18) return 0;
    return static_cast<int64_t>(ms);
}

}  // namespace

std::string Clip::generateMD5(const std::string& path) { return media::mediaPathName(path); }

std::string Clip::cacheFilePath(const std::string& path) {
    const Result<std::string> folder = platform::privateTemporaryDirectory();
    if (!folder) return "";
    return log::format("%s%s.BRDATA", folder->c_str(), generateMD5(path).c_str());
}

std::shared_ptr<Clip> Clip::initWithFileUrl(const std::string& path) {
    return initWithFileUrl(media::MediaAsset::open(path));
}

std::shared_ptr<Clip> Clip::initWithFileUrl(media::MediaAsset probed) {
    auto clip = std::make_shared<Clip>();
    const std::string path = probed.path();
    clip->filePath = path;
    const std::string name = generateMD5(path);
    const std::string folder = platform::privateTemporaryDirectory().value_or("");
    clip->proxyFilePath = log::format("%s%sPROXY.MP4", folder.c_str(), name.c_str());

    clip->media = std::move(probed);
    const media::MediaAsset& asset = clip->media;
    auto video = asset.tracksWithMediaType(media::MediaType::video);
    auto audio = asset.tracksWithMediaType(media::MediaType::audio);
    if (!video.empty())
        clip->FPS = video.front().nominalFrameRate;
    else if (!audio.empty())
        clip->FPS = audio.front().nominalFrameRate;
    clip->duration = asset.duration();
    clip->timeStamp = millisecondsSince1970(asset.creationDate());
    clip->UUID = name;
    clip->matchedClips.clear();
    // Taken before any analysis: if the file changes while it is analysed,
    // the cache entry names the older file and is not trusted next time.
    clip->identity_ = mediaIdentityOf(path);
    clip->loadCacheIfCurrent();
    return clip;
}

void Clip::loadCacheIfCurrent() {
    const std::string cache = cacheFilePath(filePath);
    struct stat info {};
    if (cache.empty() || ::lstat(cache.c_str(), &info) != 0) return;
    char reserved[1000] = {};
    uint64_t samples = 0;
    fingerprint::CacheFileRead read =
        fingerprint::readMatrixWithMetadata(cache.c_str(), reserved, sizeof reserved, &samples);
    if (!read.ok()) {
        log::linef("cache file %s cannot be read (%s: %s); analysing %s again", cache.c_str(),
                   read.error.c_str(), read.detail.c_str(), filePath.c_str());
        return;
    }
    // The cache is found by path alone; a camera that restarts its file
    // numbers, or a copy that keeps old dates, puts another recording where
    // one was analysed. The entry must show it was made from this very file.
    const std::string problem = cacheEntryProblem(std::string(reserved, kReservedBlockBytes), read.list,
                                                  read.storedRecordCount, samples, identity_, duration);
    if (!problem.empty()) {
        log::linef("cache file %s cannot serve %s (%s); analysing it again", cache.c_str(),
                   filePath.c_str(), problem.c_str());
        return;
    }
    takeLandmarks(std::move(read.list), samples);
    markCacheFileUsed(cache);
}

void Clip::takeLandmarks(std::vector<fingerprint::par> list, uint64_t sampleCount) {
    maxesAsVector = std::move(list);
    numberOfMaxes = static_cast<int32_t>(maxesAsVector.size());
    durationInFrames = sampleCount / units::frameSamples;
    alreadyAnalyzed = true;
    clipstatus = 1;
}

void Clip::extractAudiofromMediaFile(const std::string& path, std::function<void(bool)> block,
                                     media::WorkRunner& runner, media::MediaProgress progress) {
    analysisProblem.clear();
    streamComplete_ = false;
    landmarkStream_ = newLandmarkStream();
    // The cause is kept before the block runs, on the same thread, so that
    // whatever the block does next sees it.
    encoder = media::extractAudioWithResult(
        runner, path == media.path() ? media : media::MediaAsset::open(path),
        [this, block = std::move(block)](const media::ExtractionResult& result) {
            if (result.writeFailed) analysisProblem = cacheFolderProblem(static_cast<int>(-result.code));
            if (result.refused) analysisProblem = result.error;
            streamComplete_ = result.ok();
            if (block) block(result.ok());
        },
        std::move(progress),
        [stream = landmarkStream_](const int16_t* samples, size_t count) { stream->append(samples, count); });
}

}  // namespace brindle::ext
