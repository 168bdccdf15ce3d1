/*
 * Fills a FileStamp from stat: the modification time as Windows FILETIME ticks and the size split
 * into 32-bit halves. Returns false for an empty path or a failed stat.
 */
#include <sys/stat.h>

#include "platform/file_stamp.h"
#include "platform/files.h"

namespace platform {

bool ReadFileStamp(const std::wstring& path, FileStamp& out) {
  if (path.empty()) return false;
  struct stat st {};
  if (::stat(Utf8FromWide(path).c_str(), &st) != 0) return false;
  // Seconds between 1601-01-01 and 1970-01-01, so the host speaks FILETIME too.
  constexpr uint64_t kEpochShift = 11644473600ull;
  uint64_t seconds = static_cast<uint64_t>(st.st_mtim.tv_sec) + kEpochShift;
  // Ticks are 100 ns, so the Unix epoch itself becomes 11644473600 × 10^7.
  out.lastWriteTime = seconds * 10000000ull + static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100u;
  uint64_t size = static_cast<uint64_t>(st.st_size);
  out.sizeLow = static_cast<uint32_t>(size);
  out.sizeHigh = static_cast<uint32_t>(size >> 32);
  return true;
}

}  // namespace platform
