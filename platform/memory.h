#pragma once
// Virtual memory as the plug-in sees it: region queries and protection changes
// with the operating system's own state and protection numbers, so that the
// probes read the same values on Windows and in the host tests.
#include <cstddef>
#include <cstdint>

namespace platform {

constexpr uint32_t kMemCommit = 0x1000;
constexpr uint32_t kMemReserve = 0x2000;
constexpr uint32_t kMemFree = 0x10000;

constexpr uint32_t kPageNoAccess = 0x01;
constexpr uint32_t kPageReadOnly = 0x02;
constexpr uint32_t kPageReadWrite = 0x04;
constexpr uint32_t kPageWriteCopy = 0x08;
constexpr uint32_t kPageExecute = 0x10;
constexpr uint32_t kPageExecuteRead = 0x20;
constexpr uint32_t kPageExecuteReadWrite = 0x40;
constexpr uint32_t kPageExecuteWriteCopy = 0x80;
constexpr uint32_t kPageGuard = 0x100;

constexpr uintptr_t kPageSize = 0x1000;

// One answer of the region query: the run of pages with equal state and
// protection that holds the queried address, from the queried page on.
struct MemoryRegionInfo {
  uintptr_t base = 0;  // the queried address rounded down to its page
  size_t size = 0;     // bytes from base to the end of the run
  uint32_t state = kMemFree;
  uint32_t protect = 0;
  // Where the allocation holding the address begins: a module's base for
  // every page of its image. 0 for free memory.
  uintptr_t allocationBase = 0;
};

// False when the address lies outside the process's address space.
bool QueryMemory(uintptr_t address, MemoryRegionInfo& out);

// Changes the protection of every page that [address, address + length)
// touches; oldProtect receives the previous protection of the first page.
bool ProtectMemory(uintptr_t address, size_t length, uint32_t newProtect, uint32_t& oldProtect);

// Flushes the instruction cache of the whole process after code was written.
void FlushInstructionCache();

// Committed, reserved memory below 4 GB with execute-read-write protection,
// for code the plug-in writes and the game runs; never freed. Null when none
// can be had.
void* AllocateExecutable(size_t size);

// True for a protection that lets code run (any of the four execute kinds).
inline bool IsExecutableProtection(uint32_t protect) {
  return (protect & (kPageExecute | kPageExecuteRead | kPageExecuteReadWrite | kPageExecuteWriteCopy)) != 0;
}

// True for committed memory whose protection allows reading.
inline bool IsReadableProtection(uint32_t state, uint32_t protect) {
  return state == kMemCommit && (protect & kPageNoAccess) == 0 && (protect & kPageGuard) == 0 && protect != 0;
}

}  // namespace platform
