#include <windows.h>

#include <string>

#include "platform/files.h"

namespace platform {
namespace {

bool WriteHandle(HANDLE h, const void* data, size_t n) {
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = n == 0 || (WriteFile(h, data, static_cast<DWORD>(n), &written, nullptr) && written == n);
  CloseHandle(h);
  return ok;
}

bool ReadHandle(HANDLE h, std::string& out) {
  if (h == INVALID_HANDLE_VALUE) return false;
  out.clear();
  char buf[65536];
  DWORD got = 0;
  bool ok = true;
  for (;;) {
    if (!ReadFile(h, buf, sizeof(buf), &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    out.append(buf, got);
  }
  CloseHandle(h);
  return ok;
}

constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
// A file only read may be replaced or deleted by its writer meanwhile.
constexpr DWORD kReadShare = kShare | FILE_SHARE_DELETE;

}  // namespace

bool AppendFile(const std::string& path, const void* data, size_t n) {
  return WriteHandle(CreateFileA(path.c_str(), FILE_APPEND_DATA, kShare, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr),
                     data, n);
}
bool AppendFile(const std::wstring& path, const void* data, size_t n) {
  return WriteHandle(CreateFileW(path.c_str(), FILE_APPEND_DATA, kShare, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr),
                     data, n);
}
bool WriteWholeFile(const std::string& path, const void* data, size_t n) {
  return WriteHandle(CreateFileA(path.c_str(), GENERIC_WRITE, kShare, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr),
                     data, n);
}
bool WriteWholeFile(const std::wstring& path, const void* data, size_t n) {
  return WriteHandle(CreateFileW(path.c_str(), GENERIC_WRITE, kShare, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr),
                     data, n);
}
bool ReadWholeFile(const std::string& path, std::string& out) {
  return ReadHandle(
      CreateFileA(path.c_str(), GENERIC_READ, kReadShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr), out);
}
bool ReadWholeFile(const std::wstring& path, std::string& out) {
  return ReadHandle(
      CreateFileW(path.c_str(), GENERIC_READ, kReadShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr), out);
}
bool ReplaceFileWith(const std::wstring& from, const std::wstring& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}
bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool KeptFile::Create(const std::wstring& path) {
  Close();
  failed_ = false;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, kShare, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<uintptr_t>(h);
  return true;
}

bool KeptFile::Append(const void* data, size_t n) {
  if (!Good()) return false;
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  // Another writer may have moved the end; every piece goes after it.
  LARGE_INTEGER end{};
  DWORD written = 0;
  if (n > 0 && (!SetFilePointerEx(h, end, nullptr, FILE_END) ||
                !WriteFile(h, data, static_cast<DWORD>(n), &written, nullptr) || written != n)) {
    failed_ = true;
    return false;
  }
  return true;
}

void KeptFile::Close() {
  if (handle_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = 0;
}

}  // namespace platform
