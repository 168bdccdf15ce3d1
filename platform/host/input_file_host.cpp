#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/host/held_files.h"
#include "platform/input_file.h"

namespace platform {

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
  host::HoldFile(fd);
  handle_ = static_cast<uintptr_t>(fd) + 1;
  failed_ = false;
  return true;
}

// Each read asks the file itself, so bytes written after the end was reached
// are read, as ReadFile reads them.
size_t InputFile::Read(void* buffer, size_t n) {
  if (!handle_ || failed_ || n == 0) return 0;
  const int fd = static_cast<int>(handle_ - 1);
  for (;;) {
    const ssize_t got = ::read(fd, buffer, n);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno == EINTR) continue;
    failed_ = true;
    return 0;
  }
}

void InputFile::Close() {
  if (handle_) {
    host::ReleaseFile(static_cast<int>(handle_ - 1));
    ::close(static_cast<int>(handle_ - 1));
  }
  handle_ = 0;
}

}  // namespace platform
