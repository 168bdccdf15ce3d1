#pragma once
// The club's keys of the configuration: [Club].
#include "core/ini_reader.h"

namespace club {

void LoadSettings(const core::IniReader& ini);

}  // namespace club
