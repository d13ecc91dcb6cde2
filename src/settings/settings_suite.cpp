/*
 * Stores and reads single keys of a JSON settings file. All reads go through snapshot(), which
 * loads the document once and lets the typed getters of SettingsSnapshot pick from it; the suite's
 * own getters take a fresh snapshot per call, so two calls in a row may see different states of
 * the file. The setters funnel into update(), which locks, loads, lets a callback alter one value
 * and writes the whole document back. A refused name leaves path_ empty, which snapshot(),
 * update() and synchronize() test first.
 */
#include "settings_suite.h"

#include <cmath>

#include "log.h"
#include "settings_file.h"

namespace brindle::settings {
namespace {

// The name becomes one component of a path: a slash or ".." would lead out of the suites folder,
// and a NUL would cut the path short once passed on as a C string.
bool plainFolderName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The folder that holds every suite, this suite's own folder among them.
std::string suitesFolder() { return platform::xdgBaseFolder(platform::XdgBase::config); }

}  // namespace

SettingsSuite::SettingsSuite(const std::string& suiteName) {
    if (!plainFolderName(suiteName)) {
        error_ = "\"" + suiteName + "\" is not a usable settings suite name";
        return;
    }
    path_ = suiteName == platform::kSuiteName ? platform::settingsFilePath()
                                               : suitesFolder() + "/" + suiteName + "/settings.json";
}

std::optional<nlohmann::json> SettingsSnapshot::objectForKey(const std::string& key) const {
    const auto found = document_.find(key);
    if (found == document_.end()) return std::nullopt;
    return *found;
}

std::optional<double> SettingsSnapshot::doubleForKey(const std::string& key) const {
    const auto value = objectForKey(key);
    // Integers pass too, so a stored 3 reads as 3.0, while the string "3" reads as absent. Without
    // the test get<double>() would throw on a string.
    if (!value || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

float SettingsSnapshot::floatForKey(const std::string& key) const {
    // A value of another kind gives 0 as well; use doubleForKey to tell a stored 0 from none.
    return static_cast<float>(doubleForKey(key).value_or(0.0));
}

std::optional<bool> SettingsSnapshot::boolForKey(const std::string& key) const {
    const auto value = objectForKey(key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

std::optional<std::vector<std::string>> SettingsSnapshot::stringArrayForKey(const std::string& key) const {
    const auto value = objectForKey(key);
    if (!value) return std::nullopt;
    if (!value->is_array()) {
        log::linef("settings key \"%s\" is not a list; read as absent", key.c_str());
        return std::nullopt;
    }
    std::vector<std::string> strings;
    for (const auto& entry : *value) {
        // ["a", 5, "b"] gives {"a", "b"}, so positions can differ from the stored list. An empty
        // list gives an empty vector, not nullopt.
        if (entry.is_string()) strings.push_back(entry.get<std::string>());
    }
    return strings;
}

SettingsSnapshot SettingsSuite::snapshot() const {
    SettingsSnapshot snapshot;
    if (path_.empty()) return snapshot;
    // Files are replaced by rename, so a read without the lock still sees a
    // whole file; only a lock that cannot be had is worth a line.
    FileLock lock(path_, false);
    if (!lock.error().empty()) log::line(lock.error());
    // Passing held() keeps an unlocked read from renaming a damaged file that another process may
    // be replacing at that moment.
    LoadedFile loaded = loadFile(path_, lock.held());
    if (loaded.document.is_object()) snapshot.document_ = std::move(loaded.document);
    return snapshot;
}

std::optional<nlohmann::json> SettingsSuite::objectForKey(const std::string& key) const {
    return snapshot().objectForKey(key);
}

std::optional<double> SettingsSuite::doubleForKey(const std::string& key) const {
    return snapshot().doubleForKey(key);
}

std::optional<bool> SettingsSuite::boolForKey(const std::string& key) const { return snapshot().boolForKey(key); }

Status SettingsSuite::setBool(bool value, const std::string& key) {
    return setObject(nlohmann::json(value), key);
}

float SettingsSuite::floatForKey(const std::string& key) const { return snapshot().floatForKey(key); }

std::optional<std::vector<std::string>> SettingsSuite::stringArrayForKey(const std::string& key) const {
    return snapshot().stringArrayForKey(key);
}

Status SettingsSuite::update(const std::string& key, const Change& change) {
    if (path_.empty()) return Failure{error_};
    // Held until return, so it also covers replaceFile below.
    FileLock lock(path_, true);
    if (!lock.held()) return Failure{lock.error()};
    LoadedFile loaded = loadFile(path_);
    // The document is empty after a failed load, so writing it back would lose all the other keys.
    if (!loaded.writable()) return Failure{loaded.error + "; the settings were not changed"};

    std::optional<nlohmann::json> value;
    if (const auto found = loaded.document.find(key); found != loaded.document.end()) {
        value = *found;
    }
    // The callback works on a copy, so a failure leaves nothing to undo. It must not write through
    // the suite itself, as that would wait for the lock held here.
    if (Status status = change(value); !status.ok()) return status;
    if (value) {
        loaded.document[key] = std::move(*value);
    } else {
        // Only an empty optional removes the key; a JSON null is a value and is stored. Erasing an
        // absent key does nothing, yet the file is still rewritten.
        loaded.document.erase(key);
    }
    return replaceFile(path_, loaded.document);
}

Status SettingsSuite::setObject(const nlohmann::json& value, const std::string& key) {
    return update(key, [&](std::optional<nlohmann::json>& slot) {
        slot = value;
        return Status{};
    });
}

Status SettingsSuite::setDouble(double value, const std::string& key) {
    // The JSON library writes NaN and infinities as null, which doubleForKey would then read as
    // absent.
    if (!std::isfinite(value)) return Failure{"\"" + key + "\" must be a finite number"};
    return setObject(nlohmann::json(value), key);
}

Status SettingsSuite::setStringArray(const std::vector<std::string>& value, const std::string& key) {
    return setObject(nlohmann::json(value), key);
}

Status SettingsSuite::removeObjectForKey(const std::string& key) {
    return update(key, [](std::optional<nlohmann::json>& slot) {
        slot.reset();
        return Status{};
    });
}

Status SettingsSuite::synchronize() {
    if (path_.empty()) return Failure{error_};
    FileLock lock(path_, false);
    return syncFile(path_);
}

}  // namespace brindle::settings
