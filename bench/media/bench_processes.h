// What the media benchmarks share: running a program, running a piece of work
// in a child process of its own (so that its peak memory and its disk reads
// are its own), and keeping a file out of the page cache.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace brindle::bench {

inline bool run(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool ffmpeg(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"});
    return run(arguments);
}

struct Measured {
    double seconds = 0;
    long peakKilobytes = 0;
    long long diskBytesRead = 0;
    bool ok = false;
};

// Runs work (returning whether it succeeded) in a forked child.
template <typename Work>
Measured inChild(Work work) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) ::_exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    Measured measured;
    if (child > 0 && ::wait4(child, &status, 0, &usage) == child) {
        measured.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        measured.peakKilobytes = usage.ru_maxrss;
        measured.diskBytesRead = static_cast<long long>(usage.ru_inblock) * 512;
    }
    measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return measured;
}

// Drops the file's pages from the page cache once they are on disk, so that
// the next reader reads it from the disk (no privileges needed).
inline void dropFromCache(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

}  // namespace brindle::bench
