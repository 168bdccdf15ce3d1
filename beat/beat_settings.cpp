#include "beat/beat_settings.h"

BeatSettings PluginBeatSettings{};
