// How long GNOME Files waits for our menu at one selection change: the built
// module, loaded as GNOME Files loads it, is asked for the selection's items
// and then for the folder background's items (what GNOME Files 43 does at
// every change), with the real dubext and dubext-menu on PATH and an approved
// folder of real camera-like files. Goal: at most 50 ms for 2 files, 200 ms
// for any number.
//
//   menu_wait_bench [ROUNDS]   (default 7; the median and the worst are shown)
//
// The machine's load counts in every wall-clock figure, so the processor time
// of the programs the module starts is shown beside it (about the wait on an
// idle machine); `dubext --help` and `dubext-menu --help` are timed too, as
// the cost of merely starting each program.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmodule.h>
#include <nautilus-extension.h>

extern "C" {
#include "module_loader.h"
#include "test_file_info.h"
}

extern char** environ;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

bool run(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const bool started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return started && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Processor time of the programs this process started and waited for: on a
// busy machine, what the wait would be on an idle one.
double childrenCpuMilliseconds() {
    rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct Figures {
    double median = 0, worst = 0, cpuMedian = 0;
};

template <typename F>
Figures timeRounds(int rounds, F&& once) {
    std::vector<double> times, cpu;
    for (int i = 0; i < rounds; ++i) {
        const double cpuStart = childrenCpuMilliseconds();
        const auto start = Clock::now();
        once();
        times.push_back(milliseconds(Clock::now() - start));
        cpu.push_back(childrenCpuMilliseconds() - cpuStart);
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    return {times[times.size() / 2], times.back(), cpu[cpu.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    char templ[] = "/tmp/brindle-menu-bench-XXXXXX";
    if (g_mkdtemp(templ) == nullptr) return 1;
    const fs::path root = templ, card = root / "Card";
    fs::create_directories(card);
    g_setenv("XDG_CONFIG_HOME", (root / "config").c_str(), TRUE);
    g_setenv("XDG_CACHE_HOME", (root / "cache").c_str(), TRUE);
    const std::string path = std::string(BRINDLE_DUBEXT_DIR) + ":" + (g_getenv("PATH") ? g_getenv("PATH") : "/usr/bin:/bin");
    g_setenv("PATH", path.c_str(), TRUE);

    const fs::path movie = root / "movie.mp4", recording = root / "recording.wav", avchd = root / "movie.mts";
    if (!run({BRINDLE_FFMPEG, "-v", "error", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=25:duration=10",
              "-f", "lavfi", "-i", "sine=frequency=440:duration=10", "-c:v", "libx264", "-preset", "ultrafast",
              "-c:a", "aac", "-shortest", movie.string()}) ||
        !run({BRINDLE_FFMPEG, "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=10", "-ar", "48000",
              "-c:a", "pcm_s24le", recording.string()}) ||
        !run({BRINDLE_FFMPEG, "-v", "error", "-i", movie.string(), "-c", "copy", "-f", "mpegts", avchd.string()}) ||
        !run({"dubext", "add-location", card.string()})) {
        std::fprintf(stderr, "menu_wait_bench: cannot make the scene\n");
        return 1;
    }

    char* why = nullptr;
    GTypeModule* module = module_loader_load(BRINDLE_NAUTILUS_MODULE, &why);
    if (module == nullptr) {
        std::fprintf(stderr, "menu_wait_bench: %s\n", why);
        return 1;
    }
    const GType* types = nullptr;
    int count = 0;
    module_loader_types(module, &types, &count);
    auto* provider = NAUTILUS_MENU_PROVIDER(g_object_new(types[0], nullptr));
    NautilusFileInfo* folder = test_file_info_new(card.c_str());

    for (const char* program : {"dubext", "dubext-menu"}) {
        const Figures start = timeRounds(rounds, [&] { run({program, "--help"}); });
        std::printf("starting %s (--help): median %.1f ms, worst %.1f ms, processor %.1f ms\n", program,
                    start.median, start.worst, start.cpuMedian);
    }
    std::printf("%-28s %6s %10s %10s %14s\n", "selection", "files", "median ms", "worst ms", "processor ms");

    // A camera card: movies and sidecar pictures, with one recording last or
    // none. dubext-menu reads MP4 itself and hands AVCHD's MPEG-TS over to dubext.
    const struct {
        const char* label;
        const char* extension;
        bool withRecording;
    } scenes[] = {{"movies, one recording last", ".MP4", true},
                  {"movies only", ".MP4", false},
                  {"AVCHD .MTS, one recording", ".MTS", true}};
    for (const auto& scene : scenes) {
        const bool withRecording = scene.withRecording;
        for (const int files : {2, 20, 200}) {
            for (const auto& entry : fs::directory_iterator(card)) fs::remove(entry.path());
            GList* selection = nullptr;
            for (int i = 0; i < files; ++i) {
                const bool last = i == files - 1;
                const fs::path file = last && withRecording ? card / "ZOOM0001.WAV"
                                      : i % 5 == 4 ? card / ("C" + std::to_string(i) + ".JPG")
                                                   : card / ("C" + std::to_string(i) + scene.extension);
                if (file.extension() == ".JPG")
                    std::ofstream(file, std::ios::binary) << "\xFF\xD8\xFF\xE0 picture";
                else
                    fs::copy_file(file.extension() == ".WAV"   ? recording
                                  : file.extension() == ".MTS" ? avchd
                                                               : movie,
                                  file);
                selection = g_list_append(selection, test_file_info_new(file.c_str()));
            }
            std::string title;
            const Figures wait = timeRounds(rounds, [&] {
                GList* items = nautilus_menu_provider_get_file_items(provider, selection);
                GList* background = nautilus_menu_provider_get_background_items(provider, folder);
                if (items != nullptr) {
                    gchar* label = nullptr;
                    g_object_get(items->data, "label", &label, nullptr);
                    title = label != nullptr ? label : "";
                    g_free(label);
                }
                nautilus_menu_item_list_free(items);
                nautilus_menu_item_list_free(background);
            });
            std::printf("%-28s %6d %10.1f %10.1f %14.1f   %s\n", scene.label, files, wait.median, wait.worst,
                        wait.cpuMedian, title.c_str());
            g_list_free_full(selection, g_object_unref);
        }
    }
    g_object_unref(folder);
    g_object_unref(provider);
    fs::remove_all(root);
    return 0;
}
