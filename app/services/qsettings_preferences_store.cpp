/*
 * Opens a fresh QSettings in the JSON format for every call, and open() refuses a file that does
 * not parse, so nothing is written over it. Getters read the raw QVariant and return a value only
 * when its stored type matches, so a key holding another type reads as missing. Setters and remove
 * all go through write(), which syncs and checks the status before returning.
 */
#include "app/services/qsettings_preferences_store.h"

#include "app/services/json_settings_format.h"

#include <QStringList>

namespace feltmark {
namespace {

QString keyOf(const std::string& key) { return QString::fromStdString(key); }

// Accepts every integral and floating type, so a number reads as a double whichever of these the
// variant holds; numeric text does not count.
bool isNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

}  // namespace

QSettingsPreferencesStore::QSettingsPreferencesStore(QString organization, QString application)
    : organization_(std::move(organization)), application_(std::move(application)) {}

QString QSettingsPreferencesStore::fileName() const { return open()->fileName(); }

std::unique_ptr<QSettings> QSettingsPreferencesStore::open() const {
    auto settings =
        std::make_unique<QSettings>(jsonSettingsFormat(), QSettings::UserScope, organization_, application_);
    // If either check fails, the call stops before any value is read or written.
    if (settings->status() == QSettings::FormatError || !jsonSettingsFileReads(settings->fileName())) {
        throw PreferencesError("The preferences file does not read: " + settings->fileName().toStdString());
    }
    return settings;
}

QVariant QSettingsPreferencesStore::read(const std::string& key) const { return open()->value(keyOf(key)); }

void QSettingsPreferencesStore::write(const std::string& key, const QVariant& value) {
    const std::unique_ptr<QSettings> settings = open();
    // An invalid QVariant means "delete the key", which is how remove() reaches here.
    if (value.isValid()) {
        settings->setValue(keyOf(key), value);
    } else {
        settings->remove(keyOf(key));
    }
    // sync() writes now, so a failure shows up in status() before returning instead of being lost
    // when the settings are destroyed.
    settings->sync();
    if (settings->status() != QSettings::NoError) {
        throw PreferencesError("The preferences file cannot be written: " + settings->fileName().toStdString());
    }
}

std::optional<std::string> QSettingsPreferencesStore::getString(const std::string& key) {
    const QVariant value = read(key);
    // Only an exact string type counts; a number or bool stored under the key reads as absent, so
    // 3.0 gives nullopt.
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString().toStdString();
}

std::optional<bool> QSettingsPreferencesStore::getBool(const std::string& key) {
    const QVariant value = read(key);
    if (value.typeId() != QMetaType::Bool) return std::nullopt;
    return value.toBool();
}

std::optional<double> QSettingsPreferencesStore::getDouble(const std::string& key) {
    const QVariant value = read(key);
    if (!isNumber(value)) return std::nullopt;
    return value.toDouble();
}

std::optional<std::vector<std::string>> QSettingsPreferencesStore::getStringList(const std::string& key) {
    const QVariant value = read(key);
    // A list from setStringList comes back from JSON as a variant list. A single item that is not
    // text, as in ["a", 1], makes the whole result nullopt.
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList) return std::nullopt;
    std::vector<std::string> texts;
    for (const QVariant& item : value.toList()) {
        if (item.typeId() != QMetaType::QString) return std::nullopt;
        texts.push_back(item.toString().toStdString());
    }
    return texts;
}

void QSettingsPreferencesStore::setString(const std::string& key, const std::string& value) {
    write(key, QString::fromStdString(value));
}

void QSettingsPreferencesStore::setBool(const std::string& key, bool value) { write(key, value); }

void QSettingsPreferencesStore::setDouble(const std::string& key, double value) { write(key, value); }

void QSettingsPreferencesStore::setStringList(const std::string& key, const std::vector<std::string>& value) {
    QStringList texts;
    for (const std::string& text : value) texts.push_back(QString::fromStdString(text));
    write(key, texts);
}

void QSettingsPreferencesStore::remove(const std::string& key) { write(key, QVariant()); }

}  // namespace feltmark
