#pragma once
// The last-write time and size of a file (GetFileAttributesEx), used to notice
// that a file changed without reading it.
#include <cstdint>
#include <string>

namespace platform {

struct FileStamp {
  uint64_t lastWriteTime = 0;  // 100 ns units since 1601-01-01 UTC (FILETIME)
  uint32_t sizeLow = 0;
  uint32_t sizeHigh = 0;

  bool operator==(const FileStamp&) const = default;
};

// False when the attributes cannot be read; `out` is then left alone.
bool ReadFileStamp(const std::wstring& path, FileStamp& out);

}  // namespace platform
