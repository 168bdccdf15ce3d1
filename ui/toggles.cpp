/*
 * Flips or steps the bounce settings held in beat::Beat(), writes each change to the configuration
 * at once, and logs it or shows it in the help box. The six switches share FlipAndWrite, which
 * stores 1 or 0 with four decimals. The amplitude and tempo steps get a plan from the beat module
 * and apply its value and its config writes together.
 */
#include "ui/toggles.h"
#include "beat/beat_mark.h"
#include "beat/beat_settings.h"
#include "beat/bounce_settings.h"
#include "beat/dj_state.h"
#include "beat/music_player.h"
#include "beat/state.h"
#include "core/config_file.h"
#include "core/log.h"
#include "ui/help_message.h"
#include "ui/settings_line.h"

namespace ui {

namespace {

// Flips one switch and writes it as the product section's booleans are
// written: "%.4f" of 1 or 0.
bool FlipAndWrite(bool& value, const char* key) {
  value = !value;
  core::WriteConfigText(core::kProductSection, key, beat::FormatFixed(value ? 1.0 : 0.0, 4));
  return value;
}

}  // namespace

void ToggleBounceEnabled() {
  FlipAndWrite(beat::Beat().PluginBounceSettings.Enabled, "Enabled");
  LogSettingsLine("bounce (cars and cutscenes) toggle");
}

void ToggleOtherVehicles() {
  FlipAndWrite(beat::Beat().PluginBounceSettings.OtherVehicles, "OtherVehicles");
  LogSettingsLine("other transport toggle");
}

void ToggleAllPeople() {
  FlipAndWrite(beat::Beat().PluginBounceSettings.AllPeople, "AllPeople");
  LogSettingsLine("all people toggle");
}

void ToggleVegetation() {
  FlipAndWrite(beat::Beat().PluginBounceSettings.Vegetation, "Vegetation");
  LogSettingsLine("vegetation toggle");
}

void ToggleBuildings() {
  // Buildings and street objects log a short on/off line instead of the full settings line.
  core::WriteLogLine(FlipAndWrite(beat::Beat().PluginBounceSettings.Buildings, "Buildings") ? "buildings on"
                                                                                            : "buildings off");
}

void ToggleStreetObjects() {
  core::WriteLogLine(FlipAndWrite(beat::Beat().PluginBounceSettings.StreetObjects, "StreetObjects")
                         ? "street objects on"
                         : "street objects off");
}

void ToggleDjMode() {
  beat::Beat().DjMode = !beat::Beat().DjMode;
  core::WriteConfigSwitch("DJClock", "Enabled", beat::Beat().DjMode);
  // The track stops before the reload, so it never plays on under the DJ.
  if (beat::Beat().DjMode) beat::ResetMusicPlayer(false, std::wstring());
  // Runs after the write, so the reload sees the new [DJClock] Enabled value.
  core::ReloadConfig(false);
  ShowHelpMessageNow(beat::Beat().DjMode ? L"DJ mode ON: waiting for rhythm" : L"DJ mode OFF: local music");
}

void SaveAmplitude(int32_t direction) {
  const beat::SettingStepPlan plan = beat::PlanAmplitudeStep(beat::Beat().PluginBounceSettings.Amplitude, direction);
  // The plan's value and its writes are applied together, so the value in memory and the value in
  // the file stay in step.
  beat::Beat().PluginBounceSettings.Amplitude = plan.amplitude;
  core::WriteConfigValues(plan.writes);
  LogSettingsLine(plan.settingsReason.c_str());
}

void SaveManualTempo(int32_t direction) {
  const beat::SettingStepPlan plan =
      beat::PlanManualTempoStep(beat::Beat().DjMode, beat::Beat().PluginBounceSettings.BPM, direction);
  // A plan marked not to apply, as happens in DJ mode, leaves everything unchanged.
  if (!plan.apply) return;
  // The beat map is switched off here in memory; only plan.writes reach the file.
  beat::Beat().PluginBeatSettings.MusicUseBeatMap = false;
  beat::Beat().PluginBounceSettings.BPM = plan.bpm;
  core::WriteConfigValues(plan.writes);
  LogSettingsLine(plan.settingsReason.c_str());
}

}  // namespace ui
