// What dubext sync tells a person at its end: a line for each file that took
// no part (and why), and one per movie: the recording it matched, where the
// recording lies, and the new movie, or why there is none.
#pragma once

#include <ostream>
#include <string>

#include "movie_outcome.h"
#include "sync_job.h"

namespace brindle::cli {

// Why a selected file with no sound took no part: "no such file", "a folder:
// select the files in it", "cannot be read" or "no sound track".
const char* whyNoSound(const std::string& path);

// Where the recording was placed: "+37.357 s", with the drift when one was
// measured worth correcting, or measured beyond belief.
std::string describePlacement(const ext::MovieOutcome& outcome);

// Why a movie got no new movie, naming the file concerned; empty when it got
// one (or, in a dry run, would get one).
std::string whyNotWritten(const ext::MovieOutcome& outcome);

// What became of one movie after its name: "REC at +6.000 s -> OUT", or
// ", not written: " and the cause with the file it concerns.
std::string describeOutcome(const ext::MovieOutcome& outcome);

// Whether the outcome is a failure a person must hear of even with --quiet.
bool isFailure(const ext::MovieOutcome& outcome);

// The whole summary; with onlyFailures, just the lines of what went wrong.
void printSummary(const ext::SyncJob& job, std::ostream& out, bool onlyFailures);

}  // namespace brindle::cli
