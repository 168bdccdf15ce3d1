#pragma once
// The plug-in's start-up: paths, exception handlers and crash log, the
// start-up line, verification, configuration, the render patches in one
// all-or-nothing pass, and the event handlers. The DLL runs it once from the
// constructor of its one plug-in object; host tests and tools call it
// themselves on a synthetic game.
#include <cstdint>
#include <optional>
#include <string>

#include "game/events.h"
#include "game/game_addr.h"
#include "game/patch.h"

namespace app {

enum class StartupOutcome {
  Inert,           // verification refused: nothing loaded, written or registered
  PatchesRefused,  // a patch target could not be made writable: nothing written or registered
  Running,         // every patch written, every handler registered
};
StartupOutcome RunPluginStartup();

// The module's folder: the path cut after its last '\' or '/' (separator
// kept); empty when it holds neither.
std::string PluginFolderOf(const std::string& modulePath);
// "GTA VC 1.0 EN", "GTA VC 1.1 EN", "GTA VC Steam" or "Unknown".
const char* GameVersionName(int version);

// The line the start-up logs for an event whose hook was refused (its
// handlers are then never called); none for a hooked event.
std::optional<std::string> EventRefusedLine(const game::GameEventBase& event);

constexpr const char* kPatchRefusedLine = "cannot prepare light/render patches; hooks disabled";
// The exception reports, the watchdog and the module list write through a
// fixed copy of the log path; a longer path would otherwise silence them.
constexpr const char* kDiagnosticPathTooLongLine =
    "crash diagnostics: log path longer than 259 characters; exception reports, watchdog lines and the module list "
    "are not written";

}  // namespace app
