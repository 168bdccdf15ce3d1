#include <cstdio>
#include <string>

#include "platform/files.h"

namespace platform {
namespace {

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
  return WriteMode(Utf8FromWide(path), "ab", data, n);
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
  return std::rename(Utf8FromWide(from).c_str(), Utf8FromWide(to).c_str()) == 0;
}

bool FileExists(const std::wstring& path) {
  FILE* f = std::fopen(Utf8FromWide(path).c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace platform
