// How much of a camera movie the extraction of its sound reads, and how long it
// takes, side by side in one run with the ffmpeg command line extracting the
// same sound. Two camera-like movies of about 1 GB each (1080p H.264 at
// 100 Mbit/s with sound interleaved in 1-second chunks): a MOV with 16-bit
// PCM and an MP4 with AAC. Each contender reads the file from disk, not from
// the page cache: its pages are dropped before every run.
//
//   extraction_io_bench [FOLDER] [ROUNDS]   (default: the current folder, 3;
//                                            needs ~2.2 GB)
//
// Bytes read from disk come from each child's rusage (blocks read in); the
// time ratio is the median of the rounds, the contenders taking turns.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "audio_extraction.h"
#include "bench_processes.h"
#include "media_asset.h"

namespace fs = std::filesystem;
using namespace brindle::bench;

namespace {

// What the job does with a movie before analysing it: probe it, then extract.
bool extractAsTheJobDoes(const std::string& movie, const std::string& wav) {
    fs::remove(wav);
    if (!brindle::media::MediaAsset::open(movie).isExportable()) return false;
    return brindle::media::extractAudioToWav(movie, wav).ok();
}

bool extractWithFfmpeg(const std::string& movie, const std::string& wav) {
    return ffmpeg({"-i", movie, "-vn", "-ac", "1", "-ar", "8000", "-c:a", "pcm_s16le", wav});
}

struct Movie {
    std::string title;
    std::string path;
    std::vector<std::string> soundOptions;
};

// Ten seconds of noisy 1080p at 100 Mbit/s with its sound, then repeated by
// copying, interleaved as cameras do: a second of picture, a second of sound.
bool make(const fs::path& folder, const Movie& movie, int repeats) {
    if (fs::exists(movie.path)) return true;
    const std::string piece = (folder / ("piece" + fs::path(movie.path).extension().string())).string();
    std::vector<std::string> arguments = {
        "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=10,noise=alls=12:allf=t", "-f", "lavfi",
        "-i", "aevalsrc=0.3*sin(2*PI*(300+200*sin(t/3))*t)+0.05*(random(0)-0.5)|0.3*sin(2*PI*500*t):s=48000:d=10",
        "-c:v", "libx264", "-preset", "ultrafast", "-b:v", "100M", "-maxrate", "100M", "-bufsize", "50M",
        "-pix_fmt", "yuv420p"};
    arguments.insert(arguments.end(), movie.soundOptions.begin(), movie.soundOptions.end());
    arguments.push_back(piece);
    const std::string partial = movie.path + ".partial";
    const bool made = ffmpeg(arguments) &&
                      ffmpeg({"-stream_loop", std::to_string(repeats - 1), "-i", piece, "-c", "copy",
                              "-chunk_duration", "1000000", "-f", fs::path(movie.path).extension() == ".mov" ? "mov" : "mp4",
                              partial});
    fs::remove(piece);
    if (made) fs::rename(partial, movie.path);
    return made;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path folder = fs::absolute(argc > 1 ? argv[1] : ".") / "extraction_io_bench_files";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    fs::create_directories(folder);
    const std::vector<Movie> movies = {
        {"MOV, H.264 + PCM 16-bit", (folder / "camera.mov").string(), {"-c:a", "pcm_s16le"}},
        {"MP4, H.264 + AAC 192k", (folder / "camera.mp4").string(), {"-c:a", "aac", "-b:a", "192k"}},
    };
    std::printf("making the test movies in %s ...\n", folder.c_str());
    std::fflush(stdout);
    for (const Movie& movie : movies)
        if (!make(folder, movie, 8)) {
            std::fprintf(stderr, "ffmpeg could not make %s\n", movie.path.c_str());
            return 1;
        }

    const std::string ours = (folder / "ours.WAV").string(), theirs = (folder / "ffmpeg.wav").string();
    int status = 0;
    for (const Movie& movie : movies) {
        const double size = static_cast<double>(fs::file_size(movie.path));
        std::vector<double> oursSeconds, ffmpegSeconds;
        Measured lastOurs, lastFfmpeg;
        for (int round = 0; round < rounds; ++round) {
            dropFromCache(movie.path);
            lastOurs = inChild([&] { return extractAsTheJobDoes(movie.path, ours); });
            dropFromCache(movie.path);
            lastFfmpeg = inChild([&] { return extractWithFfmpeg(movie.path, theirs); });
            oursSeconds.push_back(lastOurs.seconds);
            ffmpegSeconds.push_back(lastFfmpeg.seconds);
            if (!lastOurs.ok || !lastFfmpeg.ok) status = 1;
        }
        const double a = median(oursSeconds), b = median(ffmpegSeconds);
        std::printf("\n%s, %.0f MB, read from disk (cold), median of %d:\n", movie.title.c_str(), size / 1e6, rounds);
        std::printf("  %-22s %8s %12s %10s\n", "", "seconds", "disk MB", "of file");
        for (const auto& [name, seconds, measured] : {std::tuple{"extraction", a, lastOurs},
                                                      std::tuple{"ffmpeg command line", b, lastFfmpeg}})
            std::printf("  %-22s %8.2f %12.1f %9.2f%%%s\n", name, seconds, measured.diskBytesRead / 1e6,
                        100.0 * measured.diskBytesRead / size, measured.ok ? "" : "  FAILED");
        std::printf("  extraction reads %.2f %% of the file (goal <= 3 %%); time / ffmpeg = %.2f\n",
                    100.0 * lastOurs.diskBytesRead / size, a / b);
    }
    fs::remove(ours);
    fs::remove(theirs);
    return status;
}
