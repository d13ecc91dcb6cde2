#include "cli_support.h"

#include <filesystem>
#include <iostream>

extern "C" {
#include <libavutil/log.h>
}

#include "log.h"
#include "output_name.h"
#include "user_folders.h"

namespace brindle::cli {

std::string absolutePath(const std::string& argument) {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(argument, error);
    return error ? argument : path.string();
}

std::vector<std::string> absolutePaths(const std::vector<std::string>& arguments) {
    std::vector<std::string> paths;
    for (const std::string& a : arguments) paths.push_back(absolutePath(a));
    return paths;
}

std::string targetFolder(const std::string& targetOption, const std::vector<std::string>& files) {
    if (!targetOption.empty()) return absolutePath(targetOption);
    if (!files.empty()) return ext::directoryPart(absolutePath(files.front()));
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::string(".") : here.string();
}

std::string displayPath(const std::string& path) {
    std::string text;
    for (unsigned char c : path) {
        if (c == '\\') {
            text += "\\\\";
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\t') {
            text += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            static const char* hex = "0123456789abcdef";
            text += "\\x";
            text += hex[c >> 4];
            text += hex[c & 15];
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

bool temporaryFolderReady() {
    const platform::FolderResult folder = platform::privateTemporaryDirectory();
    if (folder.ok()) return true;
    std::cerr << "dubext: the private temporary folder cannot be used: " << folder.error << "\n";
    return false;
}

void printHowToApprove(std::ostream& out) {
    out << "No folder is approved yet. Approve the folder that holds your files with:\n"
           "    dubext add-location DIR\n";
}

std::string shellWord(const std::string& path) {
    if (!path.empty() && path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                "0123456789/._+-,:@%") == std::string::npos)
        return path;
    std::string word = "'";
    for (const char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

std::string notApprovedText(const std::vector<ext::NotApprovedFile>& notApproved) {
    std::string text = "Not in an approved folder, so not used:\n";
    for (const ext::NotApprovedFile& file : notApproved) text += "    " + displayPath(file.path) + "\n";
    text += "Approve the folder (Brindle Approved Locations, or the command below), then try again:\n";
    for (const std::string& folder : ext::foldersToApprove(notApproved))
        text += "    dubext add-location " + shellWord(displayPath(folder)) + "\n";
    return text;
}

std::ostream* numericStream(bool verbose) { return verbose ? &std::cerr : nullptr; }

void quietMediaLibraries() { av_log_set_level(AV_LOG_QUIET); }

void beVerbose() {
    log::setVerbose(true);
    av_log_set_level(AV_LOG_WARNING);
}

}  // namespace brindle::cli
