/*
 * Thin free functions over the one DJ clock receiver held in the shared Beat() state, plus the
 * 0/1/2 DJ mode number.
 */
#include "beat/dj_clock.h"
#include "beat/state.h"

namespace beat {

DjClockReceiver& GetDjClockReceiver() { return Beat().djClock; }

void ConfigureDjClock(uint16_t port, const std::string& bindAddress, const std::string& allowedSender,
                      const std::string& deck) {
  GetDjClockReceiver().ConfigureDjClock(port, bindAddress, allowedSender, deck);
}

int32_t GetDjModeState() {
  if (!Beat().DjMode) return 0;
  return Beat().DjClockLive ? 2 : 1;
}

}  // namespace beat
