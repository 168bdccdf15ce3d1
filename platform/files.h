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
bool FileExists(const std::wstring& path);

// UTF-8 <-> wide conversion (UTF-16 on Windows, UTF-32 on the host);
// invalid sequences become U+FFFD.
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);

}  // namespace platform
