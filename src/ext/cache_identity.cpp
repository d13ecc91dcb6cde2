/*
 * Ties a cached landmark list to the media file it came from. The file's identity and a digest of
 * the list are written as text into a fixed-size block; on reading, the same text is built again
 * from the file as it is now and compared byte for byte. Any change to the wording or order of
 * that text therefore makes existing entries fail the comparison.
 */
#include "cache_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}

#include "analysis_units.h"
#include "log.h"

namespace brindle::ext {
namespace {

constexpr const char* kFirstLine = "brindle cache entry 1\n";
constexpr size_t kSliceBytes = 64 * 1024;
// Landmark times are frames of 192 samples; a list computed from the file's
// sound cannot run much past its probed length. The slack covers containers
// whose sound outlasts the stated duration a little.
constexpr double kDurationSlackSeconds = 5.0;
// Applied before the fixed slack: a 100 s file may have 100 * 1.05 + 5 = 110 s of sound.
constexpr double kDurationSlackFactor = 1.05;

// Owns one libavutil MD5 context, freed in the destructor; copying is deleted because two owners
// would free it twice. Allocation can fail, which ok() reports.
class Md5 {
public:
    Md5() : context_(av_md5_alloc()) {
        if (context_) av_md5_init(context_);
    }
    ~Md5() { av_free(context_); }
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    bool ok() const { return context_ != nullptr; }
    void add(const void* data, size_t length) {
        // av_md5_update takes an int length; feed large buffers in pieces.
        const auto* bytes = static_cast<const uint8_t*>(data);
        while (length > 0) {
            const size_t piece = std::min<size_t>(length, 1u << 30);
            av_md5_update(context_, bytes, static_cast<int>(piece));
            bytes += piece;
            length -= piece;
        }
    }
    // Ends the digest, so it is called once, after the last add. Each snprintf writes two digits
    // and a terminator that the next pair overwrites; the last terminator takes the 33rd
    // character.
    std::string hex() {
        uint8_t digest[16];
        av_md5_final(context_, digest);
        char text[33];
        for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
        return std::string(text, 32);
    }

private:
    AVMD5* context_;
};

// Fills the buffer with exactly the length asked for or fails. pread may return less than asked,
// hence the loop, and a return of 0 means the file ended early, for example because it shrank
// after its size was taken.
bool readSlice(int fd, uint64_t at, size_t length, std::vector<uint8_t>& into) {
    into.resize(length);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, into.data() + done, length - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Hashes the sample count and the records as they lie in memory, so the digest also depends on the
// layout of par and the machine's byte order. It is empty when no MD5 context can be had.
std::string listDigest(const std::vector<fingerprint::par>& list, uint64_t samples) {
    Md5 md5;
    if (!md5.ok()) return {};
    md5.add(&samples, sizeof samples);
    md5.add(list.data(), list.size() * sizeof(fingerprint::par));
    return md5.hex();
}

std::string identityText(const MediaIdentity& id) {
    return log::format("size %" PRIu64 "\nmodified %" PRId64 ".%09" PRId64 "\ninode %" PRIu64
                       "\ndevice %" PRIu64 "\ncontent %s\n",
                       id.size, id.modifiedSeconds, id.modifiedNanoseconds, id.inode, id.device,
                       id.contentDigest.c_str());
}

}  // namespace

std::optional<MediaIdentity> mediaIdentityOf(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. The type is checked on the open descriptor, so
    // the file checked is the one read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat info;
    std::optional<MediaIdentity> identity;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        MediaIdentity id;
        id.size = static_cast<uint64_t>(info.st_size);
        id.modifiedSeconds = info.st_mtim.tv_sec;
        id.modifiedNanoseconds = info.st_mtim.tv_nsec;
        id.inode = info.st_ino;
        id.device = info.st_dev;
        // Head, middle and tail: a recording copied over another of the same
        // length and date still differs in these.
        Md5 md5;
        bool read = md5.ok();
        md5.add(&id.size, sizeof id.size);
        std::vector<uint8_t> slice;
        const size_t length = static_cast<size_t>(std::min<uint64_t>(id.size, kSliceBytes));
        // For 200000 bytes the slices of 65536 start at 0, 67232 and 134464. A file no longer than
        // one slice gives offset 0 three times and is read whole each time.
        for (const uint64_t at : {uint64_t{0}, (id.size - length) / 2, id.size - length}) {
            if (!read || !readSlice(fd, at, length, slice)) {
                read = false;
                break;
            }
            md5.add(slice.data(), slice.size());
        }
        if (read) {
            id.contentDigest = md5.hex();
            identity = id;
        }
    }
    ::close(fd);
    return identity;
}

std::string reservedBlockFor(const MediaIdentity& identity, const std::vector<fingerprint::par>& list,
                             uint64_t samples) {
    std::string block = kFirstLine + identityText(identity) + "landmarks " +
                        listDigest(list, samples) + "\n";
    // The text stays well under 400 characters even with the largest numbers, so this pads with
    // newlines and cuts nothing.
    block.resize(kReservedBlockBytes, '\n');
    return block;
}

// The checks run from the entry itself to the media file and then to the list's contents, and the
// first that fails gives the reason. The later ones rely on the earlier: the first line must be
// known to match before offsets are counted from its end.
std::string cacheEntryProblem(const std::string& block, const std::vector<fingerprint::par>& list,
                              uint64_t storedRecordCount, uint64_t samples, const std::optional<MediaIdentity>& current,
                              const media::MediaTime& duration) {
    if (storedRecordCount != list.size()) {
        return log::format("its header counts %" PRIu64 " landmarks, its size %zu",
                           storedRecordCount, list.size());
    }
    if (block.rfind(kFirstLine, 0) != 0) {
        return "it does not say which file it was made from";
    }
    if (!current) return "the media file cannot be read to compare";
    const size_t landmarksAt = block.find("landmarks ");
    // 10 is the length of "landmarks " and 32 that of an MD5 in hex. The identity text before it
    // holds only its own labels, numbers and hex digits, so the first find is the right one.
    if (landmarksAt == std::string::npos ||
        block.compare(landmarksAt + 10, 32, listDigest(list, samples)) != 0) {
        // Cut short, grown, or changed in place: the stored digest no longer
        // fits what the header and the records say.
        return "its landmarks or sample count do not match what was written";
    }
    if (block.compare(std::strlen(kFirstLine), landmarksAt - std::strlen(kFirstLine),
                      identityText(*current)) != 0) {
        return "it was made from another file at this path (size, date, inode or content differ)";
    }
    if (samples == 0 || list.empty() || list.back() != fingerprint::sentinelFor(samples)) {
        return "its list is not closed by the sentinel of its sample count";
    }
    // Rounded down, with the last frame itself allowed: 19300 samples at 192 a frame give 100, so
    // time 100 passes and 101 does not. The closing sentinel goes through the same test.
    const uint64_t frames = samples / units::frameSamples;
    for (const fingerprint::par& landmark : list) {
        if (landmark.time > frames) return "a landmark lies past the end of its sound";
    }
    // Without a probed length there is nothing to hold the sample count against, so the entry
    // passes.
    if (duration.isValid() && duration.value > 0) {
        const double limit =
            (duration.seconds() * kDurationSlackFactor + kDurationSlackSeconds) * units::sampleRate;
        if (static_cast<double>(samples) > limit) {
            return log::format("its %" PRIu64 " samples are far more than the file's %.1f s hold",
                               samples, duration.seconds());
        }
    }
    return {};
}

}  // namespace brindle::ext
