// What is installed at load by a static initialiser of its own, before
// DllMain builds the plug-in object: the bordered window, which stands apart
// from the start-up (it checks the game's code itself and keeps its state
// outside the plug-in object), so that nothing the start-up refuses holds it
// back and nothing the start-up sets depends on it. Compiled into the DLL only.
#include "app/startup.h"

namespace {

struct LoadTimeInstalls {
  LoadTimeInstalls() { app::RunLoadTimeInstalls(); }
};

LoadTimeInstalls g_loadTimeInstalls;

}  // namespace
