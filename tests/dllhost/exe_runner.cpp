/*
 * Runs a Windows executable in a forked child process and reports its output and how it ended. The
 * child sends its standard output and standard error to temporary files, enters the working
 * folder, builds the argument globals, loads the image, runs its TLS callbacks and entry point,
 * then ends through the same exit path the program's own exit call uses. The msvcrt and KERNEL32
 * start-up exports here read those globals, so SetProcessArguments has to run before the program
 * starts. The parent waits for the child, reads the three files and turns the exit status into
 * either an exit code or a failure text.
 */
#include "exe_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "exports.h"
#include "loader.h"
#include "modules.h"
#include "thread_block.h"
#include "win32.h"

namespace dllhost {
namespace {

using namespace win;

// ---- the process's start-up data ----

std::vector<std::string> g_args;
// What the C runtime hands out: argv and the command line in both widths,
// and an environment of one terminating entry (the game's environment is not
// the host's).
std::vector<std::u16string> g_wideArgs;
// The argv vectors point into g_wideArgs and g_narrowArgs, so those string vectors must not change
// once the pointers are taken.
std::vector<WCHAR*> g_wideArgv;
std::vector<std::string> g_narrowArgs;
std::vector<char*> g_narrowArgv;
std::u16string g_wideCommandLine;
std::string g_narrowCommandLine;
WCHAR* g_wideCommandLinePointer = nullptr;
char* g_narrowCommandLinePointer = nullptr;
// An empty environment: a single null terminator.
WCHAR* g_wideEnvironmentEnd[1] = {nullptr};
char* g_narrowEnvironmentEnd[1] = {nullptr};
// __winitenv and __initenv are exported as the addresses of these pointers, so the program reads
// them as data.
WCHAR** g_winitenv = g_wideEnvironmentEnd;
char** g_initenv = g_narrowEnvironmentEnd;

// A command-line word as Windows programs quote one that holds a blank.
std::string Quoted(const std::string& word) {
  // An empty word is quoted as well, so it still counts as an argument: "my file" becomes "\"my
  // file\"" and "" becomes two quote marks.
  return word.find_first_of(" \t") == std::string::npos && !word.empty() ? word : "\"" + word + "\"";
}

// Every string is stored before any pointer is taken, so a later push_back cannot reallocate
// storage out from under argv or the command-line pointers. The wide command line is converted
// from the narrow one, so the two hold the same text.
void SetProcessArguments(const std::vector<std::string>& args) {
  g_args = args;
  g_wideArgs.clear();
  g_narrowArgs.clear();
  g_narrowCommandLine.clear();
  for (const std::string& a : args) {
    g_wideArgs.push_back(Utf16FromUtf8(a));
    g_narrowArgs.push_back(a);
    g_narrowCommandLine += (g_narrowCommandLine.empty() ? "" : " ") + Quoted(a);
  }
  g_wideArgv.clear();
  for (std::u16string& a : g_wideArgs) g_wideArgv.push_back(a.data());
  g_wideArgv.push_back(nullptr);
  g_narrowArgv.clear();
  for (std::string& a : g_narrowArgs) g_narrowArgv.push_back(a.data());
  g_narrowArgv.push_back(nullptr);
  g_wideCommandLine = Utf16FromUtf8(g_narrowCommandLine);
  g_wideCommandLinePointer = g_wideCommandLine.data();
  g_narrowCommandLinePointer = g_narrowCommandLine.data();
}

// ---- msvcrt: start-up and exit ----

struct MsvcrtStartupInfo {
  int newMode;
};

// Hands back the host's globals and always returns 0.
int CDECL_ABI Wgetmainargs(int* argc, WCHAR*** argv, WCHAR*** env, int, MsvcrtStartupInfo*) {
  *argc = static_cast<int>(g_wideArgs.size());
  *argv = g_wideArgv.data();
  *env = g_wideEnvironmentEnd;
  return 0;
}

int CDECL_ABI Getmainargs(int* argc, char*** argv, char*** env, int, MsvcrtStartupInfo*) {
  *argc = static_cast<int>(g_narrowArgs.size());
  *argv = g_narrowArgv.data();
  *env = g_narrowEnvironmentEnd;
  return 0;
}

// Returns the address of the pointer, so the caller reads whatever pointer is current when it
// dereferences it.
WCHAR** CDECL_ABI PWcmdln() { return &g_wideCommandLinePointer; }
char** CDECL_ABI PAcmdln() { return &g_narrowCommandLinePointer; }
void CDECL_ABI SetAppType(int) {}

using OnExitFn = int(CDECL_ABI*)();
std::mutex g_exitMutex;
std::vector<OnExitFn> g_onExit;

// The function is returned as the success result; nothing is ever refused.
OnExitFn CDECL_ABI OnExit(OnExitFn fn) {
  std::lock_guard<std::mutex> lock(g_exitMutex);
  g_onExit.push_back(fn);
  return fn;
}

// The functions registered with _onexit, last first, each once.
void RunOnExitTable() {
  for (;;) {
    OnExitFn fn = nullptr;
    {
      std::lock_guard<std::mutex> lock(g_exitMutex);
      if (g_onExit.empty()) return;
      fn = g_onExit.back();
      g_onExit.pop_back();
    }
    if (fn) fn();
  }
}

// Runs the table but leaves the process running.
void CDECL_ABI Cexit() { RunOnExitTable(); }

// Buffered stdio is flushed by hand because _exit does not flush it.
[[noreturn]] void EndProcess(int code) {
  std::fflush(nullptr);
  _exit(code);
}

// exit runs the _onexit table first; _exit, like ExitProcess, ends the process without running it.
[[noreturn]] void CDECL_ABI Exit(int code) {
  RunOnExitTable();
  EndProcess(code);
}
[[noreturn]] void CDECL_ABI QuickExit(int code) { EndProcess(code); }

// ---- kernel32: the process's start-up ----

struct StartupInfoW {  // STARTUPINFOW, 68 bytes
  DWORD cb;
  LPWSTR reserved, desktop, title;
  DWORD x, y, xSize, ySize, xCountChars, yCountChars, fillAttribute, flags;
  WORD showWindow, reserved2;
  uint8_t* reserved3;
  HANDLE stdInput, stdOutput, stdError;
};
static_assert(sizeof(StartupInfoW) == 68);

// Only cb is set; every handle, flag and text pointer reads as zero.
void WINAPI GetStartupInfoW(StartupInfoW* info) {
  std::memset(info, 0, sizeof(*info));
  info->cb = sizeof(*info);
}
void WINAPI GetStartupInfoA(StartupInfoW* info) { GetStartupInfoW(info); }  // the same layout with narrow texts

LPCWSTR WINAPI GetCommandLineW() { return g_wideCommandLinePointer; }
LPCSTR WINAPI GetCommandLineA() { return g_narrowCommandLinePointer; }
[[noreturn]] void WINAPI ExitProcess(UINT code) { EndProcess(static_cast<int>(code)); }

using ExeEntryFn = int(CDECL_ABI*)();
using TlsCallbackFn = void(WINAPI*)(void* module, uint32_t reason, void* reserved);

// A missing file reads as an empty string, which RunExe treats as no failure reported.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ExportList kExports{
    {"msvcrt.dll", "__wgetmainargs", reinterpret_cast<const void*>(&Wgetmainargs)},
    {"msvcrt.dll", "__getmainargs", reinterpret_cast<const void*>(&Getmainargs)},
    {"msvcrt.dll", "__p__wcmdln", reinterpret_cast<const void*>(&PWcmdln)},
    {"msvcrt.dll", "__p__acmdln", reinterpret_cast<const void*>(&PAcmdln)},
    {"msvcrt.dll", "__winitenv", &g_winitenv},
    {"msvcrt.dll", "__initenv", &g_initenv},
    {"msvcrt.dll", "__set_app_type", reinterpret_cast<const void*>(&SetAppType)},
    {"msvcrt.dll", "_onexit", reinterpret_cast<const void*>(&OnExit)},
    {"msvcrt.dll", "_cexit", reinterpret_cast<const void*>(&Cexit)},
    {"msvcrt.dll", "exit", reinterpret_cast<const void*>(&Exit)},
    {"msvcrt.dll", "_exit", reinterpret_cast<const void*>(&QuickExit)},
    {"KERNEL32.dll", "GetStartupInfoW", reinterpret_cast<const void*>(&GetStartupInfoW)},
    {"KERNEL32.dll", "GetStartupInfoA", reinterpret_cast<const void*>(&GetStartupInfoA)},
    {"KERNEL32.dll", "GetCommandLineW", reinterpret_cast<const void*>(&GetCommandLineW)},
    {"KERNEL32.dll", "GetCommandLineA", reinterpret_cast<const void*>(&GetCommandLineA)},
    {"KERNEL32.dll", "ExitProcess", reinterpret_cast<const void*>(&ExitProcess)},
};

// In the child: loads the program and runs it; never returns.
[[noreturn]] void RunInChild(const std::string& exePath, const std::vector<std::string>& args,
                             const std::string& folder, const std::string& outPath, const std::string& errPath,
                             const std::string& failurePath) {
  // Exit status 125 together with a non-empty failure file is how the parent tells a start-up
  // failure apart from a program result.
  auto fail = [&](const std::string& why) {
    std::ofstream(failurePath, std::ios::binary) << why;
    _exit(125);
  };
  int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (out < 0 || err < 0) fail("cannot open the output files");
  if (chdir(folder.c_str()) != 0) fail("cannot enter " + folder);
  // Flushing before dup2 keeps the host's buffered output out of the program's output file.
  std::fflush(nullptr);
  dup2(out, 1);
  // When there is no '/', find_last_of gives npos and npos + 1 wraps to 0, so the whole path is
  // taken as the name.
  std::string exeName = exePath.substr(exePath.find_last_of('/') + 1);
  // argv[0] is the Windows form of the executable's path under the host folder, and the caller's
  // arguments follow it.
  std::vector<std::string> all{WindowsPathOf(HostFolder() + "/" + exeName)};
  all.insert(all.end(), args.begin(), args.end());
  SetProcessArguments(all);

  std::string error;
  LoadOptions options;
  options.windowsPath = all[0];
  LoadedImage* img = LoadImage(exePath, options, error);
  if (!img) fail(error);
  // The program's standard error, the C runtime's descriptor 2, is the
  // host's too: what the host itself reports from here on (a trace, a fault
  // in the program) shows in it and fails the comparison of a test.
  dup2(err, 2);
  void* module = reinterpret_cast<void*>(img->base);
  // TLS callbacks get a process-attach notification before the entry point runs.
  if (img->hasTls)
    for (uint32_t cb : img->tls.callbacks) reinterpret_cast<TlsCallbackFn>(cb)(module, kDllProcessAttach, nullptr);
  const uint32_t entry = img->EntryAddress();
  if (!entry) fail("the program has no entry point");
  // The entry is called with no arguments; the program gets its arguments through the start-up
  // exports above.
  const int code = reinterpret_cast<ExeEntryFn>(entry)();
  // An entry that returns ends the process with its result, as Windows does.
  Exit(code);
}

}  // namespace

