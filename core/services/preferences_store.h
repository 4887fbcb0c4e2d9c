#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace feltmark {

// The preferences store could not be read or written.
class PreferencesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A small persistent key-value store of texts, booleans, reals and lists of texts. A value
// read as another type than it was stored reads as missing. Implementations raise
// PreferencesError when the store itself fails. The desktop app backs it with QSettings.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    virtual std::optional<std::string> getString(const std::string& key) = 0;
    virtual std::optional<bool> getBool(const std::string& key) = 0;
    virtual std::optional<double> getDouble(const std::string& key) = 0;
    virtual std::optional<std::vector<std::string>> getStringList(const std::string& key) = 0;

    virtual void setString(const std::string& key, const std::string& value) = 0;
    virtual void setBool(const std::string& key, bool value) = 0;
    virtual void setDouble(const std::string& key, double value) = 0;
    virtual void setStringList(const std::string& key, const std::vector<std::string>& value) = 0;
    virtual void remove(const std::string& key) = 0;
};

// $XDG_CONFIG_HOME/feltmark/preferences.json, else ~/.config/feltmark/preferences.json.
std::filesystem::path defaultPreferencesPath();

// Preferences kept in one JSON file, read at first use and rewritten whole (through a
// temporary file and a rename) on every change. A file that does not read is never
// overwritten: every call then raises PreferencesError.
class FilePreferencesStore final : public PreferencesStore {
public:
    explicit FilePreferencesStore(std::filesystem::path path = defaultPreferencesPath());

    const std::filesystem::path& path() const { return path_; }

    std::optional<std::string> getString(const std::string& key) override;
    std::optional<bool> getBool(const std::string& key) override;
    std::optional<double> getDouble(const std::string& key) override;
    std::optional<std::vector<std::string>> getStringList(const std::string& key) override;

    void setString(const std::string& key, const std::string& value) override;
    void setBool(const std::string& key, bool value) override;
    void setDouble(const std::string& key, double value) override;
    void setStringList(const std::string& key, const std::vector<std::string>& value) override;
    void remove(const std::string& key) override;

private:
    // The loaded values; call with the mutex held.
    nlohmann::json& values();
    // A copy of the stored value when it has the asked type.
    std::optional<nlohmann::json> find(const std::string& key, bool (nlohmann::json::*isType)() const noexcept);
    void put(const std::string& key, nlohmann::json value);
    void save();

    std::filesystem::path path_;
    std::mutex mutex_;
    std::optional<nlohmann::json> values_;
};

}  // namespace feltmark
