// What the alignment after a match costs beside the analysis it follows: a
// ten-minute camera movie of real music (drascula-music) and its recorder
// file, whose clock runs 83 ppm fast. Timed: the job's analysis of both files
// (extraction and fingerprint, no cache), the refinement with the drift fit,
// and the check of a written movie against the camera's sound.
// Usage: align_bench [minutes, default 10]
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "clip.h"
#include "clip_analysis.h"
#include "match_alignment.h"
#include "sync_check.h"

// Builds all its test media with ffmpeg from one master track, so the true offset and drift
// between movie and recording are known by construction. Files that already exist are reused. The
// cache and config directories are then pointed into the media folder before the three steps are
// each run five times and their medians printed. The steps do not feed one another: the refinement
// starts from a computed coarse offset and the check reads a movie that ffmpeg wrote, so each cost
// stands alone.
extern char** environ;
namespace fs = std::filesystem;
using namespace brindle::ext;

namespace {

constexpr const char* kMusic = "/usr/share/scummvm/drascula/audio/";
constexpr int kRecorderRate = 48004;  // labelled 48000: 83 ppm fast
// Seconds into the master at which the camera starts. The filter strings below spell this 5 out as
// text, so change them together.
constexpr double kCameraStart = 5.0;

int ffmpeg(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"});
    std::vector<char*> argv;
    // The pointers reach into the strings of arguments, which must stay unchanged until the spawn
    // returns.
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) < 0) return -1;
    // A child ended by a signal has no exit status and yields -1, so callers need only compare
    // with 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Made once beside the program: file `name` from these ffmpeg arguments.
std::string make(const fs::path& folder, const std::string& name, std::vector<std::string> arguments) {
    const fs::path path = folder / name;
    // A file is recognised by its name alone: after a change to its arguments the old file must be
    // deleted, or it is used again.
    if (fs::exists(path)) return path.string();
    std::printf("making %s ...\n", name.c_str());
    std::fflush(stdout);
    // Written under another name and renamed when complete, so an interrupted run leaves nothing
    // that looks finished. The prefix goes in front because ffmpeg picks the container from the
    // extension.
    const fs::path partial = folder / ("partial-" + name);
    arguments.push_back(partial.string());
    if (ffmpeg(arguments) != 0) {
        std::fprintf(stderr, "ffmpeg could not make %s (is drascula-music installed?)\n", name.c_str());
        std::exit(1);
    }
    fs::rename(partial, path);
    return path.string();
}

struct Times {
    double wall = 0, processor = 0;
};
// The median of five runs: the machine is shared, single runs wander.
template <typename Work>
Times timed(Work work) {
    std::vector<double> wall, processor;
    for (int run = 0; run < 5; ++run) {
        const auto wallStart = std::chrono::steady_clock::now();
        // Counts processor time over all threads of this process, so it can exceed the wall time.
        const std::clock_t cpuStart = std::clock();
        work();
        wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count());
        processor.push_back(static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(processor.begin(), processor.end());
    // Index 2 is the middle of five sorted values. Each list is sorted on its own, so the two
    // medians may come from different runs.
    return {wall[2], processor[2]};
}

}  // namespace

