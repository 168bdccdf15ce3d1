#pragma once
// The start-up check of the running game executable. It proves the build byte
// for byte before anything is patched, and on success leaves behind what the
// patching and the render code need: IsRetailExecutable, ActiveProfile,
// ActiveMenuBinding, LightCallSiteList, the 1.0 EN hook tables and the
// resolved RenderWare functions. Every verdict is logged.

namespace profiles {

// True when the plug-in may patch. Runs once, on the game thread.
bool VerifyExecutableProfile();
// The Steam branch, run after the menu binding is settled.
bool VerifySteamExecutable();

}  // namespace profiles
