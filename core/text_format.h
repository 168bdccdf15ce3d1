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

// The same numbers appended to a text, with no string of their own: a status
// text formatted into a kept buffer allocates nothing.
void AppendInt(std::string& out, int64_t value);
void AppendUint(std::string& out, uint64_t value);
void AppendDefaultDouble(std::string& out, double value);

// Members of a JSON object appended to a status text: each key gets a comma
// before it unless the object has just been opened.
class JsonFields {
 public:
  explicit JsonFields(std::string& out) : out_(out) {}
  JsonFields& Key(const char* key);
  JsonFields& Bool(bool v);
  JsonFields& Int(int64_t v);
  JsonFields& Uint(uint64_t v);
  JsonFields& Double(double v);        // as FormatDefaultDouble: null when not finite
  JsonFields& DoubleOrZero(double v);  // 0 when not finite
  // A text in quotes as it stands, for texts that cannot hold a quote, a
  // backslash or a control character.
  JsonFields& Text(const char* v);
  JsonFields& Raw(const char* v);

 private:
  std::string& out_;
};

}  // namespace core
