#pragma once
// Numbers as the log and the status files print them.
#include <cstdint>
#include <string>

namespace core {

std::string FormatHex32Lower(uint32_t value);  // "%08x"
std::string FormatHex(uint32_t value);         // "0x%X"
std::string FormatHex32(uint32_t value);       // "%08X"

// The number as an output stream writes a double by default: the shortest
// form with at most 6 significant digits ("62.5", "16", "1.23457e+06"). JSON
// null for a value that is not finite, which JSON cannot spell.
std::string FormatDefaultDouble(double value);

}  // namespace core
