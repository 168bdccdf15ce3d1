#pragma once
// Hexadecimal texts of 32-bit values as the log and the status files print them.
#include <cstdint>
#include <string>

namespace core {

std::string FormatHex32Lower(uint32_t value);  // "%08x"
std::string FormatHex(uint32_t value);         // "0x%X"
std::string FormatHex32(uint32_t value);       // "%08X"

}  // namespace core
