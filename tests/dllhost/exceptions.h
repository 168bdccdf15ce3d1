#pragma once
// Windows exception dispatch in the host: a fault (SIGSEGV, SIGILL, SIGFPE,
// SIGTRAP) on a thread becomes an EXCEPTION_RECORD and a CONTEXT that go
// first to the vectored handlers in their order, then down the structured
// exception chain at fs:[0]; a handler that continues execution resumes the
// thread with the context it edited. An exception nobody handles ends the
// process with a report, unless a test is catching it.
#include <cstdint>
#include <functional>
#include <string>

namespace dllhost {

struct UnhandledException {
  uint32_t code = 0;
  uint32_t address = 0;
  uint32_t parameterCount = 0;
  uint32_t parameters[2] = {};
};

// Installs the signal handlers (once per process).
void InstallExceptionDispatch();

// Runs fn; true when an exception went unhandled inside it (fn is then cut
// short at the fault, its SEH frames dropped).
bool CatchUnhandled(const std::function<void()>& fn, UnhandledException& out);

// The host's own use of execute faults, ahead of any Windows handler: the
// interceptor gets the faulting address and the context, and returns true
// when it ran the call itself (having set eip, esp and eax).
using ExecuteInterceptor = bool (*)(uint32_t address, uint32_t& eip, uint32_t& esp, uint32_t& eax, uint32_t ecx);
void SetExecuteInterceptor(ExecuteInterceptor interceptor);

size_t VectoredHandlerCount();
std::string DescribeAddress(uint32_t address);

}  // namespace dllhost