// SetProcessArguments is called in the child only, so RunExe does not change this list in the
// calling process.
const std::vector<std::string>& ProcessArguments() { return g_args; }

// Temporary file names combine the pid and a per-process counter; the second run in process 4242
// uses "exe-run-4242-2.out", ".err" and ".failure" in the host folder.
ExeRun RunExe(const std::string& exePath, const std::vector<std::string>& args, const std::string& folder) {
  static int counter = 0;
  const std::string base = HostFolder() + "/exe-run-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  const std::string outPath = base + ".out", errPath = base + ".err", failurePath = base + ".failure";
  ExeRun run;
  // Flushing before fork keeps buffered output from being written twice, once by each process.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    run.failure = "fork failed";
    return run;
  }
  if (pid == 0) RunInChild(exePath, args, folder, outPath, errPath, failurePath);
  int status = 0;
  // waitpid is retried until it succeeds, for example after an interrupted wait.
  while (waitpid(pid, &status, 0) < 0) {
  }
  run.out = ReadAll(outPath);
  run.err = ReadAll(errPath);
  const std::string why = ReadAll(failurePath);
  // Status 125 with an empty failure file counts as an ordinary exit code. A child ended by a
  // signal gets a failure text that includes its standard error.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 125 && !why.empty()) {
    run.failure = why;
  } else if (WIFEXITED(status)) {
    run.exitCode = WEXITSTATUS(status);
  } else {
    run.failure = std::string("ended by signal ") + strsignal(WTERMSIG(status)) + "; standard error: " + run.err;
  }
  for (const std::string& p : {outPath, errPath, failurePath}) unlink(p.c_str());
  return run;
}

}  // namespace dllhost
