// The system DLLs beyond KERNEL32 and msvcrt. What a test needs works (the
// key state, the random generator); the rest fails the way Windows fails
// when the service is missing, so the DLL takes its own error paths: no
// window, no sound device, no network stack, no child process.
#include <sys/random.h>

#include <atomic>
#include <cstring>

#include "exports.h"
#include "keys.h"
#include "thread_block.h"
#include "win32.h"

namespace dllhost {
namespace {

using namespace win;

std::atomic<uint8_t> g_keys[256];

}  // namespace

void PressKey(int vk) { g_keys[vk & 0xFF] = 1; }
void ReleaseKey(int vk) { g_keys[vk & 0xFF] = 0; }

namespace {

// ---- USER32 ----

int16_t WINAPI GetAsyncKeyState(int vk) { return g_keys[vk & 0xFF] ? static_cast<int16_t>(0x8000) : 0; }
void* WINAPI GetForegroundWindow() { return nullptr; }
DWORD WINAPI GetWindowThreadProcessId(void* window, DWORD* processId) {
  if (processId) *processId = 0;
  SetLastErrorValue(1400);  // ERROR_INVALID_WINDOW_HANDLE
  return 0;
}
BOOL WINAPI EnumThreadWindows(DWORD threadId, void* callback, intptr_t parameter) { return FALSE_; }
BOOL WINAPI IsWindow(void*) { return FALSE_; }
BOOL WINAPI IsWindowVisible(void*) { return FALSE_; }
BOOL WINAPI IsIconic(void*) { return FALSE_; }
void* WINAPI GetWindow(void*, UINT) { return nullptr; }
int WINAPI ShowCursor(BOOL show) { return show ? 0 : -1; }
BOOL WINAPI AllowSetForegroundWindow(DWORD) { return TRUE_; }

// ---- WINMM: no sound device ----

constexpr DWORD kMciErrDeviceNotInstalled = 256 + 50;
DWORD WINAPI mciSendStringW(LPCWSTR, LPWSTR ret, UINT retSize, void*) {
  if (ret && retSize) ret[0] = 0;
  return kMciErrDeviceNotInstalled;
}
DWORD WINAPI mciSendCommandW(UINT, UINT, uintptr_t, uintptr_t) { return kMciErrDeviceNotInstalled; }
UINT WINAPI mciGetDeviceIDW(LPCWSTR) { return 0; }

// ---- WS2_32: no network stack ----

constexpr int kWsaSysNotReady = 10091;
constexpr int kWsaNotInitialised = 10093;
thread_local int t_wsaError = 0;
int WINAPI WSAStartup(WORD, void* data) { return kWsaSysNotReady; }
int WINAPI WSACleanup() {
  t_wsaError = kWsaNotInitialised;
  return -1;
}
int WINAPI WSAGetLastError() { return t_wsaError; }
void WINAPI WSASetLastError(int e) { t_wsaError = e; }
uintptr_t WINAPI Socket(int, int, int) {
  t_wsaError = kWsaNotInitialised;
  return ~uintptr_t{0};
}
int WINAPI Closesocket(uintptr_t) {
  t_wsaError = kWsaNotInitialised;
  return -1;
}
// Without a successful WSAStartup every socket call fails the same way.
int NotInitialised() {
  t_wsaError = kWsaNotInitialised;
  return -1;
}
int WINAPI Bind(uintptr_t, const void*, int) { return NotInitialised(); }
int WINAPI Connect(uintptr_t, const void*, int) { return NotInitialised(); }
int WINAPI Getsockname(uintptr_t, void*, int*) { return NotInitialised(); }
int WINAPI Ioctlsocket(uintptr_t, int32_t, uint32_t*) { return NotInitialised(); }
int WINAPI Recvfrom(uintptr_t, char*, int, int, void*, int*) { return NotInitialised(); }
int WINAPI Send(uintptr_t, const char*, int, int) { return NotInitialised(); }
int WINAPI Sendto(uintptr_t, const char*, int, int, const void*, int) { return NotInitialised(); }
int WINAPI Setsockopt(uintptr_t, int, int, const char*, int) { return NotInitialised(); }
int WINAPI WSAIoctl(uintptr_t, DWORD, void*, DWORD, void*, DWORD, DWORD*, void*, void*) { return NotInitialised(); }
uint16_t WINAPI Htons(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
uint32_t WINAPI Htonl(uint32_t v) { return __builtin_bswap32(v); }

// ---- bcrypt ----

constexpr uint32_t kBcryptUseSystemPreferredRng = 0x2;
LONG WINAPI BCryptGenRandom(void* algorithm, uint8_t* buffer, uint32_t size, uint32_t flags) {
  if (!buffer || (algorithm == nullptr) != ((flags & kBcryptUseSystemPreferredRng) != 0))
    return static_cast<LONG>(0xC000000Du);  // STATUS_INVALID_PARAMETER
  uint32_t done = 0;
  while (done < size) {
    ssize_t n = getrandom(buffer + done, size - done, 0);
    if (n <= 0) return static_cast<LONG>(0xC0000001u);  // STATUS_UNSUCCESSFUL
    done += static_cast<uint32_t>(n);
  }
  return 0;
}

// ---- KERNEL32 processes: nothing can be started ----

BOOL WINAPI CreateProcessW(LPCWSTR, LPWSTR, void*, void*, BOOL, DWORD, void*, LPCWSTR, void*, void* info) {
  SetLastErrorValue(kErrorFileNotFound);
  return FALSE_;
}
BOOL WINAPI GetExitCodeProcess(HANDLE, DWORD*) {
  SetLastErrorValue(kErrorInvalidHandle);
  return FALSE_;
}

#define FN(dll, name, fn) {dll, name, reinterpret_cast<const void*>(&fn)}
ExportList kExports{
    FN("USER32.dll", "GetAsyncKeyState", GetAsyncKeyState),
    FN("USER32.dll", "GetForegroundWindow", GetForegroundWindow),
    FN("USER32.dll", "GetWindowThreadProcessId", GetWindowThreadProcessId),
    FN("USER32.dll", "EnumThreadWindows", EnumThreadWindows),
    FN("USER32.dll", "IsWindow", IsWindow),
    FN("USER32.dll", "IsWindowVisible", IsWindowVisible),
    FN("USER32.dll", "IsIconic", IsIconic),
    FN("USER32.dll", "GetWindow", GetWindow),
    FN("USER32.dll", "ShowCursor", ShowCursor),
    FN("USER32.dll", "AllowSetForegroundWindow", AllowSetForegroundWindow),
    FN("WINMM.dll", "mciSendStringW", mciSendStringW),
    FN("WINMM.dll", "mciSendCommandW", mciSendCommandW),
    FN("WINMM.dll", "mciGetDeviceIDW", mciGetDeviceIDW),
    FN("WS2_32.dll", "WSAStartup", WSAStartup),
    FN("WS2_32.dll", "WSACleanup", WSACleanup),
    FN("WS2_32.dll", "WSAGetLastError", WSAGetLastError),
    FN("WS2_32.dll", "WSASetLastError", WSASetLastError),
    FN("WS2_32.dll", "socket", Socket),
    FN("WS2_32.dll", "closesocket", Closesocket),
    FN("WS2_32.dll", "bind", Bind),
    FN("WS2_32.dll", "connect", Connect),
    FN("WS2_32.dll", "getsockname", Getsockname),
    FN("WS2_32.dll", "ioctlsocket", Ioctlsocket),
    FN("WS2_32.dll", "recvfrom", Recvfrom),
    FN("WS2_32.dll", "send", Send),
    FN("WS2_32.dll", "sendto", Sendto),
    FN("WS2_32.dll", "setsockopt", Setsockopt),
    FN("WS2_32.dll", "WSAIoctl", WSAIoctl),
    FN("WS2_32.dll", "htons", Htons),
    FN("WS2_32.dll", "ntohs", Htons),
    FN("WS2_32.dll", "htonl", Htonl),
    FN("WS2_32.dll", "ntohl", Htonl),
    FN("bcrypt.dll", "BCryptGenRandom", BCryptGenRandom),
    FN("KERNEL32.dll", "CreateProcessW", CreateProcessW),
    FN("KERNEL32.dll", "GetExitCodeProcess", GetExitCodeProcess),
};
#undef FN

}  // namespace
}  // namespace dllhost
