#include <windows.h>

#include "platform/clock.h"
#include "platform/memory.h"
#include "platform/module.h"

// The image base of this DLL, given by the linker.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace platform {

bool QueryMemory(uintptr_t address, MemoryRegionInfo& out) {
  MEMORY_BASIC_INFORMATION mbi{};
  if (VirtualQuery(reinterpret_cast<LPCVOID>(address), &mbi, sizeof(mbi)) != sizeof(mbi)) return false;
  out.base = reinterpret_cast<uintptr_t>(mbi.BaseAddress);
  out.size = mbi.RegionSize;
  out.state = mbi.State;
  out.protect = mbi.Protect;
  out.allocationBase = mbi.State == MEM_FREE ? 0 : reinterpret_cast<uintptr_t>(mbi.AllocationBase);
  return true;
}

bool ProtectMemory(uintptr_t address, size_t length, uint32_t newProtect, uint32_t& oldProtect) {
  DWORD old = 0;
  if (!VirtualProtect(reinterpret_cast<LPVOID>(address), length, newProtect, &old)) return false;
  oldProtect = old;
  return true;
}

void FlushInstructionCache() { ::FlushInstructionCache(GetCurrentProcess(), nullptr, 0); }

uint64_t TickCount64() { return GetTickCount64(); }

uint64_t PerformanceCounter() {
  LARGE_INTEGER v;
  QueryPerformanceCounter(&v);
  return static_cast<uint64_t>(v.QuadPart);
}

uint64_t PerformanceFrequency() {
  LARGE_INTEGER v;
  QueryPerformanceFrequency(&v);
  return static_cast<uint64_t>(v.QuadPart);
}

void SleepMs(uint32_t ms) { Sleep(ms); }

uintptr_t GameModuleBase() { return reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)); }

std::wstring GameExecutablePathWide() {
  std::wstring buffer(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (n == 0 || n >= buffer.size()) return std::wstring();
  buffer.resize(n);
  return buffer;
}

void* AllocateExecutable(size_t size) {
  // A 32-bit process has no memory above 4 GB; a 64-bit one (the platform
  // conformance run) asks for a low address with the top-down flag off and
  // gives the block back when the system placed it higher.
  void* p = VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
  if (p && reinterpret_cast<uintptr_t>(p) >= (uint64_t{1} << 32)) {
    VirtualFree(p, 0, MEM_RELEASE);
    return nullptr;
  }
  return p;
}

std::string OwnModulePath() {
  char buffer[MAX_PATH * 2] = {};
  DWORD n = GetModuleFileNameA(reinterpret_cast<HMODULE>(&__ImageBase), buffer, sizeof(buffer));
  if (n == 0 || n >= sizeof(buffer)) return std::string();
  return std::string(buffer, n);
}

std::wstring OwnModulePathWide() {
  // Long enough for any path the system hands out, so that a deep folder is
  // never cut into a wrong one.
  std::wstring buffer(32768, L'\0');
  DWORD n = GetModuleFileNameW(reinterpret_cast<HMODULE>(&__ImageBase), buffer.data(),
                               static_cast<DWORD>(buffer.size()));
  if (n == 0 || n >= buffer.size()) return std::wstring();
  buffer.resize(n);
  return buffer;
}

}  // namespace platform
