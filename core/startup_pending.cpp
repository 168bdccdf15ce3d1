// TEMPORARY: see core/startup_pending.h.
#include "core/startup_pending.h"

std::string PluginIni;

void LoadConfig(bool) {}
