#pragma once
// A file opened for reading, read piece by piece so that a large file is never
// held whole. Bytes arrive as they are in the file (no line-end translation).
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class InputFile {
 public:
  InputFile() = default;
  ~InputFile() { Close(); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // False when the file cannot be opened for reading (missing, a folder, locked).
  bool Open(const std::wstring& path);
  // Up to n bytes; 0 at the end of the file, or after a read error (Failed).
  size_t Read(void* buffer, size_t n);
  // True once a read has failed.
  bool Failed() const { return failed_; }
  void Close();

 private:
  uintptr_t handle_ = 0;
  bool failed_ = false;
};

}  // namespace platform
