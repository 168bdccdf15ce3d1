/*
 * Reads each key through the platform's INI calls on path_ and then shapes the result: Clamped
 * bounds the integer, Number reads the text and converts it with ParseIniNumber, and Path resolves
 * the wide text against folder_.
 */
#include "core/ini_reader.h"

#include "core/config_file.h"
#include "core/ini_number.h"
#include "platform/ini.h"

namespace core {

uint32_t IniReader::Int(const char* section, const char* key, int32_t def) const {
  return platform::IniReadInt(path_, section, key, def);
}

uint32_t IniReader::Clamped(const char* section, const char* key, int32_t def, uint32_t lo, uint32_t hi) const {
  const uint32_t v = Int(section, key, def);
  return v < lo ? lo : (v > hi ? hi : v);
}

std::string IniReader::Text(const char* section, const char* key, const char* def, size_t capacity) const {
  return platform::IniReadText(path_, section, key, def, capacity);
}

double IniReader::Number(const char* section, const char* key, const char* defText, double def, double lo,
                         double hi) const {
  // The default is read as text as well, so a missing key goes through the same parse as a written
  // one; a capacity of 96 keeps at most 95 characters.
  const std::string text = Text(section, key, defText, 96);
  return ParseIniNumber(text.c_str(), def, lo, hi);
}

std::wstring IniReader::Path(const char* section, const char* key, const wchar_t* def) const {
  return ResolveConfigPath(platform::IniReadWideText(path_, section, key, def, 1024), folder_);
}

}  // namespace core
