// Extraction of a movie's sound to the 8000 Hz WAV file, timed side by side
// with the ffmpeg command line doing the same conversion on the same file, and
// the peak memory of one extraction for a short and a ten times longer movie.
// Usage: audio_extraction_bench [minutes, default 10]
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio_extraction.h"

extern char** environ;
namespace fs = std::filesystem;
using brindle::media::extractAudioToWav;

namespace {

#ifndef BRINDLE_FFMPEG_PROGRAM
#define BRINDLE_FFMPEG_PROGRAM "ffmpeg"
#endif

// Runs a program; returns its exit status and, through maxRssKiB, its peak memory.
int run(std::vector<std::string> arguments, long* maxRssKiB = nullptr) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) < 0) return -1;
    if (maxRssKiB) *maxRssKiB = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ffmpeg(std::vector<std::string> arguments, long* maxRssKiB = nullptr) {
    arguments.insert(arguments.begin(), {BRINDLE_FFMPEG_PROGRAM, "-hide_banner", "-loglevel", "error", "-nostdin", "-y"});
    return run(arguments, maxRssKiB);
}

// A camera-like movie: H.264 picture and 48 kHz stereo AAC of a changing tone
// over noise, made once and kept beside the program.
std::string movie(const fs::path& folder, int minutes) {
    const fs::path path = folder / ("movie_" + std::to_string(minutes) + "min.mp4");
    if (fs::exists(path)) return path.string();
    const std::string seconds = std::to_string(minutes * 60);
    std::printf("making a %d-minute movie ...\n", minutes);
    std::fflush(stdout);
    const fs::path partial = folder / "partial.mp4";
    if (ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=" + seconds, "-f", "lavfi", "-i",
                "aevalsrc=0.3*sin(2*PI*(300+200*sin(t/3))*t)+0.05*(random(0)-0.5)|0.3*sin(2*PI*500*t):s=48000:d=" +
                    seconds,
                "-c:v", "libx264", "-preset", "ultrafast", "-b:v", "8M", "-c:a", "aac", "-b:a", "192k",
                partial.string()}) != 0) {
        std::fprintf(stderr, "ffmpeg could not make the movie\n");
        std::exit(1);
    }
    fs::rename(partial, path);
    return path.string();
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double timeOurs(const std::string& input, const fs::path& out) {
    fs::remove(out);
    const auto start = std::chrono::steady_clock::now();
    const auto result = extractAudioToWav(input, out.string());
    const double elapsed = secondsSince(start);
    if (!result.ok()) {
        std::fprintf(stderr, "extraction failed: %s\n", result.error.c_str());
        std::exit(1);
    }
    return elapsed;
}

double timeFfmpeg(const std::string& input, const fs::path& out) {
    const auto start = std::chrono::steady_clock::now();
    if (ffmpeg({"-i", input, "-vn", "-ac", "1", "-ar", "8000", "-c:a", "pcm_s16le", out.string()}) != 0) {
        std::fprintf(stderr, "ffmpeg failed\n");
        std::exit(1);
    }
    return secondsSince(start);
}

// Peak memory of one extraction alone, in a child process of its own.
long peakKiB(const std::string& input, const fs::path& out) {
    fs::remove(out);
    const pid_t child = fork();
    if (child == 0) _exit(extractAudioToWav(input, out.string()).ok() ? 0 : 1);
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    return usage.ru_maxrss;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path() / "audio_extraction_bench_media";
    fs::create_directories(folder);
    const std::string longMovie = movie(folder, minutes);
    const std::string shortMovie = movie(folder, std::max(1, minutes / 10));
    const fs::path ours = folder / "ours.WAV", theirs = folder / "ffmpeg.wav";

    // Warm the page cache, then alternate so both see the same conditions.
    timeFfmpeg(longMovie, theirs);
    std::vector<double> oursTimes, ffmpegTimes;
    for (int round = 0; round < 5; ++round) {
        oursTimes.push_back(timeOurs(longMovie, ours));
        ffmpegTimes.push_back(timeFfmpeg(longMovie, theirs));
    }
    const double a = median(oursTimes), b = median(ffmpegTimes);
    std::printf("%d-minute movie (%.0f MB), median of 5:\n", minutes, fs::file_size(longMovie) / 1e6);
    std::printf("  extraction             %.3f s\n", a);
    std::printf("  ffmpeg command line    %.3f s\n", b);
    std::printf("  ratio                  %.2f (goal <= 1.1)\n", a / b);
    std::printf("  WAV sizes              %ju / %ju bytes\n", static_cast<uintmax_t>(fs::file_size(ours)),
                static_cast<uintmax_t>(fs::file_size(theirs)));

    long ffmpegShort = 0, ffmpegLong = 0;
    ffmpeg({"-i", shortMovie, "-vn", "-ac", "1", "-ar", "8000", "-c:a", "pcm_s16le", theirs.string()}, &ffmpegShort);
    ffmpeg({"-i", longMovie, "-vn", "-ac", "1", "-ar", "8000", "-c:a", "pcm_s16le", theirs.string()}, &ffmpegLong);
    std::printf("peak memory (KiB)        %d min: %ld, %d min: %ld (ffmpeg: %ld, %ld)\n", std::max(1, minutes / 10),
                peakKiB(shortMovie, ours), minutes, peakKiB(longMovie, ours), ffmpegShort, ffmpegLong);
    fs::remove(ours);
    fs::remove(theirs);
    return 0;
}
