#pragma once
// Controls of the host's child processes. Nothing is really started: a start
// of an existing program file in an existing folder is recorded and hands out
// a pretend process that runs until a test ends it with an exit code.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::host {

struct StartedProcess {
  std::wstring application;
  std::wstring commandLine;
  std::wstring workingDirectory;
  bool showWindow = false;
  void* handle = nullptr;
  uint32_t processId = 0;
};

// Every start since the last reset, in order.
const std::vector<StartedProcess>& StartedProcesses();
// Later starts fail (CreateProcessW returning FALSE) while set.
void FailProcessStart(bool fail);
// Ends the process with this exit code (kProcessStillActive too: a program
// may end with 259 as with any other code).
void EndProcess(void* handle, uint32_t code);
// Exit code queries fail while set.
void FailExitCodeQuery(bool fail);
// Waits for a process's end fail while set.
void FailProcessWait(bool fail);
// Process ids handed to AllowSetForegroundWindow, in order.
const std::vector<uint32_t>& ForegroundAllowedFor();
// Handles handed out and not yet closed.
size_t OpenProcessHandleCount();
bool IsProcessHandleOpen(void* handle);
// The value of the foreground window when it belongs to this process
// (whether it does follows SetOwnWindowInFront).
void SetOwnWindowHandle(uintptr_t window);
void SetCurrentProcessIdForTest(uint32_t id);
// Forgets starts, handles, failures and foreground grants.
void ResetProcesses();

}  // namespace platform::host
