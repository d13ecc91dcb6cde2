// dubext cache: where the cache of analyses lives, how much it holds against
// its limit, and --clear to empty it.
#include <nlohmann/json.hpp>

#include <iostream>
#include <memory>

#include "cache_limit.h"
#include "cli_support.h"
#include "command.h"
#include "log.h"
#include "settings_suite.h"

namespace brindle::cli {
namespace {

// Filled in by the parser and read by runCache only after parsing; with neither flag set the
// command only reports.
struct CacheOptions {
    bool clear = false;
    bool json = false;
};

// "12.3 MB", "4.0 GB": sizes as file managers show them (1 MB = 1,000,000 bytes).
std::string sizeText(uint64_t bytes) {
    // The unit is picked before rounding: 12,345,678 bytes passes the 1e6 test and reads "12.3
    // MB", while 999 falls through to "999 bytes".
    const double value = static_cast<double>(bytes);
    if (value >= 1e9) return log::format("%.1f GB", value / 1e9);
    if (value >= 1e6) return log::format("%.1f MB", value / 1e6);
    if (value >= 1e3) return log::format("%.0f kB", value / 1e3);
    return log::format("%llu bytes", static_cast<unsigned long long>(bytes));
}

std::string entriesText(size_t count) {
    return count == 1 ? std::string("1 analysis") : log::format("%zu analyses", count);
}

// Measuring comes first, so a cache that cannot be measured ends in failed before anything is
// cleared.
ExitStatus runCache(const CacheOptions& options) {
    const ext::CacheSize before = ext::measureCache();
    if (!before.error.empty()) {
        std::cerr << "dubext cache: " << before.error << "\n";
        return ExitStatus::failed;
    }
    const uint64_t limit = ext::cacheLimitBytes();
    ext::CacheRemoval removal;
    if (options.clear) removal = ext::clearCache();
    // Clearing may leave entries behind, so what remains is measured afresh; without --clear the
    // first measurement still holds and is reused.
    const ext::CacheSize now = options.clear ? ext::measureCache() : before;
    if (options.json) {
        nlohmann::json out = {{"folder", now.folder},
                              {"bytes", now.bytes},
                              {"entries", now.entries},
                              {"limit_bytes", limit},
                              {"settings_file", settings::SettingsSuite().filePath()}};
        // The "cleared" key exists only with --clear; "bytes" and "entries" at the top level then
        // describe what is left.
        if (options.clear) out["cleared"] = {{"entries", removal.entries}, {"bytes", removal.bytes}};
        // A folder name on Linux can hold bytes that are not UTF-8, on which dump would throw by
        // default; replace prints a substitute character instead.
        std::cout << out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        return ExitStatus::done;
    }
    if (options.clear) {
        std::cout << "Cleared " << entriesText(removal.entries) << " (" << sizeText(removal.bytes) << ").";
        if (now.entries > 0)
            std::cout << " Kept " << entriesText(now.entries) << " that a running job still needs.";
        std::cout << "\n";
    }
    std::cout << "Cache folder: " << displayPath(now.folder) << "\n"
              << "It holds " << entriesText(now.entries) << " in " << sizeText(now.bytes) << ", of at most "
              << sizeText(limit) << " (\"" << settings::kCacheLimitKey << "\" in "
              << displayPath(settings::SettingsSuite().filePath()) << ").\n";
    return ExitStatus::done;
}

}  // namespace

Command addCacheCommand(CLI::App& app) {
    // CLI11 writes through references to these fields while parsing, after this function has
    // returned. The callback's copy of the pointer keeps them alive until then and for the run.
    auto options = std::make_shared<CacheOptions>();
    CLI::App* cache = app.add_subcommand(
        "cache", "Show where the analyses of files are kept and how much room they take; the least "
                 "recently used are dropped beyond the limit set in the settings file");
    cache->add_flag("--clear", options->clear,
                    "Remove every kept analysis (files are analysed again when next used)");
    cache->add_flag("--json", options->json, "Print one JSON object instead");
    return {cache, [options] { return runCache(*options); }};
}

}  // namespace brindle::cli
