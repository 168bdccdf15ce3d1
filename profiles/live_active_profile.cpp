#include "profiles/active_profile.h"

const MenuBinding* ActiveMenuBinding = nullptr;
const ExecutableProfile* ActiveProfile = nullptr;
