#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/files.h"
#include "platform/host/held_files.h"
#include "platform/host/host_files.h"

namespace platform {
namespace {

struct HeldFiles {
  std::mutex lock;
  std::map<int, std::pair<dev_t, ino_t>> byDescriptor;
};

HeldFiles& Held() {
  static HeldFiles* h = new HeldFiles();  // never destroyed: files may close late
  return *h;
}

// The controls of host_files.h.
struct WholeFileSeam {
  std::mutex lock;
  std::condition_variable released;
  std::string holdFragment;
  bool holding = false;
  size_t waiting = 0;
  std::string failFragment;
  FileFault failFault = FileFault::None;
  std::map<std::string, size_t> done;  // by path
};

WholeFileSeam& Seam() {
  static WholeFileSeam* s = new WholeFileSeam();  // never destroyed: a writer thread may outlive the test
  return *s;
}

bool Holds(const std::string& path, const std::string& fragment) {
  return !fragment.empty() && path.find(fragment) != std::string::npos;
}

size_t DoneLocked(const WholeFileSeam& seam, const std::string& fragment) {
  size_t n = 0;
  for (const auto& [path, count] : seam.done)
    if (Holds(path, fragment)) n += count;
  return n;
}

FileWriteResult FromErrno(int e) {
  FileFault fault = FileFault::Other;
  switch (e) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: fault = FileFault::AccessDenied; break;
    case ENOENT:
    case ENOTDIR: fault = FileFault::PathNotFound; break;
    case ENOSPC:
    case EDQUOT: fault = FileFault::DiskFull; break;
    case EFBIG: fault = FileFault::TooLarge; break;
    case EBUSY:
    case ETXTBSY: fault = FileFault::InUse; break;
    default: break;
  }
  return {fault, static_cast<uint32_t>(e)};
}

// Creates or empties the file and writes the bytes; with `cut` set, only
// half of them before failing with that fault.
FileWriteResult WriteWholeDescriptor(const std::string& path, const void* data, size_t n, FileFault cut) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return FromErrno(errno);
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t left = cut == FileFault::None ? n : n / 2;
  FileWriteResult result;
  while (left > 0) {
    const ssize_t wrote = ::write(fd, bytes, left);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      result = wrote < 0 ? FromErrno(errno) : FileWriteResult{FileFault::DiskFull, 0};
      break;
    }
    bytes += wrote;
    left -= static_cast<size_t>(wrote);
  }
  if (::close(fd) != 0 && result.Ok()) result = FromErrno(errno);
  if (result.Ok() && cut != FileFault::None) result = {cut, 0};
  return result;
}

// The same, refused as Windows refuses a path past the game process's limit.
FileWriteResult WriteWholeWithin(const std::wstring& wide, const std::string& path, const void* data, size_t n,
                                 FileFault cut) {
  if (IsPastPathLimit(wide)) return {FileFault::PathNotFound, static_cast<uint32_t>(ENAMETOOLONG)};
  return WriteWholeDescriptor(path, data, n, cut);
}

