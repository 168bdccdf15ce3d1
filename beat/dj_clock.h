#pragma once
// The plug-in's DJ clock: its one receiver (its destructor closes the socket)
// and the state number other parts show.
#include <cstdint>
#include <string>

#include "beat/dj_clock_receiver.h"

namespace beat {

DjClockReceiver& GetDjClockReceiver();

// Reconfigures the DJ clock receiver: closes its socket and forgets the clock
// and the audio bridge status; the socket opens again on the next poll.
void ConfigureDjClock(uint16_t port, const std::string& bindAddress, const std::string& allowedSender,
                      const std::string& deck);

// 0 when DJ mode is off, 2 when the DJ clock is live, else 1.
int32_t GetDjModeState();

}  // namespace beat
