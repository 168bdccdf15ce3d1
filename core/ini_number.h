#pragma once
// Numbers in "Quorlatine.ini". The conversion is the project's own, done in
// integer arithmetic only: it reads the same text to the same double in the
// DLL and on the host, whatever the C library, its locale (a comma as decimal
// point changes nothing) or the FPU's precision setting (the game's renderer
// lowers the x87 precision, which the library conversions rely on).
#include <cstddef>
#include <string_view>

namespace core {

// The longest leading decimal number of `text` in the C library's syntax:
// optional white space, an optional sign, digits with at most one '.', at least
// one digit, then an optional exponent ('e' or 'E', an optional sign, digits).
// Rounded to the nearest double (ties to even); too large gives an infinity,
// too small a zero of the number's sign. Hexadecimal forms, "inf" and "nan"
// are not decimal numbers: only their leading "0" (if any) is taken.
// False when no number begins the text; otherwise `consumed` is its length.
bool ParseLeadingDecimal(std::string_view text, double& value, size_t& consumed);

// An INI number: the default for a null or empty text, for a text that does not
// begin with a number, for an infinite result and for anything but white space
// after the number; otherwise the number clamped to [minimum, maximum] (above
// the maximum gives the maximum, else below the minimum gives the minimum).
double ParseIniNumber(const char* text, double defaultValue, double minimum, double maximum);

}  // namespace core
