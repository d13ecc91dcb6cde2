/*
 * Starts child programs with posix_spawnp and collects their results. startProgram prepares the
 * arguments and output files, waitForExit reaps the child, and runProgram and runProgramCapturing
 * combine the two. Capturing goes through files rather than pipes, so a child that writes a lot
 * cannot block on a full pipe.
 */
#include "programs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

extern char** environ;

namespace fs = std::filesystem;

namespace brindle::testing {
namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

fs::path programFolder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error || ::access(self.parent_path().c_str(), W_OK) != 0) return fs::temp_directory_path();
    return self.parent_path();
}

pid_t startProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& outPath, const std::string& errPath) {
    std::vector<std::string> all = {program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // argv points into the strings of all, so that vector must stay unchanged until the spawn
    // call.
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!outPath.empty())
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!errPath.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = -1;
    // posix_spawnp returns an error number and may leave child undefined on failure, so -1 is set
    // again.
    if (posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

int waitForExit(pid_t child) {
    int status = 0;
    // A signal can interrupt the wait; giving up then would leave the child unreaped.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

bool runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    const pid_t child = startProgram(program, arguments);
    // waitpid with -1 would wait for any child at all, so a failed start must stop here.
    if (child <= 0) return false;
    const int status = waitForExit(child);
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

RunResult runProgramCapturing(const std::string& program, const std::vector<std::string>& arguments) {
    static int runs = 0;
    const fs::path folder = programFolder() / "test_runs";
    fs::create_directories(folder);
    const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(++runs);
    const fs::path outPath = folder / ("out-" + tag), errPath = folder / ("err-" + tag);

    RunResult result;
    const pid_t child = startProgram(program, arguments, outPath.string(), errPath.string());
    if (child > 0) {
        const int status = waitForExit(child);
        // A child killed by signal 9 gives 128 + 9 = 137.
        if (status != -1) result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // A file that was never created reads as an empty string, so a failed start can still return a
    // result, with status -1.
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return result;
}

}  // namespace brindle::testing
