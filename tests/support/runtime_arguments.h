#pragma once
// The C runtime's reading of a command line, as the tests' reference for what
// a started program receives.
#include <string>
#include <vector>

namespace testing_support {

// The C runtime's split of a command line into the arguments of main: the
// program's name runs to the next double quote with no escapes; after it,
// 2n backslashes before a quote give n and the quote opens or closes a quoted
// part, 2n+1 give n and a literal quote, other backslashes stay as they are.
inline std::vector<std::wstring> RuntimeArguments(const std::wstring& line) {
  std::vector<std::wstring> args;
  size_t i = 0;
  std::wstring program;
  if (i < line.size() && line[i] == L'"') {
    const size_t end = line.find(L'"', 1);
    program = line.substr(1, (end == std::wstring::npos ? line.size() : end) - 1);
    i = end == std::wstring::npos ? line.size() : end + 1;
  } else {
    while (i < line.size() && line[i] != L' ' && line[i] != L'\t') program += line[i++];
  }
  args.push_back(program);
  for (;;) {
    while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
    if (i >= line.size()) break;
    std::wstring arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != L' ' && line[i] != L'\t'))) {
      size_t backslashes = 0;
      while (i < line.size() && line[i] == L'\\') {
        ++backslashes;
        ++i;
      }
      if (i < line.size() && line[i] == L'"') {
        arg.append(backslashes / 2, L'\\');
        if (backslashes % 2)
          arg += L'"';
        else
          quoted = !quoted;
        ++i;
      } else {
        arg.append(backslashes, L'\\');
        if (i < line.size() && (quoted || (line[i] != L' ' && line[i] != L'\t'))) arg += line[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

}  // namespace testing_support
