/*
 * Formats log lines and appends them to the file named by CoreState::PluginLog. LogLine and
 * LogOnce format through WriteFormatted into a 512-byte buffer and pass the text to WriteLogLine.
 * WriteLogLine puts the tick in front, adds CR LF and appends through the wide path, which it
 * converts again only when PluginLog has changed.
 */
#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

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
  // vsnprintf returns the length the whole text would have had, so the length is cut to what the
  // buffer holds: a 700-character result is passed on as its first 511 characters.
  WriteLogLine(std::string_view(text, std::min(static_cast<size_t>(n), sizeof(text) - 1)));
}

}  // namespace

void WriteLogLine(std::string_view text) {
  // Code that runs before the plug-in object exists has no log yet.
  if (!BoundState<CoreState>::IsBound()) return;
  CoreState& core = Core();
  const std::string& path = core.PluginLog;
  if (path.empty()) return;
  if (core.PluginLogConverted != path) {
    core.PluginLogWide = platform::WideFromUtf8(path);
    core.PluginLogConverted = path;
  }
  // A line of the usual length is put together on the stack, so that writing
  // it allocates nothing.
  char line[640];
  const int n = std::snprintf(line, sizeof(line), "%" PRIu64 " ", platform::TickCount64());
  // Tick, blank, text and CR LF: a tick "12345 " (n = 6) with a 100-character text makes 108
  // bytes, which fit the stack line; a longer text goes through the heap below.
  const size_t length = static_cast<size_t>(n) + text.size() + 2;
  if (length <= sizeof(line)) {
    if (!text.empty()) std::memcpy(line + n, text.data(), text.size());
    std::memcpy(line + n + text.size(), "\r\n", 2);
    platform::AppendFile(core.PluginLogWide, line, length);
    return;
  }
  std::string longer;
  longer.reserve(length);
  longer.append(line, static_cast<size_t>(n));
  longer.append(text);
  longer.append("\r\n");
  platform::AppendFile(core.PluginLogWide, longer.data(), longer.size());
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
