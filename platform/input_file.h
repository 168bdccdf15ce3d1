#pragma once
// A file opened for reading, read piece by piece so that a large file is never
// held whole. Bytes arrive as they are in the file (no line-end translation).
// The files read this way are another program's (a panel's, a controller's, a
// tool's): while one is open here, that program may still write, replace or
// delete it, so a writer that swaps in a new file by renaming it over the old
// one is never refused because the plug-in happened to be reading.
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
  // The file's size now; false when it is not open or cannot be asked.
  bool Size(uint64_t& out) const;
  // The next read starts at this byte (past the end: reads give 0); false
  // when the file is not open or the position cannot be set.
  bool Seek(uint64_t offset);
  // Up to n bytes; 0 at the end of the file, or after a read error (Failed).
  size_t Read(void* buffer, size_t n);
  // True once a read has failed.
  bool Failed() const { return failed_; }
  void Close();

 private:
  uintptr_t handle_ = 0;
  bool failed_ = false;
};

// A small file read whole through an InputFile: a step line, an INI file of
// another program. A file larger than maxBytes is refused without being read
// further, so the buffer never grows past maxBytes + 1 whatever lies on disk.
enum class SmallFileRead { kRead, kNotOpened, kTooLarge, kFailed };
// `out` holds the file after kRead and is empty otherwise (its capacity kept).
SmallFileRead ReadSmallFile(const std::wstring& path, size_t maxBytes, std::string& out);

}  // namespace platform
