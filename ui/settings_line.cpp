/*
 * Formats the bounce settings as one log line, and writes single values into the product section
 * with four decimals.
 */
#include <cstdio>

#include "beat/beat_mark.h"
#include "beat/state.h"
#include "core/config_file.h"
#include "core/log.h"
#include "ui/settings_line.h"

namespace ui {

std::string FormatSettingsLine(const char* reason, const beat::BounceSettings& s) {
  char buffer[160];
  // A null reason prints as empty, longer output is cut at 159 characters, and BPM loses its
  // fraction, so 120.4 prints as bpm=120.
  int n = std::snprintf(buffer, sizeof(buffer),
                        "%s cars=%d other=%d people=%d plants=%d bpm=%.0f amplitude=%.3f easing=%d",
                        reason ? reason : "", s.Enabled ? 1 : 0, s.OtherVehicles ? 1 : 0, s.AllPeople ? 1 : 0,
                        s.Vegetation ? 1 : 0, s.BPM, s.Amplitude, static_cast<int>(s.Easing));
  // An encoding error gives an empty string instead of the buffer's contents.
  if (n < 0) return std::string();
  return std::string(buffer);
}

void LogSettingsLine(const char* reason) {
  core::WriteLogLine(FormatSettingsLine(reason, beat::Beat().PluginBounceSettings));
}

void WriteSettingValue(const char* key, double value) {
  core::WriteConfigText(core::kProductSection, key, beat::FormatFixed(value, 4));
}

}  // namespace ui
