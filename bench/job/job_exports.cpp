// The exports of a sync job alone: each movie with its recording placed at a
// given offset, all started at once and waited for, as the job starts them
// once its comparisons are done. job_bench.sh times it beside the whole job.
//
//   job_exports OFFSET_FRAMES MOVIE RECORDING OUTPUT [OFFSET_FRAMES MOVIE RECORDING OUTPUT ...]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "composition_export.h"

using brindle::media::Composition;
using brindle::media::doo;

int main(int argc, char** argv) {
    if (argc < 5 || (argc - 1) % 4 != 0) {
        std::fprintf(stderr, "usage: job_exports OFFSET_FRAMES MOVIE RECORDING OUTPUT [...]\n");
        return 2;
    }
    brindle::media::WorkRunner runner;
    std::vector<std::shared_ptr<brindle::media::ExportSession>> sessions;
    for (int i = 1; i < argc; i += 4) {
        const std::optional<Composition> composition =
            doo::createCompositionWithSourceVideoFile(argv[i + 1], argv[i + 2], std::strtof(argv[i], nullptr));
        if (!composition) {
            std::fprintf(stderr, "no composition for %s\n", argv[i + 1]);
            return 1;
        }
        sessions.push_back(brindle::media::renderComp2(*composition, argv[i + 3], nullptr, runner));
    }
    runner.wait();
    bool ok = true;
    for (const auto& session : sessions) ok = ok && session->succeeded();
    return ok ? 0 : 1;
}
