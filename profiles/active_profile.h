#pragma once
// What verification found about the running executable.
#include "profiles/profile_types.h"

namespace profiles {

// The menu binding of the running build, null when it did not verify.
extern const MenuBinding* ActiveMenuBinding;
// The profile of the running build, null before verification.
extern const ExecutableProfile* ActiveProfile;

}  // namespace profiles
