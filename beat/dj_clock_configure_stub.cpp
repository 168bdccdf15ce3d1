#include "beat/dj_clock_configure.h"

// Stands in until the DJ clock receiver is part of the plug-in.
void ConfigureDjClock(uint16_t, const std::string&, const std::string&, const std::string&) {}
