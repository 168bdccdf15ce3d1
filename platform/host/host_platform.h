#pragma once
// Controls of the host stand-in for the operating system. Tests and host tools
// use them to lay out memory regions, to make a protection change fail, to set
// the clock and to name the modules.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/memory.h"

namespace platform::host {

// Declares [base, base + size) with a state and a protection; later
// declarations replace earlier ones where they overlap. Page granular. The
// memory query answers allocationBase as the allocation holding it; 0 keeps
// the allocation of a region already declared at base, else makes the region
// an allocation of its own.
void SetRegion(uintptr_t base, size_t size, uint32_t state, uint32_t protect, uintptr_t allocationBase = 0);
// Forgets every declared region inside [base, base + size).
void ClearRegion(uintptr_t base, size_t size);
void ClearAllRegions();

// The protection change that touches this address fails (until cleared);
// failCount protection changes are counted as they happen.
void FailProtectionAt(uintptr_t address);
void ClearProtectionFailures();
// The protection change `n` changes from now (0 = the next one) fails; cleared
// by ClearProtectionFailures.
void FailProtectionChangeAfter(size_t n);

struct ProtectCall {
  uintptr_t address;
  size_t length;
  uint32_t newProtect;
  bool ok;
};
const std::vector<ProtectCall>& ProtectCalls();
void ClearProtectCalls();
// Called after every protection change, outside the host's lock, with the
// change as recorded: a test acts at that moment the way code on another
// thread could (a patch in the middle of its writes). nullptr: none.
using ProtectObserver = void (*)(const ProtectCall& call);
void SetProtectObserver(ProtectObserver observer);
size_t FlushCount();

// Clock: starts at 1,000,000 ms; the performance counter runs at 10 MHz and
// follows the same time.
void SetTickMs(uint64_t ms);
void AdvanceTickMs(uint64_t ms);
void AdvanceTickUs(uint64_t us);
// When set, SleepMs really sleeps (the watchdog tests leave it off).
void SetRealSleep(bool on);

void SetGameModuleBase(uintptr_t base);
// The plug-in's own module path (UTF-8; the wide form follows it, the narrow
// form has '?' for every character outside ASCII, as a narrow code page
// without them gives). An empty path stands for a module name that cannot be
// read.
void SetOwnModulePath(const std::string& path);

// The game executable's path (UTF-8; the wide form follows it); empty, the
// start, stands for a path that cannot be read.
void SetGameExecutablePath(const std::string& path);

// Bytes that InputFile reads have handed out in this process (a test takes
// the difference around what it measures).
uint64_t InputFileBytesRead();

// Everything sent to the debugger's output since the last clear.
std::string DebugOutputText();
void ClearDebugOutput();

}  // namespace platform::host
