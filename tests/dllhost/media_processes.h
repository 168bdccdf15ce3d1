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
// Every MCI call in order, as text: the string commands as sent (UTF-8) and
// the structure commands as "set <flags hex> format=<n>", "play <flags hex>
// from=<n>", "status <flags hex> item=<n>", "close <flags hex>".
const std::vector<std::string>& MciLog();

// Winsock over real UDP sockets, bound to and sending to 127.0.0.1 only,
// failing with the Windows error numbers; without it WSAStartup answers
// WSASYSNOTREADY.
void SetLoopbackNetwork(bool on);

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
