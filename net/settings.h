#pragma once
// The session's keys of the configuration: [Net]; the session takes them at once.
#include "core/ini_reader.h"

namespace net {

void LoadSettings(const core::IniReader& ini);

}  // namespace net
