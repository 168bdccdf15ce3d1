// KERNEL32 files: CreateFile, ReadFile, WriteFile and the path queries. Paths
// are Windows paths on drive Z: (the host's root) or relative to the current
// folder (the test's folder). Sharing modes are accepted and not enforced.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "codepage.h"
#include "exports.h"
#include "handles.h"
#include "modules.h"
#include "thread_block.h"
#include "win32.h"

namespace dllhost {
namespace {

using namespace win;

// Maps an errno value to a Win32 error code; any value not listed becomes ERROR_INVALID_PARAMETER.
DWORD ErrorFromErrno(int e) {
  switch (e) {
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
      return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return kErrorAccessDenied;
    case EEXIST:
      return kErrorFileExists;
    default:
      return kErrorInvalidParameter;
  }
}

// ERROR_PATH_NOT_FOUND when the folder is missing, ERROR_FILE_NOT_FOUND
// when only the file is.
DWORD MissingError(const std::string& hostPath) {
  size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return kErrorFileNotFound;
  // A slash at index 0 means the parent is the root. Example: for "/tmp/a/b.txt" the folder is
  // "/tmp/a", and if that folder is missing, the path error is chosen.
  std::string dir = slash == 0 ? "/" : hostPath.substr(0, slash);
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kErrorPathNotFound;
  return kErrorFileNotFound;
}

// On a path that HostPathOf cannot map, the last error is set here, and each caller returns its
// own failure value.
bool Resolve(const std::string& windowsPathUtf8, std::string& hostPath) {
  if (!HostPathOf(windowsPathUtf8, hostPath)) {
    SetLastErrorValue(kErrorPathNotFound);
    return false;
  }
  return true;
}

HANDLE OpenFile(const std::string& windowsPath, DWORD access, DWORD disposition) {
  std::string path;
  if (!Resolve(windowsPath, path)) return INVALID_HANDLE;
  // Both the GENERIC and the FILE_*_DATA rights count. Append applies only when write was not
  // asked for, so FILE_APPEND_DATA alone opens O_WRONLY|O_APPEND, and read plus append opens
  // O_RDWR|O_APPEND.
  bool read = access & (kGenericRead | kFileReadData);
  bool write = access & (kGenericWrite | kFileWriteData);
  bool append = (access & kFileAppendData) && !write;
  int flags = O_CLOEXEC;
  flags |= (write || append) ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (append) flags |= O_APPEND;
  struct stat st;
  bool exists = stat(path.c_str(), &st) == 0;
  // Folders are refused before any disposition is looked at.
  if (exists && S_ISDIR(st.st_mode)) {
    SetLastErrorValue(kErrorAccessDenied);
    return INVALID_HANDLE;
  }
  switch (disposition) {
    case kCreateNew:
      if (exists) {
        SetLastErrorValue(kErrorFileExists);
        return INVALID_HANDLE;
      }
      // The stat check gives the Windows error, and O_EXCL still makes open fail if the file
      // appears in between.
      flags |= O_CREAT | O_EXCL;
      break;
    case kCreateAlways:
      flags |= O_CREAT | O_TRUNC;
      break;
    case kOpenExisting:
      break;
    case kOpenAlways:
      flags |= O_CREAT;
      break;
    case kTruncateExisting:
      // Truncation needs write access; append-only access does not count, since write is false
      // then.
      if (!write) {
        SetLastErrorValue(kErrorInvalidParameter);
        return INVALID_HANDLE;
      }
      flags |= O_TRUNC;
      break;
    default:
      SetLastErrorValue(kErrorInvalidParameter);
      return INVALID_HANDLE;
  }
  // Truncating a file opened read-only has no defined result in POSIX, so, for example,
  // CREATE_ALWAYS with only read access is opened O_RDWR instead.
  if ((flags & O_TRUNC) && !(write || append)) flags = (flags & ~(O_RDONLY | O_WRONLY | O_RDWR)) | O_RDWR;
  int fd = open(path.c_str(), flags, 0644);
  if (fd < 0) {
    // A missing path is split into file-not-found or path-not-found by whether its folder exists.
    SetLastErrorValue(errno == ENOENT ? MissingError(path) : ErrorFromErrno(errno));
    return INVALID_HANDLE;
  }
  auto f = std::make_shared<FileObject>();
  f->fd = fd;
  f->hostPath = path;
  // CREATE_ALWAYS and OPEN_ALWAYS over an existing file succeed with ERROR_ALREADY_EXISTS as the
  // last error; every other success clears it to ERROR_SUCCESS.
  bool reportExisting = exists && (disposition == kCreateAlways || disposition == kOpenAlways);
  SetLastErrorValue(reportExisting ? kErrorAlreadyExists : kErrorSuccess);
  return AddHandle(f);
}

// The share mode, security, flags and template arguments are ignored; the ANSI name is converted
// to UTF-8 before resolving.
HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD share, void* security, DWORD disposition, DWORD flags,
                          HANDLE templateFile) {
  if (!name) {
    SetLastErrorValue(kErrorInvalidParameter);
    return INVALID_HANDLE;
  }
  HANDLE h = OpenFile(Utf8FromAnsi(name), access, disposition);
  Trace("CreateFileA(%s, %#x, %u) -> %p", name, access, disposition, h);
  return h;
}

HANDLE WINAPI CreateFileW(LPCWSTR name, DWORD access, DWORD share, void* security, DWORD disposition, DWORD flags,
                          HANDLE templateFile) {
  if (!name) {
    SetLastErrorValue(kErrorInvalidParameter);
    return INVALID_HANDLE;
  }
  std::string path = Utf8FromUtf16(name);
  HANDLE h = OpenFile(path, access, disposition);
  Trace("CreateFileW(%s, %#x, %u) -> %p", path.c_str(), access, disposition, h);
  return h;
}

BOOL WINAPI ReadFile(HANDLE h, void* buffer, DWORD toRead, DWORD* read, void* overlapped) {
  auto f = FindHandleOf<FileObject>(h);
  // Zeroed before any check, so the caller sees 0 bytes on every failure.
  if (read) *read = 0;
  if (!f) {
    SetLastErrorValue(kErrorInvalidHandle);
    return FALSE_;
  }
  // A byte count pointer or an overlapped structure must be given, but the read is synchronous
  // either way.
  if (!read && !overlapped) {
    SetLastErrorValue(kErrorInvalidParameter);
    return FALSE_;
  }
  DWORD total = 0;
  // Loops until toRead bytes have arrived or end of file is reached; end of file is a success with
  // a shorter count.
  while (total < toRead) {
    ssize_t n = ::read(f->fd, static_cast<char*>(buffer) + total, toRead - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // EBADF comes from a descriptor not opened for reading, which is reported as access denied.
      SetLastErrorValue(errno == EBADF ? kErrorAccessDenied : ErrorFromErrno(errno));
      return FALSE_;
    }
    if (n == 0) break;
    total += static_cast<DWORD>(n);
  }
  if (read) *read = total;
  return TRUE_;
}

BOOL WINAPI WriteFile(HANDLE h, const void* buffer, DWORD toWrite, DWORD* written, void* overlapped) {
  if (written) *written = 0;
  int fd = -1;
  if (auto f = FindHandleOf<FileObject>(h)) fd = f->fd;
  if (fd < 0) {
    SetLastErrorValue(kErrorInvalidHandle);
    return FALSE_;
  }
  DWORD total = 0;
  // Writes until all bytes are out, retrying after EINTR; a short write continues from where it
  // stopped.
  while (total < toWrite) {
    ssize_t n = ::write(fd, static_cast<const char*>(buffer) + total, toWrite - total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      SetLastErrorValue(errno == EBADF ? kErrorAccessDenied : ErrorFromErrno(errno));
      return FALSE_;
    }
    total += static_cast<DWORD>(n);
  }
  if (written) *written = total;
  return TRUE_;
}

BOOL WINAPI FlushFileBuffers(HANDLE h) {
  auto f = FindHandleOf<FileObject>(h);
  if (!f) {
    SetLastErrorValue(kErrorInvalidHandle);
    return FALSE_;
  }
  // The fsync result is not checked; any handle that resolves to a file returns TRUE.
  fsync(f->fd);
  return TRUE_;
}

DWORD WINAPI SetFilePointer(HANDLE h, LONG distance, LONG* distanceHigh, DWORD method) {
  auto f = FindHandleOf<FileObject>(h);
  if (!f || method > kFileEnd) {
    SetLastErrorValue(f ? kErrorInvalidParameter : kErrorInvalidHandle);
    return kInvalidSetFilePointer;
  }
  // With a high part, the low part is taken as unsigned. Example: high 1 and distance 0xFFFFFFF0
  // give 0x1FFFFFFF0; without a high part, the same distance is the signed value -16.
  int64_t d = distanceHigh ? (int64_t(*distanceHigh) << 32) | uint32_t(distance) : int64_t(distance);
  int whence = method == kFileBegin ? SEEK_SET : method == kFileCurrent ? SEEK_CUR : SEEK_END;
  off64_t r = lseek64(f->fd, d, whence);
  if (r < 0) {
    SetLastErrorValue(kErrorInvalidParameter);  // ERROR_NEGATIVE_SEEK would be 131
    return kInvalidSetFilePointer;
  }
  // The new position goes out split: its low 32 bits are returned and its high 32 bits go to
  // *distanceHigh.
  if (distanceHigh) *distanceHigh = static_cast<LONG>(r >> 32);
  SetLastErrorValue(kErrorSuccess);
  return static_cast<DWORD>(r);
}

// The 64-bit form: the distance arrives whole on the stack, the new place
// goes to newPlace when one is given.
BOOL WINAPI SetFilePointerEx(HANDLE h, int64_t distance, int64_t* newPlace, DWORD method) {
  auto f = FindHandleOf<FileObject>(h);
  if (!f || method > kFileEnd) {
    SetLastErrorValue(f ? kErrorInvalidParameter : kErrorInvalidHandle);
    return 0;
  }
  int whence = method == kFileBegin ? SEEK_SET : method == kFileCurrent ? SEEK_CUR : SEEK_END;
  off64_t r = lseek64(f->fd, distance, whence);
  if (r < 0) {
    SetLastErrorValue(kErrorInvalidParameter);
    return 0;
  }
  if (newPlace) *newPlace = r;
  SetLastErrorValue(kErrorSuccess);
  return 1;
}

// Returns the low 32 bits of the size and puts the high part in *high; 0xFFFFFFFF is also the
// failure value, so the last error tells the two apart.
DWORD WINAPI GetFileSize(HANDLE h, DWORD* high) {
  auto f = FindHandleOf<FileObject>(h);
  struct stat st;
  if (!f || fstat(f->fd, &st) != 0) {
    SetLastErrorValue(kErrorInvalidHandle);
    return 0xFFFFFFFFu;
  }
  if (high) *high = static_cast<DWORD>(uint64_t(st.st_size) >> 32);
  SetLastErrorValue(kErrorSuccess);
  return static_cast<DWORD>(st.st_size);
}

DWORD AttributesOf(const std::string& windowsPath) {
  std::string path;
  if (!Resolve(windowsPath, path)) return kInvalidFileAttributes;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    SetLastErrorValue(MissingError(path));
    return kInvalidFileAttributes;
  }
  // Folders are marked as directories and anything else as archive, and read-only is added when
  // the owner's write bit is clear.
  DWORD a = S_ISDIR(st.st_mode) ? kFileAttributeDirectory : kFileAttributeArchive;
  if (!(st.st_mode & S_IWUSR)) a |= 0x1;  // FILE_ATTRIBUTE_READONLY
  return a;
}

