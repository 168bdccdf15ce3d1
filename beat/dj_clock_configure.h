#pragma once
#include <cstdint>
#include <string>

void ConfigureDjClock(uint16_t port, const std::string& bindAddress, const std::string& allowedSender, const std::string& deck);
