#pragma once

#include "core/services/preferences_store.h"

#include <QSettings>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace feltmark {

// The preferences store of the desktop app: QSettings at the platform's standard place
// for a user's settings (on Linux $XDG_CONFIG_HOME/feltmark/preferences.json), in the
// JSON layout of jsonSettingsFormat. Every call opens its own QSettings, so the store
// can be used from any thread. Each write reaches the disk before it returns. A file
// that does not read is never overwritten: every call then raises PreferencesError, so
// the file is checked before each use (it is small).
class QSettingsPreferencesStore final : public PreferencesStore {
public:
    explicit QSettingsPreferencesStore(QString organization = QStringLiteral("feltmark"),
                                       QString application = QStringLiteral("preferences"));

    // Where the values are kept.
    QString fileName() const;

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
    std::unique_ptr<QSettings> open() const;
    QVariant read(const std::string& key) const;
    void write(const std::string& key, const QVariant& value);

    QString organization_;
    QString application_;
};

}  // namespace feltmark
