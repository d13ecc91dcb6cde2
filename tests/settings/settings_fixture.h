// A private settings home for each test: XDG_CONFIG_HOME points into a fresh
// temporary folder, and log lines are captured instead of reaching the journal.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "captured_log.h"
#include "user_folders.h"

// Gives each test a folder named after the process and the test, so tests running at the same time
// do not meet. SetUp empties the folder and sets the variable before the capture begins, and
// TearDown undoes the steps in reverse. The file helpers ask for the settings path on each call,
// so they follow the variable.
class SettingsHome : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("brindle-settings-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        journal = std::make_unique<brindle::testing::CapturedLog>();
    }
    void TearDown() override {
        journal.reset();
        ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(root);
    }

    std::filesystem::path settingsFile() const { return brindle::platform::settingsFilePath(); }

    void writeSettingsFile(const std::string& text) const {
        // SetUp makes only root, not the folders below it, so tests can check that reading creates
        // nothing.
        std::filesystem::create_directories(settingsFile().parent_path());
        std::ofstream(settingsFile()) << text;
    }

    std::string readSettingsFile() const {
        std::ifstream in(settingsFile());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::vector<std::string> capturedLines() const { return journal->lines(); }

    std::filesystem::path root;
    std::unique_ptr<brindle::testing::CapturedLog> journal;  // its lines during the test
};
