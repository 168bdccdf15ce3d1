#include <windows.h>

#include <string>

#include "platform/debug_output.h"

namespace platform {

void WriteDebugOutput(std::string_view text) {
  std::string s(text);  // the call needs a terminated string
  OutputDebugStringA(s.c_str());
}

}  // namespace platform
