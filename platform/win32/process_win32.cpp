/*
 * Starts child processes and follows them by handle. StartProcess hands back the process handle
 * and id, and PollProcessEnd checks without waiting whether the process has ended.
 * QueryProcessExitCode reads its exit code, and CloseProcessHandle releases the handle, which the
 * caller owns. The file also lets another process take the foreground and finds this process's
 * foreground window.
 */
#include <windows.h>

#include <string>
#include <vector>

#include "platform/process.h"

namespace platform {

bool StartProcess(const ProcessLaunch& launch, void*& process, uint32_t& processId) {
  // CreateProcessW may write into the command line, so it gets its own copy.
  std::vector<wchar_t> commandLine(launch.commandLine.begin(), launch.commandLine.end());
  // The terminator makes the copy a C string; an empty command line becomes only the terminator.
  commandLine.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  // STARTF_USESHOWWINDOW makes the child's first window use this show state.
  startup.wShowWindow = static_cast<WORD>(launch.showWindow ? SW_SHOWNORMAL : SW_HIDE);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(launch.application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                      nullptr, launch.workingDirectory.c_str(), &startup, &info))
    return false;
  // Only the thread handle is released here; the process handle passes to the caller.
  CloseHandle(info.hThread);
  process = info.hProcess;
  processId = info.dwProcessId;
  return true;
}

void AllowForegroundFor(uint32_t processId) { AllowSetForegroundWindow(processId); }

ProcessRun PollProcessEnd(void* process) {
  switch (WaitForSingleObject(static_cast<HANDLE>(process), 0)) {
    case WAIT_OBJECT_0: return ProcessRun::Ended;
    case WAIT_TIMEOUT: return ProcessRun::Running;
    // WAIT_FAILED, or any other result, is reported as a failure rather than as a state.
    default: return ProcessRun::Failed;
  }
}

bool QueryProcessExitCode(void* process, uint32_t& code) {
  DWORD c = 0;
  // A process that is still running reports STILL_ACTIVE as its code.
  if (!GetExitCodeProcess(static_cast<HANDLE>(process), &c)) return false;
  code = c;
  return true;
}

void CloseProcessHandle(void* process) { CloseHandle(static_cast<HANDLE>(process)); }

bool OwnForegroundWindow(uintptr_t& window) {
  HWND w = GetForegroundWindow();
  if (!w) return false;
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  // For a window of another process, window is left unchanged and the function returns false.
  if (pid != GetCurrentProcessId()) return false;
  window = reinterpret_cast<uintptr_t>(w);
  return true;
}

uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

}  // namespace platform
