#pragma once

#include "app/services/json_settings_format.h"
#include "app/services/qsettings_preferences_store.h"
#include "cli/hhgen/corpus_writer.h"
#include "core/services/startup_metrics.h"
#include "tests/core/test_support.h"

#include <QSettings>
#include <QString>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace feltmark::testing {

// The hero of every generated corpus.
inline const std::string kCorpusHero = "Hero";

// Writes a generated hand-history folder: `hands` hands spread over `files` files.
inline std::filesystem::path writeCorpusFolder(const std::filesystem::path& folder, std::uint64_t hands,
                                               std::uint64_t files, std::uint64_t seed) {
    hhgen::CorpusOptions options;
    options.hands = hands;
    options.files = files;
    options.seed = seed;
    options.hero = kCorpusHero;
    options.out = folder;
    hhgen::writeCorpus(options);
    return folder;
}

// The hand-history files of a folder, by name.
inline std::vector<std::filesystem::path> handHistoryFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".txt") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Keeps every QSettings file of the user scope, in the JSON layout, under the folder.
inline void keepSettingsIn(const TempDir& folder) {
    QSettings::setPath(jsonSettingsFormat(), QSettings::UserScope, QString::fromStdString(folder.str()));
}

// A test's own folder, holding its settings file and cache database, with a preferences
// store there and a startup-metrics recorder that records from the start.
struct TestWorkspace {
    TempDir dir;
    std::shared_ptr<QSettingsPreferencesStore> preferences;
    std::shared_ptr<StartupMetrics> metrics;

    TestWorkspace() {
        keepSettingsIn(dir);
        preferences = std::make_shared<QSettingsPreferencesStore>("feltmark-test", "prefs");
        metrics = std::make_shared<StartupMetrics>(preferences);
        metrics->beginRun();
    }
    ~TestWorkspace() {
        // A holder's loads may outlive its test and still mark, so recorders stay.
        static std::vector<std::shared_ptr<StartupMetrics>> kept;
        kept.push_back(std::move(metrics));
    }

    std::filesystem::path path(const std::string& name) const { return dir.path() / name; }
    std::filesystem::path databasePath() const { return path("feltmark.db"); }
};

namespace detail {
// QCoro's waitFor never returns when the task throws (its loop is quit only on a normal
// end), so the task is awaited here and its exception kept for the caller.
template <typename T>
QCoro::Task<std::optional<T>> captured(QCoro::Task<T> task, std::exception_ptr& error) {
    try {
        co_return co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    co_return std::nullopt;
}
inline QCoro::Task<bool> captured(QCoro::Task<> task, std::exception_ptr& error) {
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    co_return true;
}
}  // namespace detail

// Runs the task's coroutine to its end, with the event loop turning meanwhile; an
// exception of the task is thrown here.
template <typename T>
T finish(QCoro::Task<T> task) {
    std::exception_ptr error;
    auto result = QCoro::waitFor(detail::captured(std::move(task), error));
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace feltmark::testing
