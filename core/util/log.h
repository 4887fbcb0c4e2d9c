#pragma once

#include <functional>
#include <string_view>

namespace feltmark {

// Writes one line to the console log (stderr unless a sink is installed).
void logLine(std::string_view line);

// Replaces where log lines go; an empty function restores stderr. Used by tests and
// by the desktop app to route lines into its own log.
void setLogSink(std::function<void(std::string_view)> sink);

}  // namespace feltmark
