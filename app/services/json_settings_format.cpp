/*
 * Supplies the read and write callbacks that QSettings uses for the JSON format, plus a check that
 * a file on disk parses. Reading copies each top-level member into the map, and writing turns the
 * whole map into one indented object.
 */
#include "app/services/json_settings_format.h"

#include <QFile>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

namespace feltmark {
namespace {

bool readJson(QIODevice& device, QSettings::SettingsMap& map) {
    const QByteArray bytes = device.readAll();
    // A blank or whitespace-only file reads as no settings, so a freshly created file counts as
    // readable.
    if (bytes.trimmed().isEmpty()) return true;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Any other top-level shape, such as an array or a bare number, is a format error.
    if (error.error != QJsonParseError::NoError || !document.isObject()) return false;
    const QJsonObject object = document.object();
    for (auto member = object.begin(); member != object.end(); ++member) map.insert(member.key(), member->toVariant());
    return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map) {
    QJsonObject object;
    for (auto entry = map.begin(); entry != map.end(); ++entry) {
        object.insert(entry.key(), QJsonValue::fromVariant(entry.value()));
    }
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // A short write counts as failure.
    return device.write(bytes) == bytes.size();
}

}  // namespace

bool jsonSettingsFileReads(const QString& fileName) {
    QFile file(fileName);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) return false;
    QSettings::SettingsMap ignored;
    return readJson(file, ignored);
}

QSettings::Format jsonSettingsFormat() {
    // The format is registered once, on first use, and later calls get the same format id.
    static const QSettings::Format format = QSettings::registerFormat("json", readJson, writeJson);
    return format;
}

}  // namespace feltmark
