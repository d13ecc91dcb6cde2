// Fingerprinting of a clip: from its temporary WAV file to its landmark list
// and fingerprint cache file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "audio_extraction.h"
#include "cache_file.h"
#include "cache_identity.h"
#include "cache_folder_problem.h"
#include "clip.h"
#include "log.h"
#include "pcm_chunking.h"
#include "temporary_files.h"

namespace brindle::ext {
namespace {

constexpr size_t kWavHeaderBytes = 44;
constexpr uint64_t kBlockSamples = 80000;
constexpr float kTargetZoneFrequency = 31.0f;
constexpr float kTargetZoneTime = 63.0f;

bool readWholeFile(const std::string& path, std::vector<char>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

void Clip::getAudioFingerPrints(float v, std::ostream& out) {
    const std::string wav = media::temporaryWavPath(filePath);
    std::vector<char> bytes;
    const bool read = !wav.empty() && readWholeFile(wav, &bytes);
    // The WAV file serves only this reading; it goes as soon as it is read
    // (a failed extraction's partial file too), so none is left to fill the disk.
    if (!wav.empty()) {
        ::unlink(wav.c_str());
        platform::untrackTemporaryFile(wav);
    }
    if (!read || bytes.size() <= kWavHeaderBytes) return;

    const uint64_t samples = (bytes.size() - kWavHeaderBytes) / 2;
    const float decay = static_cast<float>(static_cast<double>(v / -1000.0f) + 0.994);
    uint64_t count = 0;
    // The vector's storage is suitably aligned, and 44 is even, so the
    // samples are read in place.
    std::vector<par> list = proccessWavDataPAR(bytes.data() + kWavHeaderBytes, samples, decay,
                                               kBlockSamples, &count, kTargetZoneFrequency,
                                               kTargetZoneTime, out);
    takeLandmarks(std::move(list), samples);

    struct stat st {};
    sizeOfFile = stat(filePath.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;

    const std::string cache = cacheFilePath(filePath);
    // A cache entry that cannot say which file it came from would never be
    // trusted; without the file's identity there is nothing worth writing.
    if (cache.empty() || !identity_) return;
    const std::string reserved = reservedBlockFor(*identity_, maxesAsVector, samples);
    if (!writeMatrixWithMetadata(cache.c_str(), maxesAsVector, reserved.data(), reserved.size(), samples)) {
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