bool WriteMode(const std::string& path, const char* mode, const void* data, size_t n) {
  FILE* f = std::fopen(path.c_str(), mode);
  if (!f) return false;
  bool ok = n == 0 || std::fwrite(data, 1, n, f) == n;
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace

bool AppendFile(const std::string& path, const void* data, size_t n) { return WriteMode(path, "ab", data, n); }
bool AppendFile(const std::wstring& path, const void* data, size_t n) {
  // The last path converted, kept per thread: the log appends line after line
  // to one file, and a line costs no allocation.
  thread_local std::wstring lastWide;
  thread_local std::string lastNarrow;
  if (path != lastWide) {
    lastNarrow = Utf8FromWide(path);
    lastWide = path;
  }
  return WriteMode(lastNarrow, "ab", data, n);
}
bool WriteWholeFile(const std::string& path, const void* data, size_t n) { return WriteMode(path, "wb", data, n); }
bool WriteWholeFile(const std::wstring& path, const void* data, size_t n) {
  // Refused as Windows refuses a path past the game process's limit.
  return !IsPastPathLimit(path) && WriteMode(Utf8FromWide(path), "wb", data, n);
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  char buf[65536];
  size_t k;
  while ((k = std::fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, k);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}
bool ReadWholeFile(const std::wstring& path, std::string& out) { return ReadWholeFile(Utf8FromWide(path), out); }

bool ReplaceFileWith(const std::wstring& from, const std::wstring& to) {
  const std::string source = Utf8FromWide(from), target = Utf8FromWide(to);
  if (host::IsFileHeld(source) || host::IsFileHeld(target)) return false;
  return std::rename(source.c_str(), target.c_str()) == 0;
}

namespace {

// The seam's part before a replace touches the disk: waits while such
// replaces are held; answers the fault the temporary file is to be cut with.
FileFault EnterReplace(const std::string& target) {
  WholeFileSeam& seam = Seam();
  std::unique_lock<std::mutex> g(seam.lock);
  if (seam.holding && Holds(target, seam.holdFragment)) {
    ++seam.waiting;
    seam.released.notify_all();
    seam.released.wait(g, [&] { return !seam.holding; });
    --seam.waiting;
  }
  return Holds(target, seam.failFragment) ? seam.failFault : FileFault::None;
}

void LeaveReplace(const std::string& target) {
  WholeFileSeam& seam = Seam();
  std::lock_guard<std::mutex> g(seam.lock);
  ++seam.done[target];
  seam.released.notify_all();
}

// No temporary can be made past the path limit: the file itself is written.
FileWriteResult WriteInPlace(const std::wstring& path, const std::string& target, const void* data, size_t n,
                             FileFault cut) {
  const FileWriteResult result = WriteWholeWithin(path, target, data, n, cut);
  LeaveReplace(target);
  return result;
}

}  // namespace

FileWriteResult ReplaceWholeFile(const std::wstring& path, const std::wstring& temporary, const void* data, size_t n) {
  const std::string target = Utf8FromWide(path), staging = Utf8FromWide(temporary);
  const FileFault cut = EnterReplace(target);
  if (IsPastPathLimit(temporary)) return WriteInPlace(path, target, data, n, cut);
  FileWriteResult result = WriteWholeWithin(temporary, staging, data, n, cut);
  if (!result.Ok()) {
    ::unlink(staging.c_str());
  } else {
    // Refused as Windows refuses to replace a file this process holds open
    // (or a folder): tried again a few times, then written in place.
    bool replaced = false;
    for (int attempt = 1; !replaced; ++attempt) {
      replaced = !host::IsFileHeld(target) && std::rename(staging.c_str(), target.c_str()) == 0;
      if (replaced || attempt == kReplaceAttempts) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(ReplaceRetryMs(attempt)));
    }
    if (!replaced) {
      result = WriteWholeWithin(path, target, data, n, FileFault::None);
      ::unlink(staging.c_str());
    }
  }
  LeaveReplace(target);
  return result;
}

FileWriteResult TryReplaceWholeFile(const std::wstring& path, const std::wstring& temporary, const void* data,
                                    size_t n) {
  const std::string target = Utf8FromWide(path), staging = Utf8FromWide(temporary);
  const FileFault cut = EnterReplace(target);
  if (IsPastPathLimit(temporary)) return WriteInPlace(path, target, data, n, cut);
  FileWriteResult result = WriteWholeWithin(temporary, staging, data, n, cut);
  if (result.Ok()) {
    // Refused as Windows refuses to replace a file a program holds open.
    if (host::IsFileHeld(target))
      result = {FileFault::InUse, static_cast<uint32_t>(EBUSY)};
    else if (std::rename(staging.c_str(), target.c_str()) != 0)
      result = FromErrno(errno);  // a folder in the way: access denied
  }
  if (!result.Ok()) ::unlink(staging.c_str());
  LeaveReplace(target);
  return result;
}

// As the system's attribute query answers: the path names something, a file
// or a folder, whether or not this process may open it now.
bool FileExists(const std::wstring& path) {
  struct stat st {};
  return ::stat(Utf8FromWide(path).c_str(), &st) == 0;
}

// The handle holds the descriptor plus one, so that 0 stays "not open".
bool KeptFile::Create(const std::wstring& path) {
  Close();
  failed_ = false;
  const int fd = ::open(Utf8FromWide(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  host::HoldFile(fd);
  handle_ = static_cast<uintptr_t>(fd) + 1;
  return true;
}

bool KeptFile::Append(const void* data, size_t n) {
  if (!Good()) return false;
  const int fd = static_cast<int>(handle_ - 1);
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t wrote = ::write(fd, bytes, n);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      failed_ = true;
      return false;
    }
    bytes += wrote;
    n -= static_cast<size_t>(wrote);
  }
  return true;
}

void KeptFile::Close() {
  if (handle_) {
    host::ReleaseFile(static_cast<int>(handle_ - 1));
    ::close(static_cast<int>(handle_ - 1));
  }
  handle_ = 0;
}

namespace host {

void HoldWholeFileWrites(const std::string& fragment) {
  WholeFileSeam& seam = Seam();
  std::lock_guard<std::mutex> g(seam.lock);
  seam.holdFragment = fragment;
  seam.holding = true;
}

void ReleaseWholeFileWrites() {
  WholeFileSeam& seam = Seam();
  std::lock_guard<std::mutex> g(seam.lock);
  seam.holding = false;
  seam.released.notify_all();
}

size_t WholeFileWritesWaiting() {
  WholeFileSeam& seam = Seam();
  std::lock_guard<std::mutex> g(seam.lock);
  return seam.waiting;
}

void FailWholeFileWrites(const std::string& fragment, FileFault fault) {
  WholeFileSeam& seam = Seam();
  std::lock_guard<std::mutex> g(seam.lock);
  seam.failFragment = fault == FileFault::None ? std::string() : fragment;
  seam.failFault = fault;
}

size_t WholeFileWritesDone(const std::string& fragment) {
  WholeFileSeam& seam = Seam();
  std::lock_guard<std::mutex> g(seam.lock);
  return DoneLocked(seam, fragment);
}

bool AwaitHeldWholeFileWrite(uint32_t timeoutMs) {
  WholeFileSeam& seam = Seam();
  std::unique_lock<std::mutex> g(seam.lock);
  return seam.released.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return seam.waiting > 0; });
}

bool AwaitWholeFileWritesDone(const std::string& fragment, size_t count, uint32_t timeoutMs) {
  WholeFileSeam& seam = Seam();
  std::unique_lock<std::mutex> g(seam.lock);
  return seam.released.wait_for(g, std::chrono::milliseconds(timeoutMs),
                                [&] { return DoneLocked(seam, fragment) >= count; });
}

void HoldFile(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  auto& h = Held();
  std::lock_guard<std::mutex> g(h.lock);
  h.byDescriptor[fd] = {st.st_dev, st.st_ino};
}

void ReleaseFile(int fd) {
  auto& h = Held();
  std::lock_guard<std::mutex> g(h.lock);
  h.byDescriptor.erase(fd);
}

bool IsFileHeld(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  auto& h = Held();
  std::lock_guard<std::mutex> g(h.lock);
  for (const auto& [fd, id] : h.byDescriptor)
    if (id.first == st.st_dev && id.second == st.st_ino) return true;
  return false;
}

}  // namespace host
}  // namespace platform
