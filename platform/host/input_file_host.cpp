#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "platform/files.h"
#include "platform/host/host_platform.h"
#include "platform/input_file.h"

namespace platform {

namespace {

std::atomic<uint64_t> g_bytesRead{0};

}  // namespace

namespace host {

uint64_t InputFileBytesRead() { return g_bytesRead.load(std::memory_order_relaxed); }

}  // namespace host

// The handle holds the descriptor plus one, so that 0 stays "not open".
bool InputFile::Open(const std::wstring& path) {
  Close();
  const int fd = ::open(Utf8FromWide(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A folder opens here but not on Windows.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // Not held: the writer may replace or delete the file meanwhile, as a
  // reader sharing deletion allows on Windows.
  handle_ = static_cast<uintptr_t>(fd) + 1;
  failed_ = false;
  return true;
}

bool InputFile::Size(uint64_t& out) const {
  struct stat st {};
  if (!handle_ || ::fstat(static_cast<int>(handle_ - 1), &st) != 0 || st.st_size < 0) return false;
  out = static_cast<uint64_t>(st.st_size);
  return true;
}

bool InputFile::Seek(uint64_t offset) {
  if (!handle_ || offset > static_cast<uint64_t>(INT64_MAX)) return false;
  return ::lseek(static_cast<int>(handle_ - 1), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

// Each read asks the file itself, so bytes written after the end was reached
// are read, as ReadFile reads them.
size_t InputFile::Read(void* buffer, size_t n) {
  if (!handle_ || failed_ || n == 0) return 0;
  const int fd = static_cast<int>(handle_ - 1);
  for (;;) {
    const ssize_t got = ::read(fd, buffer, n);
    if (got >= 0) {
      g_bytesRead.fetch_add(static_cast<uint64_t>(got), std::memory_order_relaxed);
      return static_cast<size_t>(got);
    }
    if (errno == EINTR) continue;
    failed_ = true;
    return 0;
  }
}

void InputFile::Close() {
  if (handle_) ::close(static_cast<int>(handle_ - 1));
  handle_ = 0;
}

}  // namespace platform
