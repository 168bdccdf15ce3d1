#pragma once
// The menu's keys of the configuration: [Controls].
#include "core/ini_reader.h"

namespace ui {

void LoadSettings(const core::IniReader& ini);

}  // namespace ui
