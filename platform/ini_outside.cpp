/*
 * Reads an integer key from a file read whole under the size cap; any read that does not succeed
 * gives the default, as a missing key does.
 */
#include <string>

#include "platform/ini.h"
#include "platform/ini_text.h"
#include "platform/input_file.h"

namespace platform {

uint32_t IniReadIntFromOutsideFile(const std::wstring& path, const char* section, const char* key,
                                   int32_t defaultValue) {
  std::string text;
  if (ReadSmallFile(path, kOutsideIniMaxBytes, text) != SmallFileRead::kRead)
    return static_cast<uint32_t>(defaultValue);
  return IniIntOf(text, section, key, defaultValue);
}

}  // namespace platform
