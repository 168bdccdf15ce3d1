#pragma once
// Reconfigures the DJ clock receiver: closes its socket and forgets the clock
// and the audio bridge status; the socket opens again on the next poll.
#include <cstdint>
#include <string>

namespace beat {

void ConfigureDjClock(uint16_t port, const std::string& bindAddress, const std::string& allowedSender,
                      const std::string& deck);

}  // namespace beat
