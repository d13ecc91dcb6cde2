/*
 * Turns a finished sync, or one that never ran, into the JSON text that --json prints. syncJson
 * sorts the job's clips and earlier outputs into the lists of skipped and unanalysed files, and
 * passes each movie outcome through movieJson. The reasons come from whyNotWritten and whyNoSound,
 * so the document and the printed summary give the same causes.
 */
#include "sync_json.h"

#include <nlohmann/json.hpp>

#include "sync_summary.h"

namespace brindle::cli {
namespace {

using Json = nlohmann::ordered_json;

// A stable word per outcome, for scripts to compare against.
const char* outcomeWord(ext::MovieOutcome::Kind kind) {
    using Kind = ext::MovieOutcome::Kind;
    // No default case: a compiler that checks switches can then point out a new kind that has no
    // word here.
    switch (kind) {
        case Kind::exporting: return "unfinished";
        case Kind::exported: return "written";
        case Kind::paired: return "would-write";
        case Kind::noAudioSelected: return "no-recording-selected";
        case Kind::noMatch: return "no-match";
        case Kind::strengthNotSet: return "strength-not-set";
        case Kind::outputExists: return "output-exists";
        case Kind::exportFailed: return "export-failed";
        case Kind::notInSync: return "not-in-sync";
    }
    return "unknown";
}

// An empty audioPath means no recording was matched; recording and offset are then null, since an
// offset of 0 would read as a start at the same moment.
Json movieJson(const ext::MovieOutcome& o) {
    const bool matched = !o.audioPath.empty();
    Json movie = {{"movie", o.moviePath},
                  {"recording", matched ? Json(o.audioPath) : Json()},
                  {"offset_seconds", matched ? Json(o.offsetSeconds) : Json()},
                  {"drift_ppm", o.driftMeasured ? Json(o.driftPpm) : Json()},
                  {"drift_corrected", o.driftApplied},
                  {"output", o.outputPath},
                  {"outcome", outcomeWord(o.kind)},
                  {"written", o.kind == ext::MovieOutcome::Kind::exported}};
    const std::string why = whyNotWritten(o);
    movie["why"] = why.empty() ? Json() : Json(why);
    return movie;
}

Json fileJson(const std::string& path, const std::string& why) { return {{"file", path}, {"why", why}}; }

}  // namespace

std::string syncJson(const SyncJsonInput& input) {
    // Made as arrays at once, because a default Json prints as null: with no job the lists are
    // still [] for a script to loop over.
    Json movies = Json::array(), skipped = Json::array(), problems = Json::array();
    if (input.job) {
        const ext::SyncJob& job = *input.job;
        for (const auto& clip : job.objectArray) {
            // The two tests are independent, so one clip can stand in both lists.
            if (!clip->analysisProblem.empty()) problems.push_back(fileJson(clip->filePath, clip->analysisProblem));
            if (clip->numberOfAudioTracks == 0) skipped.push_back(fileJson(clip->filePath, whyNoSound(clip->filePath)));
        }
        for (const std::string& path : job.earlierOutputs)
            skipped.push_back(fileJson(path, "an earlier output of this tool"));
        for (const ext::MovieOutcome& o : job.outcomes()) movies.push_back(movieJson(o));
    }
    const Json document = {{"status", code(input.status)},
                           {"dry_run", input.dryRun},
                           {"problem", input.problem.empty() ? Json() : Json(input.problem)},
                           {"movies", movies},
                           {"skipped", skipped},
                           {"not_analysed", problems},
                           {"not_approved", input.notApproved}};
    // File names need not be UTF-8; JSON text must be.
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace brindle::cli