DWORD WINAPI GetFileAttributesA(LPCSTR name) { return name ? AttributesOf(Utf8FromAnsi(name)) : kInvalidFileAttributes; }
DWORD WINAPI GetFileAttributesW(LPCWSTR name) { return name ? AttributesOf(Utf8FromUtf16(name)) : kInvalidFileAttributes; }

FileTime FileTimeOf(const struct timespec& t) {
  // 100 ns intervals since 1601-01-01.
  uint64_t v = (uint64_t(t.tv_sec) + 11644473600ull) * 10000000ull + uint64_t(t.tv_nsec) / 100;
  return {static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

BOOL WINAPI GetFileAttributesExW(LPCWSTR name, int level, void* info) {
  // Only info level 0, the standard attribute data, is supported.
  if (!name || level != 0 || !info) {
    SetLastErrorValue(kErrorInvalidParameter);
    return FALSE_;
  }
  std::string windowsPath = Utf8FromUtf16(name);
  DWORD attributes = AttributesOf(windowsPath);
  if (attributes == kInvalidFileAttributes) return FALSE_;
  std::string path;
  HostPathOf(windowsPath, path);
  struct stat st;
  stat(path.c_str(), &st);
  Win32FileAttributeData d{};
  d.fileAttributes = attributes;
  // The POSIX status-change time stands in for the creation time.
  d.creationTime = FileTimeOf(st.st_ctim);
  d.lastAccessTime = FileTimeOf(st.st_atim);
  d.lastWriteTime = FileTimeOf(st.st_mtim);
  // Folders report size 0.
  uint64_t size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
  d.fileSizeHigh = static_cast<DWORD>(size >> 32);
  d.fileSizeLow = static_cast<DWORD>(size);
  std::memcpy(info, &d, sizeof(d));
  return TRUE_;
}

LONG WINAPI CompareFileTime(const FileTime* a, const FileTime* b) {
  // Both times are compared as whole unsigned 64-bit values, giving -1, 0 or 1.
  uint64_t x = (uint64_t(a->high) << 32) | a->low, y = (uint64_t(b->high) << 32) | b->low;
  return x < y ? -1 : x > y ? 1 : 0;
}

BOOL MoveFile(const std::string& from, const std::string& to, DWORD flags) {
  std::string a, b;
  // Both paths are resolved first, and the source must exist.
  if (!Resolve(from, a) || !Resolve(to, b)) return FALSE_;
  struct stat st;
  if (stat(a.c_str(), &st) != 0) {
    SetLastErrorValue(MissingError(a));
    return FALSE_;
  }
  // Without MOVEFILE_REPLACE_EXISTING, an existing destination fails with ERROR_ALREADY_EXISTS;
  // with it, rename replaces the destination.
  if (!(flags & kMoveFileReplaceExisting) && stat(b.c_str(), &st) == 0) {
    SetLastErrorValue(kErrorAlreadyExists);
    return FALSE_;
  }
  if (rename(a.c_str(), b.c_str()) != 0) {
    // ENOENT at this point is blamed on the destination's folder, since the source was seen to
    // exist.
    SetLastErrorValue(errno == ENOENT ? MissingError(b) : ErrorFromErrno(errno));
    return FALSE_;
  }
  return TRUE_;
}

BOOL WINAPI MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  if (!from || !to) {
    SetLastErrorValue(kErrorInvalidParameter);
    return FALSE_;
  }
  return MoveFile(Utf8FromAnsi(from), Utf8FromAnsi(to), flags);
}

BOOL WINAPI MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (!from || !to) {  // a delete on reboot is not something a test does
    SetLastErrorValue(kErrorInvalidParameter);
    return FALSE_;
  }
  return MoveFile(Utf8FromUtf16(from), Utf8FromUtf16(to), flags);
}

