/*
 * Prints a line for each clip with a problem and returns false if one could not be analysed. A
 * clip that was analysed but not cached gets a line too, yet leaves the result true.
 */
#include "analysis_problems.h"

#include "cli_support.h"

namespace brindle::cli {

bool printAnalysisProblems(const std::vector<std::shared_ptr<ext::Clip>>& clips, std::ostream& out) {
    bool allAnalysed = true;
    for (const auto& clip : clips) {
        if (!clip->analysisProblem.empty()) {
            allAnalysed = false;
            out << displayPath(clip->filePath) << ": could not be analysed: " << clip->analysisProblem << "\n";
        } else if (!clip->cacheProblem.empty()) {
            out << displayPath(clip->filePath) << ": analysed, but not cached for next time: "
                << clip->cacheProblem << "\n";
        }
    }
    return allAnalysed;
}

}  // namespace brindle::cli
