#include "ui/toggles.h"

#include "beat/beat_mark.h"
#include "beat/beat_settings.h"
#include "beat/bounce_settings.h"
#include "beat/dj_state.h"
#include "beat/music_player.h"
#include "core/config_file.h"
#include "core/log.h"
#include "ui/help_message.h"
#include "ui/settings_line.h"

namespace {

// Flips one switch and writes it as the product section's booleans are
// written: "%.4f" of 1 or 0.
bool FlipAndWrite(bool& value, const char* key) {
  value = !value;
  WriteConfigText(kProductSection, key, FormatFixed(value ? 1.0 : 0.0, 4));
  return value;
}

}  // namespace

void ToggleBounceEnabled() {
  FlipAndWrite(PluginBounceSettings.Enabled, "Enabled");
  LogSettingsLine("bounce (cars and cutscenes) toggle");
}

void ToggleOtherVehicles() {
  FlipAndWrite(PluginBounceSettings.OtherVehicles, "OtherVehicles");
  LogSettingsLine("other transport toggle");
}

void ToggleAllPeople() {
  FlipAndWrite(PluginBounceSettings.AllPeople, "AllPeople");
  LogSettingsLine("all people toggle");
}

void ToggleVegetation() {
  FlipAndWrite(PluginBounceSettings.Vegetation, "Vegetation");
  LogSettingsLine("vegetation toggle");
}

void ToggleBuildings() {
  WriteLogLine(FlipAndWrite(PluginBounceSettings.Buildings, "Buildings") ? "buildings on" : "buildings off");
}

void ToggleStreetObjects() {
  WriteLogLine(FlipAndWrite(PluginBounceSettings.StreetObjects, "StreetObjects") ? "street objects on"
                                                                                 : "street objects off");
}

void ToggleDjMode() {
  DjMode = !DjMode;
  WriteConfigSwitch("DJClock", "Enabled", DjMode);
  // The track stops before the reload, so it never plays on under the DJ.
  if (DjMode) ResetMusicPlayer(false, std::wstring());
  ReloadConfig(false);
  ShowHelpMessageNow(DjMode ? L"DJ mode ON: waiting for rhythm" : L"DJ mode OFF: local music");
}

void SaveAmplitude(int32_t direction) {
  const SettingStepPlan plan = PlanAmplitudeStep(PluginBounceSettings.Amplitude, direction);
  PluginBounceSettings.Amplitude = plan.amplitude;
  WriteConfigValues(plan.writes);
  LogSettingsLine(plan.settingsReason.c_str());
}

void SaveManualTempo(int32_t direction) {
  const SettingStepPlan plan = PlanManualTempoStep(DjMode, PluginBounceSettings.BPM, direction);
  if (!plan.apply) return;
  PluginBeatSettings.MusicUseBeatMap = false;
  PluginBounceSettings.BPM = plan.bpm;
  WriteConfigValues(plan.writes);
  LogSettingsLine(plan.settingsReason.c_str());
}
