#pragma once
// Child processes as the plug-in sees them: one program started directly (no
// shell, no search path), its exit polled, never waited for.
#include <cstdint>
#include <string>

namespace platform {

// The exit code a process reports while it still runs (STILL_ACTIVE).
constexpr uint32_t kProcessStillActive = 259;

struct ProcessLaunch {
  std::wstring application;       // the program file itself
  std::wstring commandLine;       // the whole command line, program first, already quoted
  std::wstring workingDirectory;  // the child's current folder
  bool showWindow = false;        // SW_SHOWNORMAL when set, else SW_HIDE
};

// CreateProcessW with no inherited handles and CREATE_NO_WINDOW; the thread
// handle is closed at once. On success `process` holds the process handle
// (never null) and `processId` its id.
bool StartProcess(const ProcessLaunch& launch, void*& process, uint32_t& processId);
// AllowSetForegroundWindow for that process.
void AllowForegroundFor(uint32_t processId);
// Whether the process has ended, by a wait with a zero timeout: never blocks.
// Failed when the wait itself fails (a handle that names no process).
enum class ProcessRun : uint8_t { Running, Ended, Failed };
ProcessRun PollProcessEnd(void* process);
// GetExitCodeProcess; false when the query fails. It reads kProcessStillActive
// while the process runs and also after a program ended with that very code,
// so only PollProcessEnd tells whether it has ended.
bool QueryProcessExitCode(void* process, uint32_t& code);
void CloseProcessHandle(void* process);

// The foreground window when it belongs to this process; false otherwise.
bool OwnForegroundWindow(uintptr_t& window);
uint32_t CurrentProcessId();

}  // namespace platform
