#pragma once
// The settings line of the log and the single-value write into [Quorlatine].
#include <string>

#include "beat/bounce_settings.h"

namespace ui {

// "<reason> cars=%d other=%d people=%d plants=%d bpm=%.0f amplitude=%.3f easing=%d"
// cut to 159 characters.
std::string FormatSettingsLine(const char* reason, const beat::BounceSettings& settings);

// Logs the settings line of PluginBounceSettings with the reason.
void LogSettingsLine(const char* reason);

// Writes the value as "%.4f" under [Quorlatine] of "Quorlatine.ini".
void WriteSettingValue(const char* key, double value);

}  // namespace ui
