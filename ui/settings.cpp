/*
 * Reads [Controls] Layout, defaulting to "auto", into Ui().KeyLayout through ParseKeyLayout.
 */
#include "ui/settings.h"

#include "ui/key_layout.h"
#include "ui/state.h"

namespace ui {

void LoadSettings(const core::IniReader& ini) {
  Ui().KeyLayout = ParseKeyLayout(ini.Text("Controls", "Layout", "auto", 16));
}

}  // namespace ui
