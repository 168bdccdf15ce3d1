#pragma once
// Controls of the host sockets: a test makes a socket call fail with a chosen
// Windows error number to drive the failure paths that loopback cannot show.
#include <cstdint>

namespace platform::host {

enum class UdpCall { Startup, Open, Bind, Connect, Send, Receive };

// Every later call of that kind fails with the error, before it reaches the
// system, until ClearUdpFailures.
void FailUdpCall(UdpCall call, int32_t error);
void ClearUdpFailures();
// How many times the socket library was started (the host counts the calls
// that the real one would have made).
uint32_t SocketLibraryStartCount();

}  // namespace platform::host
