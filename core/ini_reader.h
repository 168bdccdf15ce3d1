#pragma once
// The read forms of the configuration keys over one INI file: what every
// subsystem's LoadSettings reads its keys through.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace core {

class IniReader {
 public:
  // folder: what relative file keys are resolved against.
  IniReader(std::wstring path, std::wstring folder) : path_(std::move(path)), folder_(std::move(folder)) {}

  // int: GetPrivateProfileInt with the default.
  uint32_t Int(const char* section, const char* key, int32_t def) const;
  bool Switch(const char* section, const char* key, int32_t def) const { return Int(section, key, def) != 0; }
  // int, clamped as an unsigned value (a negative number reads as a very
  // large one and lands on the maximum).
  uint32_t Clamped(const char* section, const char* key, int32_t def, uint32_t lo, uint32_t hi) const;
  // text(n)
  std::string Text(const char* section, const char* key, const char* def, size_t capacity) const;
  // number: the text of at most 95 characters, the default given as text.
  double Number(const char* section, const char* key, const char* defText, double def, double lo, double hi) const;
  // bool: a number within 0..1, on from 0.5.
  bool Bool(const char* section, const char* key, const char* defText, double def) const {
    return Number(section, key, defText, def, 0.0, 1.0) >= 0.5;
  }
  // wide path: 1024 characters, resolved against the folder.
  std::wstring Path(const char* section, const char* key, const wchar_t* def) const;

 private:
  std::wstring path_;
  std::wstring folder_;
};

}  // namespace core
