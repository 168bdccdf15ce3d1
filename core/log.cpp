#include "core/log.h"

#include <cinttypes>
#include <cstdio>

#include "platform/clock.h"
#include "platform/files.h"

namespace core {

std::string PluginLog;

void WriteLogLine(std::string_view text) {
  if (PluginLog.empty()) return;
  char tick[24];
  int n = std::snprintf(tick, sizeof(tick), "%" PRIu64 " ", platform::TickCount64());
  std::string line;
  line.reserve(static_cast<size_t>(n) + text.size() + 2);
  line.append(tick, static_cast<size_t>(n));
  line.append(text);
  line.append("\r\n");
  platform::AppendFile(PluginLog, line.data(), line.size());
}

}  // namespace core
