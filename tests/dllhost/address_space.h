#pragma once
// The host's picture of the 32-bit address space as Windows would report it:
// a page table for what the host laid out itself (the game image, loaded
// modules, VirtualAlloc), and /proc/self/maps for everything else. Protection
// changes are real: mprotect follows every change, so a write to a page the
// DLL did not make writable faults as it would on Windows.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "win32.h"

namespace dllhost {

constexpr uint32_t kPage = 0x1000;

// Declares [base, base + size) (page granular) and applies the protection.
void DeclareRegion(uint32_t base, uint32_t size, uint32_t state, uint32_t protect, uint32_t allocationBase,
                   uint32_t allocationProtect, uint32_t type);
void ForgetRegion(uint32_t base, uint32_t size);

// VirtualQuery: false when the address lies above the user address space.
bool QueryRegion(uint32_t address, win::MemoryBasicInformation& out);
// VirtualProtect: false with a Windows error code.
bool ChangeProtection(uint32_t address, uint32_t size, uint32_t newProtect, uint32_t& oldProtect, uint32_t& error);
// VirtualAlloc / VirtualFree.
uint32_t AllocateRegion(uint32_t address, uint32_t size, uint32_t type, uint32_t protect, uint32_t& error);
bool FreeRegion(uint32_t address, uint32_t size, uint32_t type, uint32_t& error);

// The mprotect flags for a Windows page protection; -1 when invalid.
int UnixProtection(uint32_t winProtect);

// Test controls: the next protection change that touches this address fails
// with ERROR_ACCESS_DENIED (until cleared).
void FailProtectionAt(uint32_t address);
void ClearProtectionFailures();

struct ProtectRecord {
  uint32_t address;
  uint32_t size;
  uint32_t newProtect;
  uint32_t oldProtect;
  bool ok;
};
std::vector<ProtectRecord> ProtectLog();
void ClearProtectLog();
uint32_t FlushCount();
void NoteFlush();

// A trap page never executes, whatever its declared protection: the game
// functions whose first bytes the profiles pin cannot hold a jump into the
// host, so a call into such a page faults and the host runs the fake (see
// SetExecuteInterceptor).
void MarkTrapPage(uint32_t page);
bool IsTrapPage(uint32_t page);

// Writes ignoring the page protection (the host laying out game memory).
void HostWrite(uint32_t address, const void* data, size_t n);

// A fixed block of global memory holding a copy of the bytes, as a program
// allocates one to hand to the clipboard (KERNEL32's Global* calls take it);
// its handle. And whether it is still allocated.
uint32_t NewGlobalBlock(const void* bytes, uint32_t n);
bool IsGlobalBlockLive(uint32_t handle);

}  // namespace dllhost
