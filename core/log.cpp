#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "core/log.h"
#include "core/state.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace core {

namespace {

void WriteFormatted(const char* format, va_list args) {
  char text[512];
  const int n = std::vsnprintf(text, sizeof(text), format, args);
  if (n < 0) return;
  WriteLogLine(std::string_view(text, std::min(static_cast<size_t>(n), sizeof(text) - 1)));
}

}  // namespace

void WriteLogLine(std::string_view text) {
  // Code that runs before the plug-in object exists has no log yet.
  if (!BoundState<CoreState>::IsBound()) return;
  const std::string& path = Core().PluginLog;
  if (path.empty()) return;
  char tick[24];
  int n = std::snprintf(tick, sizeof(tick), "%" PRIu64 " ", platform::TickCount64());
  std::string line;
  line.reserve(static_cast<size_t>(n) + text.size() + 2);
  line.append(tick, static_cast<size_t>(n));
  line.append(text);
  line.append("\r\n");
  platform::AppendFile(platform::WideFromUtf8(path), line.data(), line.size());
}

void LogLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormatted(format, args);
  va_end(args);
}

bool LogOnce(bool& done, const char* format, ...) {
  if (done) return false;
  done = true;
  va_list args;
  va_start(args, format);
  WriteFormatted(format, args);
  va_end(args);
  return true;
}

}  // namespace core
