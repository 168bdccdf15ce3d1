/*
 * Stands in for child processes. A start that passes the file and folder checks is recorded and
 * gets a pretend process under a new handle. Handles step by 4 from 0x7100, and process ids step
 * by 4 from 5000. Polls and exit-code queries look the handle up among those not yet closed, and a
 * test ends a process with EndProcess. The failure flags make starts, polls or queries fail while
 * they are set.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/files.h"
#include "platform/host/host_process.h"
#include "platform/input.h"
#include "platform/process.h"

namespace platform {
namespace {

// A pretend child: it runs until a test ends it with an exit code.
struct PretendProcess {
  bool ended = false;
  // Until EndProcess runs, a query reports kProcessStillActive.
  uint32_t exitCode = kProcessStillActive;
};

struct ProcessHost {
  std::vector<host::StartedProcess> started;
  // Closing a handle erases its entry, so a later poll or query on that handle fails.
  std::map<void*, PretendProcess> open;  // handles not yet closed
  std::vector<uint32_t> foreground;
  bool failStart = false;
  bool failQuery = false;
  bool failWait = false;
  uintptr_t nextHandle = 0x7100;
  uint32_t nextProcessId = 5000;
  uintptr_t window = 0x000A0F2Cu;
  uint32_t ownId = 4242;
};

ProcessHost& Host() {
  static ProcessHost h;
  return h;
}

bool IsKind(const std::wstring& path, bool folder) {
  struct stat st {};
  if (path.empty() || ::stat(Utf8FromWide(path).c_str(), &st) != 0) return false;
  // Any kind other than a regular file or a folder fails both checks.
  return folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

}  // namespace

bool StartProcess(const ProcessLaunch& launch, void*& process, uint32_t& processId) {
  ProcessHost& h = Host();
  // A forced failure comes before the checks, so nothing is recorded and no handle is used up.
  if (h.failStart) return false;
  // The system refuses to start what is no program file, or in a folder that
  // is not there.
  if (!IsKind(launch.application, false) || !IsKind(launch.workingDirectory, true)) return false;
  host::StartedProcess p;
  p.application = launch.application;
  p.commandLine = launch.commandLine;
  p.workingDirectory = launch.workingDirectory;
  p.showWindow = launch.showWindow;
  p.handle = reinterpret_cast<void*>(h.nextHandle);
  h.nextHandle += 4;
  p.processId = h.nextProcessId;
  h.nextProcessId += 4;
  // The new process starts out running.
  h.open[p.handle] = PretendProcess();
  h.started.push_back(p);
  process = p.handle;
  processId = p.processId;
  return true;
}

void AllowForegroundFor(uint32_t processId) { Host().foreground.push_back(processId); }

ProcessRun PollProcessEnd(void* process) {
  ProcessHost& h = Host();
  auto it = h.open.find(process);
  // The wait failure flag and an unknown or closed handle both give Failed.
  if (h.failWait || it == h.open.end()) return ProcessRun::Failed;
  return it->second.ended ? ProcessRun::Ended : ProcessRun::Running;
}

bool QueryProcessExitCode(void* process, uint32_t& code) {
  ProcessHost& h = Host();
  auto it = h.open.find(process);
  if (h.failQuery || it == h.open.end()) return false;
  code = it->second.exitCode;
  return true;
}

void CloseProcessHandle(void* process) { Host().open.erase(process); }

bool OwnForegroundWindow(uintptr_t& window) {
  // Whether the window is in front follows the input host's flag set by SetOwnWindowInFront.
  if (!IsOwnWindowInFront()) return false;
  window = Host().window;
  return true;
}

uint32_t CurrentProcessId() { return Host().ownId; }

namespace host {

const std::vector<StartedProcess>& StartedProcesses() { return Host().started; }
void FailProcessStart(bool fail) { Host().failStart = fail; }
void EndProcess(void* handle, uint32_t code) {
  auto it = Host().open.find(handle);
  // Ending a handle that is closed or unknown does nothing.
  if (it != Host().open.end()) it->second = PretendProcess{true, code};
}
void FailExitCodeQuery(bool fail) { Host().failQuery = fail; }
void FailProcessWait(bool fail) { Host().failWait = fail; }
const std::vector<uint32_t>& ForegroundAllowedFor() { return Host().foreground; }
size_t OpenProcessHandleCount() { return Host().open.size(); }
bool IsProcessHandleOpen(void* handle) { return Host().open.count(handle) != 0; }
void SetOwnWindowHandle(uintptr_t window) { Host().window = window; }
void SetCurrentProcessIdForTest(uint32_t id) { Host().ownId = id; }
// The reset also returns the handle, id, window and own-id values to their starting values.
void ResetProcesses() { Host() = ProcessHost(); }

}  // namespace host
}  // namespace platform
