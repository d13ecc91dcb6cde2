// Export of a large movie against copying the same number of bytes with cp on
// the same disk, side by side in one run; and the export's peak memory for a
// short and a four times longer movie, which should not differ.
//
//   export_bench [FOLDER]   (default: the current folder; needs ~5 GB)
//
// The disk is shared with whatever else runs, so each figure is the best of
// three runs, taken in turn.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "composition_export.h"

extern char** environ;
namespace fs = std::filesystem;
using brindle::media::Composition;
using brindle::media::doo;

namespace {

bool run(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ffmpeg(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"});
    return run(arguments);
}

struct Measured {
    double seconds = 0;
    long peakKilobytes = 0;
    bool ok = false;
};

// Runs work in a child process, so that its peak memory is its own.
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
    }
    measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return measured;
}

bool exportMovie(const std::string& movie, const std::string& recording, const std::string& output) {
    const std::optional<Composition> composition =
        doo::createCompositionWithSourceVideoFile(movie, recording, -250.0f);
    if (!composition) return false;
    const auto session = brindle::media::renderComp2(*composition, output, nullptr);
    session->wait();
    return session->succeeded();
}

bool syncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    const bool ok = fd >= 0 && ::fdatasync(fd) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

void dropOutput(const std::string& path) {
    fs::remove(path);
    ::sync();
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path folder = fs::absolute(argc > 1 ? argv[1] : ".") / "export_bench_files";
    fs::create_directories(folder);
    const std::string piece = (folder / "piece.mp4").string();
    const std::string recording = (folder / "recorder.wav").string();
    std::printf("making the test files in %s ...\n", folder.c_str());
    // Ten seconds of 720p at a camera's bit rate, then repeated by copying.
    if (!fs::exists(piece) &&
        !ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=10", "-c:v", "libx264", "-preset",
                 "ultrafast", "-b:v", "50M", "-pix_fmt", "yuv420p", piece}))
        return 1;
    std::vector<std::pair<int, std::string>> movies;
    for (const int repeats : {16, 64}) {
        const std::string movie = (folder / ("movie" + std::to_string(repeats) + ".mp4")).string();
        if (!fs::exists(movie) &&
            !ffmpeg({"-stream_loop", std::to_string(repeats - 1), "-i", piece, "-c", "copy", movie}))
            return 1;
        movies.emplace_back(repeats * 10, movie);
    }
    if (!fs::exists(recording) &&
        !ffmpeg({"-f", "lavfi", "-i", "sine=f=440:r=48000:d=650", "-ac", "2", "-c:a", "pcm_s24le", recording}))
        return 1;

    std::printf("\n%-28s %10s %10s %12s\n", "best of 3", "seconds", "MB/s", "peak RSS MB");
    const std::string output = (folder / "out.MOV").string();
    const std::string copy = (folder / "copy.MOV").string();
    double exportSeconds = 0, copySeconds = 0, copySyncSeconds = 0, userCopySeconds = 0;
    for (const auto& [length, movie] : movies) {
        Measured exported{1e9}, copied{1e9}, copiedSynced{1e9}, userCopied{1e9};
        double megabytes = 0;
        const auto keepBest = [](Measured& best, const Measured& next) {
            if (next.seconds < best.seconds) best.seconds = next.seconds;
            best.peakKilobytes = std::max(best.peakKilobytes, next.peakKilobytes);
            best.ok = next.ok;
        };
        for (int trial = 0; trial < 3; ++trial) {
            dropOutput(output);
            keepBest(exported, inChild([&] { return exportMovie(movie, recording, output); }));
            megabytes = static_cast<double>(fs::exists(output) ? fs::file_size(output) : 0) / 1e6;
            // cp of exactly the bytes the export wrote, on the same disk;
            // then once more with the copy flushed to disk, as the export is.
            dropOutput(copy);
            keepBest(copied, inChild([&] { return run({"cp", output, copy}); }));
            dropOutput(copy);
            keepBest(copiedSynced, inChild([&] { return run({"cp", output, copy}) && syncFile(copy); }));
            dropOutput(copy);
            // cp copies inside the kernel; a remux, like dd, moves every byte
            // through the program.
            keepBest(userCopied, inChild([&] {
                return run({"dd", "if=" + output, "of=" + copy, "bs=1M", "conv=fdatasync", "status=none"});
            }));
            dropOutput(copy);
        }
        char name[64];
        std::snprintf(name, sizeof name, "export, %d s movie", length);
        std::printf("%-28s %10.2f %10.1f %12.1f%s\n", name, exported.seconds, megabytes / exported.seconds,
                    exported.peakKilobytes / 1024.0, exported.ok ? "" : "  FAILED");
        std::printf("%-28s %10.2f %10.1f\n", "  cp, same bytes", copied.seconds, megabytes / copied.seconds);
        std::printf("%-28s %10.2f %10.1f\n", "  cp + fdatasync", copiedSynced.seconds, megabytes / copiedSynced.seconds);
        std::printf("%-28s %10.2f %10.1f\n", "  dd bs=1M + fdatasync", userCopied.seconds, megabytes / userCopied.seconds);
        exportSeconds = exported.seconds;
        copySeconds = copied.seconds;
        copySyncSeconds = copiedSynced.seconds;
        userCopySeconds = userCopied.seconds;
        dropOutput(output);
    }
    std::printf("\nlongest movie: export / cp = %.2f, export / (cp + fdatasync) = %.2f, export / dd = %.2f\n",
                exportSeconds / copySeconds, exportSeconds / copySyncSeconds, exportSeconds / userCopySeconds);
    return 0;
}
