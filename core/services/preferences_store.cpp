/*
 * Keeps preferences as one JSON object in a file: the first call under the mutex reads the whole
 * file into values_, getters copy a member out only when its JSON type matches, and each setter or
 * remove changes the object in memory and then rewrites the file. A file that cannot be read or is
 * not an object leaves values_ unset, so every later call retries the read and raises again.
 */
#include "core/services/preferences_store.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace feltmark {

namespace fs = std::filesystem;
using Json = nlohmann::json;

fs::path defaultPreferencesPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    fs::path base;
    // Only an absolute XDG_CONFIG_HOME is used; a relative or empty one falls back to HOME, and
    // with no HOME the path becomes "./.config", relative to the working directory.
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = fs::path(home != nullptr ? home : ".") / ".config";
    }
    return base / "feltmark" / "preferences.json";
}

FilePreferencesStore::FilePreferencesStore(fs::path path) : path_(std::move(path)) {}

Json& FilePreferencesStore::values() {
    // A missing file starts as an empty object, and nothing is created on disk until the first
    // write.
    if (values_) return *values_;
    std::error_code error;
    if (!fs::exists(path_, error)) {
        values_ = Json::object();
        return *values_;
    }
    std::ifstream in(path_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) throw PreferencesError("Cannot read preferences " + path_.string());
    // Without exceptions, malformed text parses to a discarded value that is_object rejects, so
    // bad syntax and a non-object top level raise the same error.
    Json parsed = Json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) throw PreferencesError("Preferences file " + path_.string() + " is not a JSON object");
    values_ = std::move(parsed);
    return *values_;
}

std::optional<Json> FilePreferencesStore::find(const std::string& key, bool (Json::*isType)() const noexcept) {
    std::lock_guard lock(mutex_);
    const Json& all = values();
    const auto found = all.find(key);
    // A key holding a string when a number is asked for returns nothing, just like an absent key.
    if (found == all.end() || !((*found).*isType)()) return std::nullopt;
    return *found;
}

std::optional<std::string> FilePreferencesStore::getString(const std::string& key) {
    const auto value = find(key, &Json::is_string);
    return value ? std::optional(value->get<std::string>()) : std::nullopt;
}

std::optional<bool> FilePreferencesStore::getBool(const std::string& key) {
    const auto value = find(key, &Json::is_boolean);
    return value ? std::optional(value->get<bool>()) : std::nullopt;
}

std::optional<double> FilePreferencesStore::getDouble(const std::string& key) {
    const auto value = find(key, &Json::is_number);
    // is_number also accepts integers, so a stored 3 reads back as 3.0.
    return value ? std::optional(value->get<double>()) : std::nullopt;
}

std::optional<std::vector<std::string>> FilePreferencesStore::getStringList(const std::string& key) {
    const auto value = find(key, &Json::is_array);
    if (!value) return std::nullopt;
    std::vector<std::string> list;
    for (const Json& item : *value) {
        // One non-string item makes the whole list read as missing rather than yielding part of
        // it.
        if (!item.is_string()) return std::nullopt;
        list.push_back(item.get<std::string>());
    }
    return list;
}

void FilePreferencesStore::setString(const std::string& key, const std::string& value) { put(key, value); }
void FilePreferencesStore::setBool(const std::string& key, bool value) { put(key, value); }
void FilePreferencesStore::setDouble(const std::string& key, double value) { put(key, value); }
void FilePreferencesStore::setStringList(const std::string& key, const std::vector<std::string>& value) {
    put(key, value);
}

void FilePreferencesStore::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (values().erase(key) > 0) save();
}

void FilePreferencesStore::put(const std::string& key, Json value) {
    std::lock_guard lock(mutex_);
    // The value changes in memory before save, so when save raises, memory holds the new value
    // while the file keeps the old one.
    values()[key] = std::move(value);
    save();
}

void FilePreferencesStore::save() {
    std::error_code error;
    // A failure here is ignored and then shows up as the write error below.
    fs::create_directories(path_.parent_path(), error);
    const fs::path temporary = path_.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << values_->dump(2) << '\n';
        out.flush();
        if (!out) throw PreferencesError("Cannot write preferences " + temporary.string());
    }
    // The whole new file is written aside first and then renamed over the target, so a failed
    // write leaves the old file in place.
    fs::rename(temporary, path_, error);
    if (error) throw PreferencesError("Cannot write preferences " + path_.string() + ": " + error.message());
}

}  // namespace feltmark
