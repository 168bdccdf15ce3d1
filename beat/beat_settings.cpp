#include "beat/beat_settings.h"

namespace beat {

BeatSettings PluginBeatSettings{};

}  // namespace beat