BOOL DeleteFileUtf8(const std::string& name) {
  std::string path;
  if (!Resolve(name, path)) return FALSE_;
  // Only files are deleted this way; unlink on a folder fails and maps through ErrorFromErrno.
  if (unlink(path.c_str()) != 0) {
    SetLastErrorValue(errno == ENOENT ? MissingError(path) : ErrorFromErrno(errno));
    return FALSE_;
  }
  return TRUE_;
}

BOOL WINAPI DeleteFileA(LPCSTR name) { return name ? DeleteFileUtf8(Utf8FromAnsi(name)) : FALSE_; }
BOOL WINAPI DeleteFileW(LPCWSTR name) { return name ? DeleteFileUtf8(Utf8FromUtf16(name)) : FALSE_; }

BOOL CreateDirectoryUtf8(const std::string& name) {
  std::string path;
  if (!Resolve(name, path)) return FALSE_;
  if (mkdir(path.c_str(), 0755) != 0) {
    // An existing path gives ERROR_ALREADY_EXISTS, and a missing parent folder gives
    // ERROR_PATH_NOT_FOUND.
    SetLastErrorValue(errno == EEXIST ? kErrorAlreadyExists : errno == ENOENT ? kErrorPathNotFound : ErrorFromErrno(errno));
    return FALSE_;
  }
  return TRUE_;
}

