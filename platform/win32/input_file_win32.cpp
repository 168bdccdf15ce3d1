/*
 * Wraps a read handle on a file that other processes may go on reading, writing, renaming or
 * deleting while it is open. Open closes any earlier handle first, and Size, Seek and Read fail
 * when there is no handle. A failed read marks the file failed, so every later read returns 0
 * until an Open succeeds.
 */
#include <windows.h>

#include <cstdint>

#include "platform/input_file.h"

namespace platform {

bool InputFile::Open(const std::wstring& path) {
  Close();
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<uintptr_t>(h);
  failed_ = false;
  return true;
}

bool InputFile::Size(uint64_t& out) const {
  if (!handle_) return false;
  DWORD high = 0;
  const DWORD low = GetFileSize(reinterpret_cast<HANDLE>(handle_), &high);
  // All ones is a size too; only with an error set is it a failure.
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
  // E.g. high 1 and low 0 give 4294967296 bytes.
  out = (static_cast<uint64_t>(high) << 32) | low;
  return true;
}

bool InputFile::Seek(uint64_t offset) {
  // An offset above INT64_MAX cannot be passed as the signed offset the system takes.
  if (!handle_ || offset > static_cast<uint64_t>(INT64_MAX)) return false;
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(reinterpret_cast<HANDLE>(handle_), to, nullptr, FILE_BEGIN) != 0;
}

size_t InputFile::Read(void* buffer, size_t n) {
  if (!handle_ || failed_ || n == 0) return 0;
  // Each call reads at most 0x10000000 bytes, so a larger request reads only part and the caller
  // must read again. A return of 0 with no failure marks the end of the file.
  const DWORD want = n > 0x10000000u ? 0x10000000u : static_cast<DWORD>(n);
  DWORD got = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, want, &got, nullptr)) {
    failed_ = true;
    return 0;
  }
  return got;
}

void InputFile::Close() {
  if (handle_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = 0;
}

}  // namespace platform
