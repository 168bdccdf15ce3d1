#pragma once
// The plug-in's configuration: LoadConfig reads every key of "Quorlatine.ini"
// that shapes the running session into the settings of each subsystem.
#include "core/config_file.h"
#include "core/ini_number.h"

namespace app {

// Reads the configuration into every subsystem's settings and ends with the
// settings line "config loaded". allowImport only decides whether the
// automatic music import check is armed.
void LoadConfig(bool allowImport);

}  // namespace app
