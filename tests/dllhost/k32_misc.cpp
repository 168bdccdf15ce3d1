// KERNEL32 odds and ends: the last error, the clock, code-page conversion and
// the debugger output.
#include <time.h>

#include <cstring>
#include <mutex>

#include "codepage.h"
#include "debug_output.h"
#include "exports.h"
#include "host_clock.h"
#include "modules.h"
#include "thread_block.h"
#include "win32.h"

namespace dllhost {
namespace {

using namespace win;

// Guards g_tickUs; each reader and writer of the simulated clock takes it.
std::mutex g_clockMutex;
// Simulated clock in microseconds, moved only by SetTickMs and the Advance functions. It starts at
// 1000000 × 1000 = 1,000,000,000 µs, so TickMs first answers 1,000,000.
uint64_t g_tickUs = 1000000ull * 1000ull;
std::mutex g_debugMutex;
// Each OutputDebugString call appends one entry here, guarded by g_debugMutex.
std::vector<std::string> g_debugLines;

}  // namespace

uint64_t TickMs() {
  std::lock_guard<std::mutex> lock(g_clockMutex);
  // Integer division drops partial milliseconds: 2,500 µs reads as 2 ms.
  return g_tickUs / 1000;
}
void SetTickMs(uint64_t ms) {
  std::lock_guard<std::mutex> lock(g_clockMutex);
  g_tickUs = ms * 1000;
}
void AdvanceTickMs(uint64_t ms) {
  std::lock_guard<std::mutex> lock(g_clockMutex);
  g_tickUs += ms * 1000;
}
void AdvanceTickUs(uint64_t us) {
  std::lock_guard<std::mutex> lock(g_clockMutex);
  g_tickUs += us;
}
uint64_t PerformanceCount() {
  std::lock_guard<std::mutex> lock(g_clockMutex);
  // Ticks per microsecond, by integer division, times the microsecond clock, so the counter moves
  // in step with TickMs.
  return g_tickUs * (kPerformanceFrequency / 1000000);
}

std::vector<std::string> DebugOutputLines() {
  std::lock_guard<std::mutex> lock(g_debugMutex);
  // Returns a copy, so the caller can read the lines after the lock is released.
  return g_debugLines;
}

namespace {

DWORD WINAPI GetLastError() { return LastErrorValue(); }
void WINAPI SetLastError(DWORD code) { SetLastErrorValue(code); }

uint64_t WINAPI GetTickCount64() { return TickMs(); }
// Keeps the low 32 bits of the millisecond clock, so it wraps where GetTickCount64 does not.
DWORD WINAPI GetTickCount() { return static_cast<DWORD>(TickMs()); }

BOOL WINAPI QueryPerformanceCounter(int64_t* v) {
  if (!v) return FALSE_;
  *v = static_cast<int64_t>(PerformanceCount());
  return TRUE_;
}

BOOL WINAPI QueryPerformanceFrequency(int64_t* v) {
  if (!v) return FALSE_;
  *v = static_cast<int64_t>(kPerformanceFrequency);
  return TRUE_;
}

// Wall-clock time is real: nothing in a test depends on it.
void WINAPI GetSystemTimeAsFileTime(FileTime* out) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  // FILETIME counts 100 ns intervals from 1601; 11644473600 is the seconds from 1601 to the 1970
  // Unix epoch.
  uint64_t v = (uint64_t(t.tv_sec) + 11644473600ull) * 10000000ull + uint64_t(t.tv_nsec) / 100;
  out->low = static_cast<DWORD>(v);
  out->high = static_cast<DWORD>(v >> 32);
}

// Both ANSI code-page aliases are handled as Windows-1252, matching what GetACP answers.
bool KnownCodePage(UINT cp) { return cp == kCpAcp || cp == kCpThreadAcp || cp == kCp1252 || cp == kCpUtf8; }

int WINAPI MultiByteToWideChar(UINT cp, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen) {
  if (!src || srcLen == 0 || dstLen < 0 || (dstLen > 0 && !dst) || !KnownCodePage(cp)) {
    SetLastErrorValue(kErrorInvalidParameter);
    return 0;
  }
  // For UTF-8, kMbErrInvalidChars is the only flag accepted; any other bit fails.
  if (cp == kCpUtf8 && (flags & ~kMbErrInvalidChars) != 0) {
    SetLastErrorValue(1004);  // ERROR_INVALID_FLAGS
    return 0;
  }
  // A negative length counts the string's NUL as well, so the NUL is converted and included in the
  // result.
  size_t n = srcLen < 0 ? std::strlen(src) + 1 : static_cast<size_t>(srcLen);
  std::u16string out;
  if (cp == kCpUtf8) {
    if (!DecodeUtf8(src, n, flags & kMbErrInvalidChars, out)) {
      SetLastErrorValue(kErrorNoUnicodeTranslation);
      return 0;
    }
  } else {
    Decode1252(src, n, out);
  }
  // A zero dstLen only asks for the needed size. Otherwise the whole result must fit, and nothing
  // is copied when it does not.
  if (dstLen == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(dstLen)) {
    SetLastErrorValue(kErrorInsufficientBuffer);
    return 0;
  }
  std::memcpy(dst, out.data(), out.size() * 2);
  return static_cast<int>(out.size());
}

int WINAPI WideCharToMultiByte(UINT cp, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                               LPCSTR defaultChar, BOOL* usedDefault) {
  if (!src || srcLen == 0 || dstLen < 0 || (dstLen > 0 && !dst) || !KnownCodePage(cp)) {
    SetLastErrorValue(kErrorInvalidParameter);
    return 0;
  }
  // The UTF-8 path takes no default character, so passing defaultChar or usedDefault fails.
  if (cp == kCpUtf8 && (defaultChar || usedDefault)) {
    SetLastErrorValue(kErrorInvalidParameter);
    return 0;
  }
  size_t n = 0;
  // A negative length counts up to and including the NUL: "ab" yields n = 3.
  if (srcLen < 0)
    while (src[n++] != 0) {
    }
  else
    n = static_cast<size_t>(srcLen);
  std::string out;
  if (cp == kCpUtf8) {
    if (!EncodeUtf8(src, n, flags & kWcErrInvalidChars, out)) {
      SetLastErrorValue(kErrorNoUnicodeTranslation);
      return 0;
    }
  } else {
    bool used = false;
    // Only the first byte of defaultChar replaces characters that 1252 cannot hold; usedDefault
    // reports whether any replacement happened.
    Encode1252(src, n, defaultChar ? *defaultChar : '?', out, used);
    if (usedDefault) *usedDefault = used ? TRUE_ : FALSE_;
  }
  if (dstLen == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(dstLen)) {
    SetLastErrorValue(kErrorInsufficientBuffer);
    return 0;
  }
  std::memcpy(dst, out.data(), out.size());
  return static_cast<int>(out.size());
}

// Neither code page the host knows has lead bytes.
BOOL WINAPI IsDBCSLeadByteEx(UINT cp, uint8_t byte) { return FALSE_; }
BOOL WINAPI IsDBCSLeadByte(uint8_t byte) { return FALSE_; }
// Returns 1252, consistent with how MultiByteToWideChar and WideCharToMultiByte treat kCpAcp.
UINT WINAPI GetACP() { return kCp1252; }

void WINAPI OutputDebugStringA(LPCSTR text) {
  std::lock_guard<std::mutex> lock(g_debugMutex);
  // A null pointer is recorded as an empty line, so the count still reflects every call.
  g_debugLines.push_back(text ? text : "");
  Trace("debug output: %s", text ? text : "");
}

void WINAPI OutputDebugStringW(LPCWSTR text) {
  // The text is converted before the lock is taken, so the lock covers only the append and trace.
  std::string s = text ? Utf8FromUtf16(text) : "";
  std::lock_guard<std::mutex> lock(g_debugMutex);
  g_debugLines.push_back(s);
  Trace("debug output: %s", s.c_str());
}

// Pairs each KERNEL32.dll export name with the function in this file that answers for it.
ExportList kExports{
    {"KERNEL32.dll", "GetLastError", reinterpret_cast<const void*>(&GetLastError)},
    {"KERNEL32.dll", "SetLastError", reinterpret_cast<const void*>(&SetLastError)},
    {"KERNEL32.dll", "GetTickCount64", reinterpret_cast<const void*>(&GetTickCount64)},
    {"KERNEL32.dll", "GetTickCount", reinterpret_cast<const void*>(&GetTickCount)},
    {"KERNEL32.dll", "QueryPerformanceCounter", reinterpret_cast<const void*>(&QueryPerformanceCounter)},
    {"KERNEL32.dll", "QueryPerformanceFrequency", reinterpret_cast<const void*>(&QueryPerformanceFrequency)},
    {"KERNEL32.dll", "GetSystemTimeAsFileTime", reinterpret_cast<const void*>(&GetSystemTimeAsFileTime)},
    {"KERNEL32.dll", "MultiByteToWideChar", reinterpret_cast<const void*>(&MultiByteToWideChar)},
    {"KERNEL32.dll", "WideCharToMultiByte", reinterpret_cast<const void*>(&WideCharToMultiByte)},
    {"KERNEL32.dll", "IsDBCSLeadByteEx", reinterpret_cast<const void*>(&IsDBCSLeadByteEx)},
    {"KERNEL32.dll", "IsDBCSLeadByte", reinterpret_cast<const void*>(&IsDBCSLeadByte)},
    {"KERNEL32.dll", "GetACP", reinterpret_cast<const void*>(&GetACP)},
    {"KERNEL32.dll", "OutputDebugStringA", reinterpret_cast<const void*>(&OutputDebugStringA)},
    {"KERNEL32.dll", "OutputDebugStringW", reinterpret_cast<const void*>(&OutputDebugStringW)},
};

}  // namespace
}  // namespace dllhost
