#pragma once
// Controls of the host stand-in for the diagnostics services: the module list,
// the registered exception handlers, the threads started, the game window.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/diagnostics.h"

namespace platform::host {

// Modules: [base, base + size) is image memory of the module with that path.
void AddModule(uintptr_t base, size_t size, const std::string& path);
void ClearModules();
void SetModuleSnapshotFails(bool fails);
void SetOwnImageBase(uintptr_t base);

// Closes a file the plug-in keeps open for the life of the process, so that a
// test process that starts the plug-in many times does not run out of files.
void CloseKeptFile(FileHandle file);

// Vectored handlers in the order the system would call them.
std::vector<ExceptionCallback> ExceptionHandlerChain();
// Raises an exception through the chain, as the system does on a fault.
void RaiseException(const ExceptionFacts& facts);
void ClearExceptionHandlers();

// A fault inside game code, dispatched as the system does: the vectored
// handlers, then the filters of the CallWithExceptionFilter calls the thread
// is inside, innermost first. As none of them handles it, it then leaves as
// an UnhandledFault, a C++ exception, for the test's own handler to catch;
// the guarded calls are cut short on the way.
struct UnhandledFault {
  ExceptionFacts facts;
};
[[noreturn]] void RaiseFault(const ExceptionFacts& facts);

// Threads are recorded, not run: a test drives a thread's body itself.
const std::vector<void (*)()>& StartedThreads();
struct StartedThread {
  void (*fn)(void*);
  void* argument;
};
const std::vector<StartedThread>& StartedThreadsWithArgument();
void ClearStartedThreads();
void SetThreadStartFails(bool fails);

// The game window the next probes find (0: none) and its state.
void SetGameWindow(uintptr_t window, bool minimized, bool background);

}  // namespace platform::host
