#pragma once
// The city traffic's keys of the configuration: [City].
#include "core/ini_reader.h"

namespace city {

void LoadSettings(const core::IniReader& ini);

}  // namespace city
