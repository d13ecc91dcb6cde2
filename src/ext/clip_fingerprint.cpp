// Fingerprinting of a clip: from the sound its extraction wrote to its
// landmark list and fingerprint cache file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "audio_extraction.h"
#include "analysis_units.h"
#include "cache_file.h"
#include "cache_identity.h"
#include "cache_folder_problem.h"
#include "clip.h"
#include "clip_analysis.h"
#include "landmark_stream.h"
#include "log.h"
#include "pcm_chunking.h"
#include "temporary_files.h"

namespace brindle::ext {
namespace {

constexpr float kTargetZoneFrequency = 31.0f;
constexpr float kTargetZoneTime = 63.0f;

float thresholdDecay(float v) { return static_cast<float>(static_cast<double>(v / -1000.0f) + 0.994); }

// The whole file in one read where it can (the kernel may return less).
bool readWholeFile(const std::string& path, std::vector<char>* bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    bytes->resize(ok ? static_cast<size_t>(st.st_size) : 0);
    size_t filled = 0;
    while (ok && filled < bytes->size()) {
        const ssize_t got = ::read(fd, bytes->data() + filled, bytes->size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;  // at its end early: what was read counts
        filled += static_cast<size_t>(got);
    }
    bytes->resize(filled);
    ::close(fd);
    return ok;
}

}  // namespace

std::shared_ptr<fingerprint::LandmarkStream> Clip::newLandmarkStream() {
    return std::make_shared<fingerprint::LandmarkStream>(thresholdDecay(kThresholdDecayParameter),
                                                         units::blockSamples, kTargetZoneFrequency,
                                                         kTargetZoneTime);
}

void Clip::getAudioFingerPrints(float v, std::ostream& out) {
    const std::string wav = media::temporaryWavPath(filePath);
    const float decay = thresholdDecay(v);
    const std::shared_ptr<fingerprint::LandmarkStream> stream = std::exchange(landmarkStream_, nullptr);
    // The samples the extraction wrote were fingerprinted as they came: the
    // WAV file holds the same ones and need not be read back.
    const bool streamed = stream && streamComplete_ && decay == thresholdDecay(kThresholdDecayParameter);
    std::vector<char> bytes;
    const bool read = !streamed && !wav.empty() && readWholeFile(wav, &bytes);
    // The WAV file serves only this analysis; it goes as soon as it is done
    // with (a failed extraction's partial file too), so none is left to fill the disk.
    if (!wav.empty()) {
        ::unlink(wav.c_str());
        platform::untrackTemporaryFile(wav);
    }
    uint64_t samples = 0;
    std::vector<fingerprint::par> list;
    if (streamed) {
        samples = stream->samples();
        if (samples == 0) return;
        list = stream->finish(out);
    } else {
        if (!read || bytes.size() <= units::wavHeaderBytes) return;
        samples = (bytes.size() - units::wavHeaderBytes) / units::sampleBytes;
        uint64_t count = 0;
        // The vector's storage is suitably aligned, and the header's length is
        // even, so the samples are read in place.
        list = fingerprint::proccessWavDataPAR(bytes.data() + units::wavHeaderBytes, samples, decay,
                                               units::blockSamples, &count, kTargetZoneFrequency,
                                               kTargetZoneTime, out);
    }
    takeLandmarks(std::move(list), samples);

    struct stat st {};
    sizeOfFile = stat(filePath.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;

    const std::string cache = cacheFilePath(filePath);
    // A cache entry that cannot say which file it came from would never be
    // trusted; without the file's identity there is nothing worth writing.
    if (cache.empty() || !identity_) return;
    const std::string reserved = reservedBlockFor(*identity_, maxesAsVector, samples);
    if (!fingerprint::writeMatrixWithMetadata(cache.c_str(), maxesAsVector, reserved.data(), reserved.size(),
                                              samples)) {
        // The fingerprint in memory serves this job all the same.
        cacheProblem = cacheFolderProblem(errno);
        log::linef("the fingerprint of %s is not cached: %s", filePath.c_str(), cacheProblem.c_str());
    }
    if (stat(cache.c_str(), &st) == 0) {
        // Nothing shows clips in a table here, so there is no view to reload.
        alreadyAnalyzed = true;
        clipstatus = 1;
    }
}

}  // namespace brindle::ext
