/*
 * Reads the four [Club] switches into the club state; the dance-label switch also seeds club
 * control's own label toggle.
 */
#include "club/settings.h"

#include "club/state.h"

namespace club {

void LoadSettings(const core::IniReader& ini) {
  Club().SyncDances = ini.Switch("Club", "SyncDances", 0);
  Club().LocalCrowd = ini.Switch("Club", "LocalCrowd", 0);
  Club().VideoDance = ini.Switch("Club", "VideoDance", 0);
  Club().DebugDanceLabels = ini.Switch("Club", "DebugDanceLabels", 1);
  Club().control.danceLabels = Club().DebugDanceLabels;
}

}  // namespace club
