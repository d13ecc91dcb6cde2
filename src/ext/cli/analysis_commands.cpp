// dubext fingerprint and dubext match: one file's analysis, and one comparison
// of a movie with a recording, done exactly as the sync job does them.
#include <nlohmann/json.hpp>

#include <iostream>
#include <memory>
#include <optional>

#include "cache_file.h"
#include "analysis_units.h"
#include "cli_support.h"
#include "clip_analysis.h"
#include "command.h"
#include "log.h"
#include "match_alignment.h"
#include "settings_suite.h"
#include "sync_summary.h"

namespace brindle::cli {
namespace {

// File names need not be UTF-8; JSON text must be. A name that is not is
// shown with replacement characters rather than ending the program.
constexpr auto kReplaceInvalidUtf8 = nlohmann::json::error_handler_t::replace;

// Filled in by the command line parser and read only when the command runs.
struct FingerprintOptions {
    bool json = false;
    Verbosity verbosity;
    std::vector<std::string> files;
};

// The count is read from the cache file's header rather than from the clip; the second argument is
// the room allowed for the reserved block.
uint64_t cachedSampleCount(const std::string& cacheFile) {
    constexpr size_t kReservedRoom = 1000;
    return fingerprint::readCachedSampleCount(cacheFile.c_str(), kReservedRoom);
}

// The clip of a file, analysed unless its fingerprint is cached.
std::shared_ptr<ext::Clip> analysedClip(const std::string& path, const Verbosity& verbosity, bool* wasCached) {
    std::shared_ptr<ext::Clip> clip = ext::Clip::initWithFileUrl(path);
    // Must be read before the analysis: afterwards the same flag says whether the clip has a
    // fingerprint at all, and a fresh analysis would look cached.
    if (wasCached) *wasCached = clip->alreadyAnalyzed;
    // A stream without a buffer drops what is written to it, so the analysis has somewhere to
    // write when the verbosity asks for no figures.
    std::ostream discard(nullptr);
    std::ostream* numeric = numericStream(verbosity);
    ext::analyseClipNow(clip, numeric ? *numeric : discard);
    return clip;
}

// Why a clip has no fingerprint: the analysis's own problem, else what the
// file is (missing, a folder, unreadable, without sound).
std::string whyNotAnalysed(const ext::Clip& clip) {
    return clip.analysisProblem.empty() ? whyNoSound(clip.filePath) : clip.analysisProblem;
}

// Works through the files one by one. A file that fails turns the exit status to failed for good,
// but those after it are still analysed and reported.
ExitStatus runFingerprint(const FingerprintOptions& options) {
    applyVerbosity(options.verbosity);
    if (!temporaryFolderReady()) return ExitStatus::failed;
    ExitStatus status = ExitStatus::done;
    nlohmann::json results = nlohmann::json::array();
    for (const std::string& path : absolutePaths(options.files)) {
        bool wasCached = false;
        const auto clip = analysedClip(path, options.verbosity, &wasCached);
        const std::string cacheFile = ext::Clip::cacheFilePath(path);
        const bool analysed = clip->alreadyAnalyzed;
        // Without a fingerprint the count is 0 and the cache file is not opened.
        const uint64_t samples = analysed ? cachedSampleCount(cacheFile) : 0;
        if (!analysed) status = ExitStatus::failed;
        if (options.json) {
            // The keys are the same whatever the outcome, so a reader of the JSON need not test
            // for them: a failed file has an empty cache_file, 0 samples and its reason in
            // problem, which is empty on success.
            results.push_back({{"file", path},
                               {"analysed", analysed},
                               {"cached", wasCached},
                               {"cache_file", analysed ? cacheFile : ""},
                               {"samples", samples},
                               {"landmarks", clip->numberOfMaxes},
                               {"problem", analysed ? "" : whyNotAnalysed(*clip)}});
        } else if (analysed) {
            std::cout << displayPath(path) << ": " << clip->numberOfMaxes << " landmarks from " << samples
                      << " samples (" << (wasCached ? "cached" : "analysed") << "), cache file "
                      << displayPath(cacheFile) << "\n";
        } else {
            std::cout << displayPath(path) << ": could not be analysed: " << whyNotAnalysed(*clip) << "\n";
        }
    }
    // Printed once after the loop, so that the output is a single valid array; the plain text
    // lines come out file by file instead.
    if (options.json) std::cout << results.dump(2, ' ', false, kReplaceInvalidUtf8) << "\n";
    return status;
}

// strength means something only when strengthOption was given on the command line, as its 0 is
// also a value the user could type. addMatchCommand sets the pointer, and the parser's app owns
// the option behind it.
struct MatchOptions {
    bool json = false;
    Verbosity verbosity;
    float strength = 0;
    CLI::Option* strengthOption = nullptr;
    std::string movie;
    std::string audio;
};

// Settles the strength, analyses both files, compares them and refines the offset of a match. A
// comparison that finds no match still prints its figures; only the exit status and the matched
// field or line tell it apart.
ExitStatus runMatch(const MatchOptions& options) {
    applyVerbosity(options.verbosity);
    // Counting the uses of the option tells an explicit --strength 0 from none given.
    const bool strengthGiven = options.strengthOption->count() > 0;
    // The stored strength is read once, here, when none is given.
    const std::optional<double> stored =
        strengthGiven ? std::optional<double>(options.strength)
                      : settings::SettingsSuite().doubleForKey(settings::kStrengthKey);
    // Checked before any analysis, so the user does not wait for two files to be analysed only to
    // be asked for a setting.
    if (!stored) {
        std::cerr << "dubext match: no match strength is set. Give one with --strength S, or set it: "
                     "run dubhost, or dubhost --strength 0.5\n";
        return ExitStatus::needsUser;
    }
    if (!temporaryFolderReady()) return ExitStatus::failed;
    const std::string moviePath = absolutePath(options.movie);
    const std::string audioPath = absolutePath(options.audio);
    const auto movie = analysedClip(moviePath, options.verbosity, nullptr);
    const auto audio = analysedClip(audioPath, options.verbosity, nullptr);
    // Both files have been through the analysis by now, but only the first without a fingerprint
    // is reported, the movie before the recording.
    for (const auto& clip : {movie, audio})
        if (!clip->alreadyAnalyzed) {
            std::cerr << "dubext: " << displayPath(clip->filePath) << ": could not be analysed: "
                      << whyNotAnalysed(*clip) << "\n";
            return ExitStatus::failed;
        }

    std::ostream discard(nullptr);
    std::ostream* numeric = numericStream(options.verbosity);
    std::ostream& out = numeric ? *numeric : discard;
    const ext::Clip::Comparison result = movie->compareToClip(audio, static_cast<float>(*stored), out);
    // A match is refined exactly as the job refines it before writing.
    ext::MatchAlignment alignment;
    // The matcher counts in frames. This conversion stands as the reported offset when nothing
    // matched; for a match it is the starting point that alignMatch takes, and its result replaces
    // the whole alignment. So offset_seconds may differ a little from offset_frames converted.
    alignment.offsetSeconds = units::framesToSeconds(result.offset);
    if (result.matched) alignment = ext::alignMatch(moviePath, audioPath, alignment.offsetSeconds);
    // The matcher's figure is its score; "strength" is the setting it is held against.
    if (options.json) {
        // ordered_json keeps the keys in the order written here, where plain json would sort them
        // by name.
        const nlohmann::ordered_json object = {{"movie", moviePath},
                                               {"audio", audioPath},
                                               {"matched", result.matched},
                                               {"offset_frames", result.offset},
                                               {"offset_seconds", alignment.offsetSeconds},
                                               {"drift_ppm", alignment.driftPpm},
                                               {"drift_corrected", alignment.driftApplied},
                                               {"score", result.strength},
                                               {"variance", result.variance}};
        // An indent of -1 puts the object on one line.
        std::cout << object.dump(-1, ' ', false, kReplaceInvalidUtf8) << "\n";
    } else {
        std::cout << (result.matched ? "matched" : "no match") << "\n"
                  << log::format("offset: %+.3f s\n", alignment.offsetSeconds);
        // The drift line appears only when there is something to say about it. The JSON has the
        // drift figures each time but does not mark a doubtful one; there it shows as not
        // corrected.
        if (alignment.driftApplied || alignment.driftDoubtful)
            std::cout << log::format("drift: %+.1f ppm (%s)\n", alignment.driftPpm,
                                     alignment.driftApplied ? "corrected" : "doubtful, not corrected");
        std::cout << log::format("score: %g\nvariance: %g\n", result.strength, result.variance);
    }
    // A finished comparison without a match has its own status, so a script can tell it from a
    // failed analysis.
    return result.matched ? ExitStatus::done : ExitStatus::nothingMatched;
}

}  // namespace

// Registers the subcommand and returns it with the action to run after parsing. The parser keeps
// the addresses of the option fields and writes to them after this function has returned, so the
// options live on the heap and the action's copy of the pointer keeps them alive. A local struct
// would leave those addresses dangling.
Command addFingerprintCommand(CLI::App& app) {
    auto options = std::make_shared<FingerprintOptions>();
    CLI::App* fingerprint = app.add_subcommand(
        "fingerprint", "Analyse files as the sync job does (cache first) and report their fingerprints");
    fingerprint->add_flag("--json", options->json, "Print a JSON array, one object per file");
    addVerbosityFlags(*fingerprint, options->verbosity, false);
    fingerprint->add_option("files", options->files, "Media files")->required();
    return {fingerprint, [options] { return runFingerprint(*options); }};
}

// Shares its options with the returned action in the same way as the fingerprint command.
Command addMatchCommand(CLI::App& app) {
    auto options = std::make_shared<MatchOptions>();
    CLI::App* match = app.add_subcommand(
        "match", "Compare a movie with a recording as the sync job does and print the offset, the "
                 "matcher's score and variance");
    match->add_flag("--json", options->json,
                    "Print one object {movie, audio, matched, offset_frames, offset_seconds, drift_ppm, drift_corrected, "
                    "score, variance}");
    addVerbosityFlags(*match, options->verbosity, false);
    // The option itself is kept, not just its value, because runMatch asks it whether it was
    // given.
    options->strengthOption =
        match->add_option("--strength", options->strength, "The match strength to hold the score against (default: the stored setting)");
    // Positional arguments are filled in the order they are added, so the movie must be registered
    // before the recording.
    match->add_option("movie", options->movie, "The movie")->required();
    match->add_option("audio", options->audio, "The recording")->required();
    return {match, [options] { return runMatch(*options); }};
}

}  // namespace brindle::cli
