#pragma once
// The beat clock's keys of the configuration: [Quorlatine] bounce and music,
// [DJClock], and [Club] MuteGameMusic.
#include "core/ini_reader.h"

namespace beat {

// Reads the keys into the beat's state and reconfigures the DJ clock.
// allowImport only decides whether the automatic music import check is armed.
void LoadSettings(const core::IniReader& ini, bool allowImport);

}  // namespace beat
