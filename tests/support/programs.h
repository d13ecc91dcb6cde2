// Running programs from a test (argument vector, no shell) and the folder
// beside the test program where tests keep what they make.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace brindle::testing {

// The test program's own folder, where made files outlive one run; the
// temporary folder when that cannot be written (the permission tests run as
// an ordinary user).
std::filesystem::path programFolder();

// Starts program (a path, or a name looked up on PATH) with these arguments
// and returns its process id, -1 on failure. Standard input is /dev/null;
// standard output and error go to the given files, or stay the test's own
// when a path is empty.
pid_t startProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& outPath = {}, const std::string& errPath = {});

// Waits for a started program and returns its waitpid status.
int waitForExit(pid_t child);

// Runs program with these arguments; true when it exits with status 0.
bool runProgram(const std::string& program, const std::vector<std::string>& arguments);

// Runs program and returns its exit status (128 + signal when killed, -1
// when it did not start) with what it wrote on standard output and error.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};
RunResult runProgramCapturing(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace brindle::testing
