#include <windows.h>

#include "platform/input_file.h"

namespace platform {

bool InputFile::Open(const std::wstring& path) {
  Close();
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<uintptr_t>(h);
  failed_ = false;
  return true;
}

size_t InputFile::Read(void* buffer, size_t n) {
  if (!handle_ || failed_ || n == 0) return 0;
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
