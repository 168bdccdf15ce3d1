#include <cstdio>

#include "platform/files.h"
#include "platform/input_file.h"

namespace platform {

bool InputFile::Open(const std::wstring& path) {
  Close();
  FILE* f = std::fopen(Utf8FromWide(path).c_str(), "rb");
  if (!f) return false;
  handle_ = reinterpret_cast<uintptr_t>(f);
  failed_ = false;
  return true;
}

size_t InputFile::Read(void* buffer, size_t n) {
  if (!handle_ || failed_ || n == 0) return 0;
  FILE* f = reinterpret_cast<FILE*>(handle_);
  const size_t got = std::fread(buffer, 1, n, f);
  // A folder opens on the host but cannot be read: that is a read error.
  if (got == 0 && std::ferror(f)) failed_ = true;
  return got;
}

void InputFile::Close() {
  if (handle_) std::fclose(reinterpret_cast<FILE*>(handle_));
  handle_ = 0;
}

}  // namespace platform
