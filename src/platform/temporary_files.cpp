#include "temporary_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace brindle::platform {
namespace {

// A fixed table, so that the signal handler only reads memory that never
// moves and calls nothing but unlink(2). A slot is free, being changed, or
// holds a path the handler may remove. The states lie together, apart from
// the paths: a scan of the table reads one page, not one page per slot.
enum : int { kFree = 0, kBusy = 1, kReady = 2 };

constexpr int kSlots = 256;
std::atomic<int> states[kSlots] = {};
char paths[kSlots][PATH_MAX] = {};

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void removeAllTracked() {
    for (int i = 0; i < kSlots; ++i) {
        if (states[i].load(std::memory_order_acquire) == kReady) ::unlink(paths[i]);
    }
}

void onSignal(int number) {
    const int saved = errno;
    removeAllTracked();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(number, &fallback, nullptr);
    errno = saved;
    // Pending until the handler returns, then ends the process with this
    // signal, so the parent sees how it ended.
    ::raise(number);
}

}  // namespace

int trackTemporaryFile(const std::string& path) {
    if (path.empty() || path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!states[i].compare_exchange_strong(expected, kBusy, std::memory_order_acquire)) continue;
        std::memcpy(paths[i], path.c_str(), path.size() + 1);
        states[i].store(kReady, std::memory_order_release);
        return i;
    }
    return -1;
}

void untrackTemporaryFile(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    states[slot].store(kFree, std::memory_order_release);
}

void untrackTemporaryFile(const std::string& path) {
    for (int i = 0; i < kSlots; ++i) {
        int expected = kReady;
        if (!states[i].compare_exchange_strong(expected, kBusy, std::memory_order_acquire)) continue;
        const bool same = path == paths[i];
        states[i].store(same ? kFree : kReady, std::memory_order_release);
    }
}

void removeTemporaryFilesOnSignals() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // One cleanup at a time, whichever of the three comes.
    for (const int number : kSignals) sigaddset(&action.sa_mask, number);
    for (const int number : kSignals) ::sigaction(number, &action, nullptr);
}

int createTemporaryFile(const std::string& before, const std::string& after, std::string* path,
                        int* slot) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
        std::string name = before;
        for (const unsigned char r : random) name += kAlphabet[r % (sizeof kAlphabet - 1)];
        name += after;
        const int tracked = trackTemporaryFile(name);
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int error = errno;
            untrackTemporaryFile(tracked);
            errno = error;
            if (error == EEXIST) continue;
            return -1;
        }
        holdTemporaryFile(fd);
        *path = std::move(name);
        *slot = tracked;
        return fd;
    }
    errno = EEXIST;
    return -1;
}

bool holdTemporaryFile(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool isHeld(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    // A lock of our own, on a descriptor of our own, conflicts with every
    // other holder's, ours included; it goes with the descriptor.
    const bool held = !holdTemporaryFile(fd);
    ::close(fd);
    return held;
}

bool removeIfAbandoned(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat info;
    const bool ours = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
    // The lock is released with the descriptor; a live owner holds its own.
    const bool removed = ours && holdTemporaryFile(fd) && ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

}  // namespace brindle::platform