int main(int argc, char** argv) {
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 10;
    const std::string seconds = std::to_string(minutes * 60);
    const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path() / "align_bench_media";
    fs::create_directories(folder);

    // Seven tracks one after the other: twelve minutes of music.
    std::vector<std::string> concat;
    std::string inputs;
    const int tracks[] = {2, 5, 3, 6, 7, 8, 10};
    for (int i = 0; i < 7; ++i) {
        concat.insert(concat.end(), {"-i", std::string(kMusic) + "track" + std::to_string(tracks[i]) + ".ogg"});
        // Builds the pads [0:a] to [6:a] in input order; their number must match n=7 in the concat
        // filter.
        inputs += '[';
        inputs += std::to_string(i);
        inputs += ":a]";
    }
    concat.insert(concat.end(), {"-filter_complex", inputs + "concat=n=7:v=0:a=1,aresample=48000[m]", "-map", "[m]",
                                 "-ac", "1", "-c:a", "pcm_s16le"});
    const std::string master = make(folder, "music.wav", concat);
    // The camera hears the master from 5 s on, dulled, at half volume and under pink noise;
    // asetpts moves its start back to zero.
    const std::string movie = make(
        folder, "camera-" + std::to_string(minutes) + "min.mp4",
        {"-i", master, "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25", "-f", "lavfi", "-i",
         "anoisesrc=color=pink:amplitude=0.042:sample_rate=48000:seed=3", "-filter_complex",
         "[0:a]atrim=start=5:duration=" + seconds + ",asetpts=PTS-STARTPTS,lowpass=f=3000,volume=0.5[c];[2:a]atrim=duration=" +
             seconds + "[n];[c][n]amix=inputs=2:duration=first:normalize=0[a]",
         "-map", "1:v", "-map", "[a]", "-t", seconds, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
         "-c:a", "aac", "-b:a", "128k"});
    // Each second is resampled to 48004 samples and then relabelled as 48000 Hz, so it lasts
    // 1.000083 s and the recording falls 50 ms behind over ten minutes. The 20 extra seconds let
    // it outlast the camera, which stops 5 s after the movie's nominal length.
    const std::string recording =
        make(folder, "recorder-" + std::to_string(minutes) + "min.wav",
             {"-i", master, "-af",
              "atrim=duration=" + std::to_string(minutes * 60 + 20) + ",aresample=" + std::to_string(kRecorderRate) +
                  ",asetrate=48000",
              "-c:a", "pcm_s24le"});
    // The export's result when all went well: the picture and the music in place.
    const std::string written = make(
        folder, "written-" + std::to_string(minutes) + "min.mov",
        {"-i", movie, "-i", master, "-filter_complex", "[1:a]atrim=start=5,asetpts=PTS-STARTPTS[a]", "-map", "0:v",
         "-map", "[a]", "-t", seconds, "-c:v", "copy", "-c:a", "pcm_s24le"});

    // The analysis as the job runs it, without a cache to read.
    const fs::path cache = folder / "cache";
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    std::ostream discard(nullptr);
    const auto analyse = [&] {
        // Emptied before every run, or a later run could find what an earlier one stored.
        fs::remove_all(cache);
        for (const std::string& path : {movie, recording})
            if (!analyseClipNow(Clip::initWithFileUrl(path), discard)) {
                std::fprintf(stderr, "analysis of %s failed\n", path.c_str());
                std::exit(1);
            }
    };
    // The movie's start as a position in the recording, stretched by its clock: 5 * 48004 / 48000
    // = 5.000417 s.
    const double trueOffset = kCameraStart * kRecorderRate / 48000.0;
    // Rounds to whole fingerprint frames of 0.024 s (192 samples at 8000 Hz): 208.35 becomes 208,
    // giving 4.992 s, so the refinement has about 8.4 ms to find.
    const double coarse = static_cast<long>(trueOffset / 0.024 + 0.5) * 0.024;
    MatchAlignment alignment;
    SyncVerdict verdict;
    const Times analysis = timed(analyse);
    const Times refine = timed([&] { alignment = alignMatch(movie, recording, coarse); });
    const Times check = timed([&] { verdict = checkAgainstCameraSound(movie, written); });

    std::printf("%d-minute movie and its recording (true offset %+.6f s, drift %+.1f ppm)\n", minutes, trueOffset,
                (kRecorderRate / 48000.0 - 1) * 1e6);
    std::printf("  %s\n", alignment.note.c_str());
    std::printf("  check: %s (%d clear points, worst lag %.3f ms)\n", verdict.inSync ? "in sync" : verdict.why.c_str(),
                verdict.pointsChecked, verdict.worstLagSeconds * 1000);
    std::printf("%-28s %9s %11s\n", "", "wall (s)", "processor (s)");
    std::printf("%-28s %9.3f %11.3f\n", "analysis of both files", analysis.wall, analysis.processor);
    std::printf("%-28s %9.3f %11.3f\n", "refinement and drift fit", refine.wall, refine.processor);
    std::printf("%-28s %9.3f %11.3f\n", "check of the written movie", check.wall, check.processor);
    // Refinement and check together, as a share of the analysis.
    std::printf("alignment / analysis: %.1f %% of the wall time, %.1f %% of the processor time\n",
                100 * (refine.wall + check.wall) / analysis.wall,
                100 * (refine.processor + check.processor) / analysis.processor);
    fs::remove_all(cache);
    return 0;
}
