/*
 * Supplies the messages and checks that subcommands share, and sets how much the log and FFmpeg's
 * libraries say. Text for people goes through displayPath, text to paste into a shell through
 * shellWord. The libraries are silenced by quietMediaLibraries first, and applyVerbosity raises
 * them again, so it has to run later.
 */
#include "cli_support.h"

#include <iostream>

extern "C" {
#include <libavutil/log.h>
}

#include "log.h"
#include "user_folders.h"

namespace brindle::cli {

std::string displayPath(const std::string& path) {
    std::string text;
    // The unsigned type matters: as a signed char, UTF-8 bytes from 0x80 up would be negative and
    // be escaped as control characters. Byte 0x1b becomes \x1b, its high half 1 and low half 11
    // picking the digits.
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
    const Result<std::string> folder = platform::privateTemporaryDirectory();
    if (folder) return true;
    std::cerr << "dubext: the private temporary folder cannot be used: " << folder.error() << "\n";
    return false;
}

std::string howToApproveText() {
    return "No folder is approved yet. Approve the folder that holds your files with:\n"
           "    dubext add-location DIR\n";
}

std::string shellWord(const std::string& path) {
    // An empty path skips this return and becomes '', which a shell still counts as a word.
    if (!path.empty() && path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                "0123456789/._+-,:@%") == std::string::npos)
        return path;
    std::string word = "'";
    // Nothing can be escaped inside single quotes, so each quote closes the word, adds \' and
    // reopens it: it's becomes 'it'\''s'.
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

std::string strengthNotSetText() {
    return "No match strength is set, so matching is off and nothing was written.\n"
           "Set it: run dubhost, or dubhost --strength 0.5\n";
}

void addVerbosityFlags(CLI::App& command, Verbosity& verbosity, bool withQuiet) {
    command.add_flag("--verbose", verbosity.verbose, "Also print the log lines on standard error");
    command.add_flag("--debug", verbosity.debug, "Like --verbose, and also print the matcher's numeric trace");
    if (withQuiet)
        command.add_flag("--quiet,-q", verbosity.quiet, "Print only errors");
}

void applyVerbosity(const Verbosity& verbosity) {
    // Returning here leaves the libraries' level as it was; --debug alone is enough to get past.
    if (!verbosity.verbose && !verbosity.debug) return;
    log::setVerbose(true);
    av_log_set_level(AV_LOG_WARNING);
}

std::ostream* numericStream(const Verbosity& verbosity) { return verbosity.debug ? &std::cerr : nullptr; }

void quietMediaLibraries() { av_log_set_level(AV_LOG_QUIET); }

}  // namespace brindle::cli
