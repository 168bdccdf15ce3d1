// The echo program of the process cases: writes "received.txt" into its
// current folder (UTF-8: that folder, then each argument after its own name,
// one a line) and exits with the number of those arguments. The arguments are
// the ones the C runtime splits from the command line, as a tool's main
// receives them. While "hold.txt" is in that folder it keeps running (up to
// 30 s), so that a case can look at a child that has not ended yet.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <direct.h>
#include <string>

#include "platform/files.h"

int wmain(int argc, wchar_t** argv) {
  for (int waited = 0; GetFileAttributesW(L"hold.txt") != INVALID_FILE_ATTRIBUTES; waited += 10) {
    if (waited >= 30000) return -4;
    Sleep(10);
  }
  wchar_t* folder = _wgetcwd(nullptr, 0);
  if (!folder) return -1;
  std::string text = platform::Utf8FromWide(folder) + "\n";
  std::free(folder);
  for (int i = 1; i < argc; ++i) text += platform::Utf8FromWide(argv[i]) + "\n";
  std::FILE* f = _wfopen(L"received.txt", L"wb");
  if (!f) return -2;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fclose(f) == 0 && ok;
  return ok ? argc - 1 : -3;
}
