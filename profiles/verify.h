#pragma once
// The start-up check of the running game executable. It proves the build byte
// for byte before anything is patched and fills the VerifiedBuild with what
// the patching and the render code need. Every verdict is logged.
#include "profiles/verified_build.h"

namespace profiles {

// True when the plug-in may patch. Runs once, on the game thread.
bool VerifyExecutableProfile(VerifiedBuild& build);
// The Steam branch, run after the menu binding is settled.
bool VerifySteamExecutable(VerifiedBuild& build);

}  // namespace profiles
