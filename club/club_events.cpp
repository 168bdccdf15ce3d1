/*
 * Offers each club event line to the running session as a reliable tagged message. When that send
 * fails, the same line is written to a one-line file in the plug-in folder instead.
 * RetryClubEventFiles later retries the three club event files.
 */
#include "club/club_events.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "club/state.h"
#include "core/state.h"
#include "net/bridge_session.h"
#include "platform/clock.h"

namespace club {

namespace {

std::string EventLine(int32_t value) {
  char line[48];
  std::snprintf(line, sizeof(line), "%" PRIu64 " %d", platform::TickCount64(), static_cast<int>(value));
  return line;
}

}  // namespace

void SendClubEvent(uint8_t tag, core::OneLineFile& file, int32_t value) {
  if (net::SendSessionEvent(tag, EventLine(value), true)) return;
  // EventLine runs a second time here, so the file's line carries a fresh tick count rather than
  // the one offered to the session.
  core::WriteOneLineFile(file, core::Core().PluginFolder, EventLine(value) + "\n");
}

void SendClubEventLine(uint8_t tag, core::OneLineFile& file, std::string_view line) {
  if (net::SendSessionEvent(tag, line, true)) return;
  std::string fileLine(line);
  fileLine += '\n';
  core::WriteOneLineFile(file, core::Core().PluginFolder, fileLine);
}

void RetryClubEventFiles() {
  ClubState& club = Club();
  core::RetryOneLineFile(club.cameraEventFile);
  core::RetryOneLineFile(club.impactEventFile);
  core::RetryOneLineFile(club.escortEventFile);
}

}  // namespace club
