// Export of a large movie against copying the same bytes on the same disk,
// side by side in one run: each round exports, then copies the new movie with
// cp and flushes the copy to disk (the export flushes its movie before giving
// it its name), and the ratio of the two is taken round by round. Then the
// export's peak memory for a short and a four times longer movie, which should
// not differ; and four exports of the short movie run one, two and four at a
// time, which says how many exports one disk takes at once.
//
//   export_bench [FOLDER] [ROUNDS]   (default: the current folder, 3; ~5 GB)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_processes.h"
#include "composition_export.h"

namespace fs = std::filesystem;
using brindle::media::Composition;
using brindle::media::doo;
using namespace brindle::bench;

namespace {

bool exportMovie(const std::string& movie, const std::string& recording, const std::string& output) {
    const std::optional<Composition> composition =
        doo::createCompositionWithSourceVideoFile(movie, recording, -250.0f);
    if (!composition) return false;
    brindle::media::WorkRunner runner;
    const auto session = brindle::media::renderComp2(*composition, output, nullptr, runner);
    runner.wait();
    return session->succeeded();
}

bool syncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    const bool ok = fd >= 0 && ::fdatasync(fd) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

// Removes the file and lets the disk finish what is pending, so that the next
// contender starts on a quiet disk.
void drop(const std::string& path) {
    fs::remove(path);
    ::sync();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs count exports of movie, at most atOnce at a time, each in a process of
// its own; the seconds until the last one ended.
double exportsAtOnce(const std::string& movie, const std::string& recording, const fs::path& folder, int count,
                     int atOnce) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> running;
    for (int i = 0; i < count; ++i) {
        if (static_cast<int>(running.size()) == atOnce) {
            ::waitpid(running.front(), nullptr, 0);
            running.erase(running.begin());
        }
        const std::string output = (folder / ("at_once_" + std::to_string(i) + ".MOV")).string();
        fs::remove(output);
        const pid_t child = ::fork();
        if (child == 0) ::_exit(exportMovie(movie, recording, output) ? 0 : 1);
        running.push_back(child);
    }
    for (const pid_t child : running) ::waitpid(child, nullptr, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (int i = 0; i < count; ++i) drop((folder / ("at_once_" + std::to_string(i) + ".MOV")).string());
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path folder = fs::absolute(argc > 1 ? argv[1] : ".") / "export_bench_files";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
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

    const std::string output = (folder / "out.MOV").string();
    const std::string copy = (folder / "copy.MOV").string();
    int status = 0;
    std::printf("\nmedians of %d rounds, contenders in turn; the sources in the page cache\n", rounds);
    std::printf("%-22s %9s %9s %9s %9s %9s %10s\n", "", "MB", "export s", "cp s", "cp+sync s", "/ cp", "/ cp+sync");
    long peak[2] = {0, 0};
    for (size_t m = 0; m < movies.size(); ++m) {
        const auto& [length, movie] = movies[m];
        std::vector<double> exported, copied, synced, toCopy, toSynced;
        double megabytes = 0;
        for (int round = 0; round < rounds; ++round) {
            drop(output);
            const Measured e = inChild([&] { return exportMovie(movie, recording, output); });
            if (!e.ok) status = 1;
            peak[m] = std::max(peak[m], e.peakKilobytes);
            megabytes = static_cast<double>(fs::exists(output) ? fs::file_size(output) : 0) / 1e6;
            ::sync();
            const Measured c = inChild([&] { return run({"cp", output, copy}); });
            drop(copy);
            const Measured s = inChild([&] { return run({"cp", output, copy}) && syncFile(copy); });
            drop(copy);
            exported.push_back(e.seconds);
            copied.push_back(c.seconds);
            synced.push_back(s.seconds);
            toCopy.push_back(e.seconds / c.seconds);
            toSynced.push_back(e.seconds / s.seconds);
        }
        drop(output);
        char name[64];
        std::snprintf(name, sizeof name, "%d s movie", length);
        std::printf("%-22s %9.0f %9.2f %9.2f %9.2f %9.2f %10.2f%s\n", name, megabytes, median(exported),
                    median(copied), median(synced), median(toCopy), median(toSynced), status ? "  FAILED" : "");
    }
    std::printf("goal: export / (cp + fdatasync) <= 1.1 for the longest movie\n");
    std::printf("\npeak memory of one export: %.1f MB (%d s movie), %.1f MB (%d s movie)\n", peak[0] / 1024.0,
                movies[0].first, peak[1] / 1024.0, movies[1].first);

    // The same four exports, one, two and four at a time, in turn each round.
    constexpr int kExports = 4;
    std::vector<double> seconds[3];
    const int atOnce[3] = {1, 2, 4};
    for (int round = 0; round < rounds; ++round)
        for (int i = 0; i < 3; ++i)
            seconds[i].push_back(exportsAtOnce(movies[0].second, recording, folder, kExports, atOnce[i]));
    std::printf("\n%d exports of the %d s movie to one disk, median of %d:\n", kExports, movies[0].first, rounds);
    for (int i = 0; i < 3; ++i)
        std::printf("  %d at a time: %6.2f s  (%.2f of one at a time)\n", atOnce[i], median(seconds[i]),
                    median(seconds[i]) / median(seconds[0]));
    return status;
}
