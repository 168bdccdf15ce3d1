#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/files.h"
#include "platform/host/held_files.h"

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
  return WriteMode(Utf8FromWide(path), "wb", data, n);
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

bool FileExists(const std::wstring& path) {
  FILE* f = std::fopen(Utf8FromWide(path).c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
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
