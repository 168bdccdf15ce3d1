#pragma once
// The sound device and child processes as a test sets them up. By default
// there is neither: every MCI call answers "device not installed" and no
// process can be started. A test that needs them switches them on and reads
// back what the DLL asked for.
#include <cstdint>
#include <string>
#include <vector>

namespace dllhost {

// One pretend device: an open command succeeds, the device plays from where
// it is told on the host clock, and the status answers follow.
void SetSoundDevice(bool present);
// The MCI calls in order (the latest 1024 of a long run), as text: the
// string commands as sent (UTF-8) and the structure commands as "set <flags
// hex> format=<n>", "play <flags hex> from=<n>", "status <flags hex>
// item=<n>", "close <flags hex>".
std::vector<std::string> MciLog();

// Winsock over real UDP sockets, bound to and sending to 127.0.0.1 only,
// failing with the Windows error numbers; without it WSAStartup answers
// WSASYSNOTREADY.
void SetLoopbackNetwork(bool on);
// For a peer of the DLL played in this process (a scenario's bridge), which
// must read on loopback exactly what was sent, however late a busy machine
// delivers it: the datagrams the DLL's sockets sent so far, successfully, to
// this port of 127.0.0.1; and a wait, at most maxMs of real time, until the
// DLL's socket connected to that port has a datagram to read (false when
// none came, or no such socket is open).
uint64_t DatagramsSentTo(uint16_t port);
bool AwaitDatagramFrom(uint16_t port, int maxMs);

// From now on BCryptGenRandom hands out bytes counting up from `first`
// (wrapping at 256) in place of the system's, as the simulator's random
// source does in the same scenario.
void CountRandomBytesFrom(uint8_t first);
// While on, BCryptGenRandom fails every draw (STATUS_UNSUCCESSFUL) and
// hands out nothing, as the simulator's random source does then.
void FailRandomDraws(bool on);

struct ChildStart {
  std::string application;   // UTF-8
  std::string commandLine;   // UTF-8
  std::string directory;     // UTF-8
  bool inheritHandles = false;
  uint32_t creationFlags = 0;
  uint32_t startupFlags = 0;  // STARTUPINFOW.dwFlags
  uint16_t showWindow = 0;    // STARTUPINFOW.wShowWindow
  uint32_t processId = 0;
};
// CreateProcessW succeeds while allowed; each start runs until it is ended.
void SetChildProcesses(bool allowed);
const std::vector<ChildStart>& ChildStarts();
// Ends the latest child with this exit code (259 too: a program may end with
// the code a running process reports).
void EndLatestChild(uint32_t code);
// Process ids handed to AllowSetForegroundWindow.
const std::vector<uint32_t>& ForegroundGrants();

}  // namespace dllhost
