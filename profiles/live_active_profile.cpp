/*
 * Defines both globals declared in active_profile.h, and both start null.
 */
#include "profiles/active_profile.h"

namespace profiles {

const MenuBinding* ActiveMenuBinding = nullptr;
const ExecutableProfile* ActiveProfile = nullptr;

}  // namespace profiles
