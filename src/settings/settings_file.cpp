#include "settings_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

#include "file_io.h"
#include "file_paths.h"
#include "log.h"
#include "safe_write.h"

namespace brindle::settings {
namespace {

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Walks the text without building anything and stops at the first array or
// object nested deeper than the limit. Building (and later copying or
// destroying) a very deep document recurses once per level; this keeps a
// hand-edited file from ever getting that far.
class DepthCheck : public nlohmann::json::json_sax_t {
public:
    bool tooDeep = false;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool enter() {
        tooDeep = ++depth_ > kMaximumSettingsDepth;
        return !tooDeep;
    }
    bool leave() {
        --depth_;
        return true;
    }
    size_t depth_ = 0;
};

std::string moveAside(const std::string& file) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = file + ".damaged-" + stamp;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string target = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        if (platform::renameWithoutReplacing(file, target)) return target;
        if (errno != EEXIST) return {};
    }
    return {};
}

}  // namespace

FileLock::FileLock(const std::string& file, bool create, std::chrono::milliseconds timeout) {
    const std::string folder = platform::folderOf(file);
    // Every new level private: it holds only this user's settings.
    if (create && !platform::makeFolders(folder, 0700)) {
        error_ = platform::errnoText("cannot create the settings folder", folder);
        return;
    }
    const std::string lockPath = file + ".lock";
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        if (create || errno != ENOENT) error_ = platform::errnoText("cannot open the settings lock", lockPath);
        return;
    }
    // Another process holds the lock only for one read-modify-write; one that
    // keeps it longer is stuck, and waiting for it forever would hang us too.
    const auto giveUp = std::chrono::steady_clock::now() + timeout;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        error_ = errno == EWOULDBLOCK
                     ? log::format("the settings are locked by another process (%s) and stayed "
                                   "locked for %lld ms; gave up waiting",
                                   lockPath.c_str(), static_cast<long long>(timeout.count()))
                     : platform::errnoText("cannot lock the settings", lockPath);
        ::close(fd_);
        fd_ = -1;
        return;
    }
}

FileLock::~FileLock() {
    // Closing the descriptor releases the flock.
    if (fd_ >= 0) ::close(fd_);
}

LoadedFile loadFile(const std::string& file, bool locked) {
    LoadedFile loaded;
    // O_NONBLOCK: opening a named pipe for reading would otherwise wait for a
    // writer. It changes nothing for a regular file. Symbolic links are
    // followed on purpose: a settings file kept among one's dotfiles works.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno != ENOENT) {
            loaded.error = platform::errnoText("cannot read the settings file", file);
            log::line(loaded.error);
        }
        return loaded;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        loaded.error = platform::errnoText("cannot read the settings file", file);
    } else if (!S_ISREG(info.st_mode)) {
        // A device or a pipe has no end (or never answers); it is not ours to
        // move either, so it is left where it is and nothing is written over it.
        loaded.error = log::format("the settings file %s is %s, not a regular file; settings "
                                   "read as empty and are not changed",
                                   file.c_str(), kindOf(info.st_mode));
    }
    std::string bytes;
    if (loaded.error.empty() && !platform::readToEnd(fd, bytes, kMaximumSettingsBytes)) {
        loaded.error = platform::errnoText("cannot read the settings file", file);
    }
    ::close(fd);
    if (!loaded.error.empty()) {
        log::line(loaded.error);
        return loaded;
    }
    // An empty file holds nothing to lose; it reads as empty settings.
    if (bytes.find_first_not_of(" \t\r\n") == std::string::npos) return loaded;

    std::string damage;
    if (bytes.size() > kMaximumSettingsBytes) {
        damage = log::format("is larger than %zu bytes", kMaximumSettingsBytes);
    } else if (DepthCheck depth; !nlohmann::json::sax_parse(bytes, &depth) && depth.tooDeep) {
        damage = log::format("nests lists or objects more than %zu deep", kMaximumSettingsDepth);
    } else {
        nlohmann::json parsed = nlohmann::json::parse(bytes, nullptr, false);
        if (!parsed.is_discarded() && parsed.is_object()) {
            loaded.document = std::move(parsed);
            return loaded;
        }
        damage = "is damaged";
    }
    if (!locked) {
        // Without the lock another process may be replacing the file right
        // now; moving it aside could take away its good copy.
        log::linef("the settings file %s %s; settings read as empty", file.c_str(), damage.c_str());
        return loaded;
    }
    const std::string aside = moveAside(file);
    if (aside.empty()) {
        loaded.error = platform::errnoText("the settings file " + damage + " and cannot be moved aside:", file);
        log::line(loaded.error);
        return loaded;
    }
    log::linef("the settings file %s %s; kept as %s, settings start empty", file.c_str(),
               damage.c_str(), aside.c_str());
    return loaded;
}

Status replaceFile(const std::string& file, const nlohmann::json& document) {
    std::string bytes;
    try {
        bytes = document.dump(2) + "\n";
    } catch (const nlohmann::json::exception& e) {
        // Text that is not UTF-8 cannot be stored in JSON; keep the old file.
        return Failure{std::string("cannot store the settings: ") + e.what()};
    }
    if (bytes.size() > kMaximumSettingsBytes) {
        // It could not be read back: refuse it now rather than lose it later.
        return Failure{log::format("cannot store the settings: they would be larger than %zu bytes",
                                   kMaximumSettingsBytes)};
    }
    // A settings file kept as a link (among one's dotfiles, say) is written
    // at its target, so the link stays.
    platform::SafeWriteOptions options;
    options.subject = "the settings";
    return platform::writeFileSafely(file, {bytes}, options);
}

Status syncFile(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return {};
        return platform::errnoFailure("cannot open the settings file", file);
    }
    const bool flushed = ::fsync(fd) == 0;
    const int cause = errno;
    ::close(fd);
    if (!flushed) return platform::errnoFailure("cannot flush the settings file", file, cause);
    return platform::syncFolder(platform::folderOf(file), "the settings folder");
}

}  // namespace brindle::settings
