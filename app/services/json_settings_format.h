#pragma once

#include <QSettings>

namespace feltmark {

// A QSettings file format that keeps each value's type: one JSON object whose members are
// texts, booleans, numbers and lists of texts. The INI format of the platform reads every
// value back as text and a list of one text as a plain text; this one does not. It is the
// layout of the core's own preferences file, so both read each other's files.
QSettings::Format jsonSettingsFormat();

// False when the file exists and does not read in that layout. QSettings reports such a
// file only to the first QSettings that reads it, and a later one would write over it.
bool jsonSettingsFileReads(const QString& fileName);

}  // namespace feltmark
