#pragma once
// Files as the plug-in sees them. Narrow paths are the system's narrow code
// page on Windows (UTF-8 on the host); wide paths are UTF-16 text on Windows
// and are converted to UTF-8 on the host.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Opens for appending (created if missing), writes, closes.
bool AppendFile(const std::string& path, const void* data, size_t n);
bool AppendFile(const std::wstring& path, const void* data, size_t n);
// Truncates (or creates) and writes the whole file.
bool WriteWholeFile(const std::string& path, const void* data, size_t n);
bool WriteWholeFile(const std::wstring& path, const void* data, size_t n);
// Reads the whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& out);
bool ReadWholeFile(const std::wstring& path, std::string& out);
// Replaces `to` with `from` (MoveFileEx with replace).
bool ReplaceFileWith(const std::wstring& from, const std::wstring& to);
// Whether the path names a file or a folder, readable or not (a file its
// writer holds without sharing is there).
bool FileExists(const std::wstring& path);

// Why a file could not be written, in words the log can carry on every
// system alike.
enum class FileFault : uint8_t { None, AccessDenied, PathNotFound, DiskFull, TooLarge, InUse, Other };
struct FileWriteResult {
  FileFault fault = FileFault::None;
  uint32_t systemCode = 0;  // the system's own number for it (GetLastError; errno on the host)
  bool Ok() const { return fault == FileFault::None; }
};
// "access denied", "folder not found", "disk full", ...; "" for None and Other.
const char* DescribeFileFault(FileFault fault);

// The longest path, in UTF-16 characters, that the game's process can open:
// it is not made aware of long paths, so the system's classic limit holds
// (260 with the terminating NUL).
constexpr size_t kMaxPathLength = 259;
inline bool IsPastPathLimit(const std::wstring& path) {
  // A character past the 16-bit plane (the host's wide text) is two UTF-16
  // characters on Windows.
  size_t units = path.size();
  for (wchar_t c : path) units += (static_cast<uint32_t>(c) >> 16) != 0 ? 1 : 0;
  return units > kMaxPathLength;
}

// Writes the whole text into `temporary` (a file beside `path`, created or
// emptied), then puts that file in the place of `path`, so that a reader
// finds the old file or the new one and never a part of either. The system
// refuses the replace while a program holds the file open (even with delete
// sharing, on the classic rules Wine follows) or a folder has its name: it
// is tried kReplaceAttempts times, waiting 1, 2, 4, ... ms in between (about
// an eighth of a second in all), since a reader holds the file only for the
// moment of a read; then the file is emptied and written in place instead.
// A temporary file that could not be written whole never replaces anything,
// and none is left behind. Where the temporary's name would pass the path
// limit while the file's own does not (a folder of 227 to 237 characters for
// the plug-in's files), the file is written in place at once: no temporary
// could ever be made there. Meant for a thread that may wait.
constexpr int kReplaceAttempts = 8;
constexpr uint32_t ReplaceRetryMs(int attempt) { return 1u << (attempt - 1); }
FileWriteResult ReplaceWholeFile(const std::wstring& path, const std::wstring& temporary, const void* data, size_t n);
// One try of the same, for a thread that must not wait (the game's): the
// text goes into `temporary`, and the replace is tried once. When a program
// holding the file open refuses it, the answer is InUse and the file is left
// as it was, for the caller to try again later or to write it in place; a
// refusal for another cause (a folder of that name, a read-only file) says
// so. Whatever failed, no temporary file is left behind. A temporary past the
// path limit is not tried: the file is written in place, as above.
FileWriteResult TryReplaceWholeFile(const std::wstring& path, const std::wstring& temporary, const void* data,
                                    size_t n);

// A file made empty when it is opened (created when missing) and kept open
// for appending, so that a reader can follow it while the plug-in writes:
// others may read and write it meanwhile. Each Append reaches the file at
// once; nothing is held back in this process. The file closes with its
// owner.
class KeptFile {
 public:
  KeptFile() = default;
  ~KeptFile() { Close(); }
  KeptFile(const KeptFile&) = delete;
  KeptFile& operator=(const KeptFile&) = delete;

  // Closes what was open, then creates or truncates the file; false when it
  // cannot be (a missing folder, a folder of that name, no right to write).
  bool Create(const std::wstring& path);
  // Writes the bytes at the end. A write that fails leaves the file bad for
  // good: later writes are refused.
  bool Append(const void* data, size_t n);
  // Open, and no write has failed.
  bool Good() const { return handle_ != 0 && !failed_; }
  void Close();

 private:
  uintptr_t handle_ = 0;
  bool failed_ = false;
};

// UTF-8 <-> wide conversion (UTF-16 on Windows, UTF-32 on the host);
// invalid sequences become U+FFFD.
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);

}  // namespace platform