BOOL WINAPI CreateDirectoryA(LPCSTR name, void*) { return name ? CreateDirectoryUtf8(Utf8FromAnsi(name)) : FALSE_; }
BOOL WINAPI CreateDirectoryW(LPCWSTR name, void*) { return name ? CreateDirectoryUtf8(Utf8FromUtf16(name)) : FALSE_; }

// Without 8.3 names a volume answers with the long path itself.
DWORD WINAPI GetShortPathNameW(LPCWSTR longPath, LPWSTR shortPath, DWORD size) {
  if (!longPath) {
    SetLastErrorValue(kErrorInvalidParameter);
    return 0;
  }
  std::u16string p = longPath;
  // A path that does not exist returns 0 with the last error AttributesOf set.
  if (AttributesOf(Utf8FromUtf16(p)) == kInvalidFileAttributes) return 0;
  // Example: for a 10-character path, a size below 11 or a null buffer returns 11, the count
  // needed with the terminator; a size of 11 copies 22 bytes and returns 10.
  if (size < p.size() + 1 || !shortPath) return static_cast<DWORD>(p.size() + 1);
  std::memcpy(shortPath, p.c_str(), (p.size() + 1) * 2);
  return static_cast<DWORD>(p.size());
}

// Pairs each KERNEL32 export name with the host function that has its Windows signature.
ExportList kExports{
    {"KERNEL32.dll", "CreateFileA", reinterpret_cast<const void*>(&CreateFileA)},
    {"KERNEL32.dll", "CreateFileW", reinterpret_cast<const void*>(&CreateFileW)},
    {"KERNEL32.dll", "ReadFile", reinterpret_cast<const void*>(&ReadFile)},
    {"KERNEL32.dll", "WriteFile", reinterpret_cast<const void*>(&WriteFile)},
    {"KERNEL32.dll", "FlushFileBuffers", reinterpret_cast<const void*>(&FlushFileBuffers)},
    {"KERNEL32.dll", "SetFilePointer", reinterpret_cast<const void*>(&SetFilePointer)},
    {"KERNEL32.dll", "SetFilePointerEx", reinterpret_cast<const void*>(&SetFilePointerEx)},
    {"KERNEL32.dll", "GetFileSize", reinterpret_cast<const void*>(&GetFileSize)},
    {"KERNEL32.dll", "GetFileAttributesA", reinterpret_cast<const void*>(&GetFileAttributesA)},
    {"KERNEL32.dll", "GetFileAttributesW", reinterpret_cast<const void*>(&GetFileAttributesW)},
    {"KERNEL32.dll", "GetFileAttributesExW", reinterpret_cast<const void*>(&GetFileAttributesExW)},
    {"KERNEL32.dll", "CompareFileTime", reinterpret_cast<const void*>(&CompareFileTime)},
    {"KERNEL32.dll", "MoveFileExA", reinterpret_cast<const void*>(&MoveFileExA)},
    {"KERNEL32.dll", "MoveFileExW", reinterpret_cast<const void*>(&MoveFileExW)},
    {"KERNEL32.dll", "DeleteFileA", reinterpret_cast<const void*>(&DeleteFileA)},
    {"KERNEL32.dll", "DeleteFileW", reinterpret_cast<const void*>(&DeleteFileW)},
    {"KERNEL32.dll", "CreateDirectoryA", reinterpret_cast<const void*>(&CreateDirectoryA)},
    {"KERNEL32.dll", "CreateDirectoryW", reinterpret_cast<const void*>(&CreateDirectoryW)},
    {"KERNEL32.dll", "GetShortPathNameW", reinterpret_cast<const void*>(&GetShortPathNameW)},
};

}  // namespace
}  // namespace dllhost
