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

// For a peer of the plug-in played in the same process (a scenario's
// bridge), which must read on loopback exactly what was sent, however late
// a busy machine delivers it: the datagrams sent so far, successfully, to
// this port of 127.0.0.1; and a wait, at most maxMs of real time, until the
// socket connected to that port has a datagram to read (false when none
// came, or no such socket is open).
uint64_t DatagramsSentTo(uint16_t port);
bool AwaitDatagramFrom(uint16_t port, int maxMs);

}  // namespace platform::host
