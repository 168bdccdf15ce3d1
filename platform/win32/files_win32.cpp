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

namespace {

FileWriteResult Failed(DWORD code) {
  FileFault fault = FileFault::Other;
  switch (code) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: fault = FileFault::AccessDenied; break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_PATHNAME: fault = FileFault::PathNotFound; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: fault = FileFault::DiskFull; break;
    case ERROR_FILE_TOO_LARGE: fault = FileFault::TooLarge; break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: fault = FileFault::InUse; break;
    default: break;
  }
  return {fault, static_cast<uint32_t>(code)};
}

// Creates or empties the file and writes the bytes; the handle is closed
// whatever happened, and a close that fails counts as a failed write.
FileWriteResult WriteWhole(const std::wstring& path, DWORD share, const void* data, size_t n) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, share, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Failed(GetLastError());
  DWORD written = 0;
  DWORD error = 0;
  if (n > 0 && !WriteFile(h, data, static_cast<DWORD>(n), &written, nullptr))
    error = GetLastError();
  else if (written != n)  // a short write to a disk file: no room left
    error = ERROR_HANDLE_DISK_FULL;
  if (!CloseHandle(h) && error == 0) error = GetLastError();
  return error ? Failed(error) : FileWriteResult{};
}

}  // namespace

FileWriteResult ReplaceWholeFile(const std::wstring& path, const std::wstring& temporary, const void* data, size_t n) {
  if (IsPastPathLimit(temporary)) return WriteWhole(path, kShare, data, n);
  // Nobody else writes the temporary file while it fills; readers and a
  // rename by someone else may go ahead.
  const FileWriteResult staged = WriteWhole(temporary, FILE_SHARE_READ | FILE_SHARE_DELETE, data, n);
  if (!staged.Ok()) {
    DeleteFileW(temporary.c_str());
    return staged;
  }
  // A tool reading the file refuses the replace for as long as it holds the
  // file, which is a moment: a few tries keep the replace whole before
  // writing in place.
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
    const DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == kReplaceAttempts) break;
    Sleep(ReplaceRetryMs(attempt));
  }
  const FileWriteResult inPlace = WriteWhole(path, kShare, data, n);
  DeleteFileW(temporary.c_str());
  return inPlace;
}

FileWriteResult TryReplaceWholeFile(const std::wstring& path, const std::wstring& temporary, const void* data,
                                    size_t n) {
  // The system would refuse the temporary's name for good, and the file
  // would never be written again.
  if (IsPastPathLimit(temporary)) return WriteWhole(path, kShare, data, n);
  const FileWriteResult staged = WriteWhole(temporary, FILE_SHARE_READ | FILE_SHARE_DELETE, data, n);
  if (!staged.Ok()) {
    DeleteFileW(temporary.c_str());
    return staged;
  }
  if (MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
  const DWORD error = GetLastError();
  DeleteFileW(temporary.c_str());
  // A folder or a read-only file in the way is refused with the same error
  // as a file a reader holds, but no later try will pass it.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  const bool blocked =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0;
  if ((error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) && !blocked)
    return {FileFault::InUse, static_cast<uint32_t>(error)};
  return Failed(error);
}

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
