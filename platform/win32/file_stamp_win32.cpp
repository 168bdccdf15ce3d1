/*
 * Reads a file's last write time as one 64-bit value and its size as two 32-bit halves from its
 * attributes. An empty path or a failed query returns false and leaves out untouched.
 */
#include <windows.h>

#include "platform/file_stamp.h"

namespace platform {

bool ReadFileStamp(const std::wstring& path, FileStamp& out) {
  if (path.empty()) return false;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  // The high word is shifted up 32 bits and joined with the low word; e.g. high 1 and low 5 give
  // 4294967301.
  out.lastWriteTime = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                      data.ftLastWriteTime.dwLowDateTime;
  out.sizeLow = data.nFileSizeLow;
  out.sizeHigh = data.nFileSizeHigh;
  return true;
}

}  // namespace platform
