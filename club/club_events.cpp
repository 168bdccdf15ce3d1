#include "club/club_events.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "core/state.h"
#include "net/bridge_session.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace club {

namespace {

std::string EventLine(int32_t value) {
  char line[48];
  std::snprintf(line, sizeof(line), "%" PRIu64 " %d", platform::TickCount64(), static_cast<int>(value));
  return line;
}

}  // namespace

void SendClubEvent(uint8_t tag, const wchar_t* fileName, int32_t value) {
  if (net::SendSessionEvent(tag, EventLine(value), true)) return;
  const std::string line = EventLine(value) + "\n";
  platform::WriteWholeFile(core::Core().PluginFolder + fileName, line.data(), line.size());
}

}  // namespace club
