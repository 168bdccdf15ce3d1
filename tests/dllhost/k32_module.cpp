// KERNEL32 modules: handles, file names, LoadLibrary/GetProcAddress against
// the host's stand-in DLLs, and the Toolhelp module snapshot.
#include <cstring>

#include "codepage.h"
#include "exports.h"
#include "handles.h"
#include "loader.h"
#include "modules.h"
#include "thread_block.h"
#include "win32.h"

namespace dllhost {
namespace {

using namespace win;

// A module handle is just the base address, which is why handles are looked up again with
// FindModuleByBase.
HMODULE HandleOf(const ModuleRecord& m) { return reinterpret_cast<HMODULE>(m.base); }

HMODULE ModuleByName(const std::string& name) {
  ModuleRecord m;
  // Recorded modules are searched first; only a name none of them matches is tried with
  // SystemModule.
  if (FindModuleByName(name, m) || SystemModule(name, m)) return HandleOf(m);
  return nullptr;
}

// NULL names the executable.
HMODULE ExecutableModule() {
  // Takes the first recorded module whose name ends in .exe in any case, e.g. GAME.EXE; a name of
  // exactly four characters never matches. Null when only DLLs are loaded.
  for (const ModuleRecord& m : Modules())
    if (m.name.size() > 4 && SameTextIgnoringCase(m.name.substr(m.name.size() - 4), ".exe")) return HandleOf(m);
  return nullptr;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
  // A null name means the executable. The last error is set only on failure and is left as it was
  // on success.
  HMODULE h = name ? ModuleByName(Utf8FromAnsi(name)) : ExecutableModule();
  Trace("GetModuleHandleA(%s) -> %p", name ? name : "NULL", h);
  if (!h) SetLastErrorValue(kErrorModNotFound);
  return h;
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR name) {
  std::string n = name ? Utf8FromUtf16(name) : "NULL";
  HMODULE h = name ? ModuleByName(n) : ExecutableModule();
  Trace("GetModuleHandleW(%s) -> %p", n.c_str(), h);
  if (!h) SetLastErrorValue(kErrorModNotFound);
  return h;
}

// Shared body of both Ex variants. With the from-address flag, address is looked up with
// FindModuleByAddress. Otherwise name holds the converted name and address is the caller's name
// pointer, used only to see whether it was null. No other flag bit has any effect.
BOOL ModuleHandleEx(DWORD flags, const std::string& name, const void* address, HMODULE* out) {
  if (!out) {
    SetLastErrorValue(kErrorInvalidParameter);
    return FALSE_;
  }
  *out = nullptr;
  ModuleRecord m;
  bool found = false;
  // A null name without the flag yields the executable, and the result is just whether one was
  // found.
  if (flags & kGetModuleHandleExFlagFromAddress)
    found = FindModuleByAddress(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)), m);
  else if (!address)
    return (*out = ExecutableModule()) != nullptr;
  else
    found = FindModuleByName(name, m) || SystemModule(name, m);
  if (!found) {
    SetLastErrorValue(kErrorModNotFound);
    return FALSE_;
  }
  *out = HandleOf(m);
  return TRUE_;
}

BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE* out) {
  // With the flag, the name argument is an address, so it must not be read as a string.
  bool byAddress = flags & kGetModuleHandleExFlagFromAddress;
  return ModuleHandleEx(flags, name && !byAddress ? Utf8FromAnsi(name) : "", name, out);
}

BOOL WINAPI GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* out) {
  bool byAddress = flags & kGetModuleHandleExFlagFromAddress;
  return ModuleHandleEx(flags, name && !byAddress ? Utf8FromUtf16(name) : "", name, out);
}

// A null handle stands for the executable and fails when none is loaded; the path returned is the
// module's Windows-style one.
bool PathOfModule(HMODULE h, std::string& path) {
  ModuleRecord m;
  if (h == nullptr) {
    h = ExecutableModule();
    if (!h) return false;
  }
  if (!FindModuleByBase(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)), m)) return false;
  path = m.windowsPath;
  return true;
}

// The copied length without the terminator; a short buffer gets the
// truncated name, terminated, its size as result and
// ERROR_INSUFFICIENT_BUFFER.
template <class Ch>
DWORD CopyName(const std::basic_string<Ch>& name, Ch* buffer, DWORD size) {
  if (size == 0) {
    SetLastErrorValue(kErrorInsufficientBuffer);
    return 0;
  }
  // Name abc: size 3 gets ab plus a terminator and returns 3 with ERROR_INSUFFICIENT_BUFFER. Size
  // 4 fits and also returns 3, with success, so only the last error tells the two apart.
  if (name.size() + 1 > size) {
    std::memcpy(buffer, name.data(), (size - 1) * sizeof(Ch));
    buffer[size - 1] = 0;
    SetLastErrorValue(kErrorInsufficientBuffer);
    return size;
  }
  std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(Ch));
  SetLastErrorValue(kErrorSuccess);
  return static_cast<DWORD>(name.size());
}

DWORD WINAPI GetModuleFileNameA(HMODULE h, LPSTR buffer, DWORD size) {
  std::string path;
  if (!PathOfModule(h, path)) {
    SetLastErrorValue(kErrorModNotFound);
    return 0;
  }
  // Converted first, so the count is in ANSI bytes; the wide variant counts UTF-16 units.
  return CopyName(AnsiFromUtf8(path), buffer, size);
}

DWORD WINAPI GetModuleFileNameW(HMODULE h, LPWSTR buffer, DWORD size) {
  std::string path;
  if (!PathOfModule(h, path)) {
    SetLastErrorValue(kErrorModNotFound);
    return 0;
  }
  return CopyName(Utf16FromUtf8(path), buffer, size);
}

// Only the system DLLs the host stands in for and modules already loaded can
// be loaded; anything else is not found.
HMODULE LoadByName(const std::string& name) {
  HMODULE h = ModuleByName(name);
  Trace("LoadLibrary(%s) -> %p", name.c_str(), h);
  if (!h) SetLastErrorValue(kErrorModNotFound);
  return h;
}

HMODULE WINAPI LoadLibraryA(LPCSTR name) { return name ? LoadByName(Utf8FromAnsi(name)) : nullptr; }
HMODULE WINAPI LoadLibraryW(LPCWSTR name) { return name ? LoadByName(Utf8FromUtf16(name)) : nullptr; }
// Nothing is unloaded and no reference count is kept, so every call succeeds.
BOOL WINAPI FreeLibrary(HMODULE) { return TRUE_; }

void* WINAPI GetProcAddress(HMODULE h, LPCSTR name) {
  ModuleRecord m;
  uintptr_t n = reinterpret_cast<uintptr_t>(name);
  const void* found = nullptr;
  // Names only: a value at or below 0xFFFF is an ordinal and is never found. System modules answer
  // from the host's own export table. A loaded image has its export directory parsed on every call
  // and scanned in full, so a name listed twice resolves to its last entry.
  if (FindModuleByBase(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)), m) && n > 0xFFFF) {
    if (m.system) {
      found = FindHostExport(m.name, name);
    } else if (m.image) {
      std::vector<PeExport> exports;
      std::string error;
      if (ListExports(reinterpret_cast<const uint8_t*>(m.base), m.image->pe, exports, error))
        for (const PeExport& e : exports)
          if (e.name == name) found = reinterpret_cast<const void*>(m.base + e.rva);
    }
  }
  Trace("GetProcAddress(%s, %s) -> %p", m.name.c_str(), n > 0xFFFF ? name : "#ordinal", found);
  if (!found) SetLastErrorValue(kErrorProcNotFound);
  return const_cast<void*>(found);
}

HANDLE WINAPI CreateToolhelp32Snapshot(DWORD flags, DWORD processId) {
  // Only module snapshots are made; processId is ignored, so any id yields this process's modules.
  if (!(flags & (kTh32csSnapModule | kTh32csSnapModule32))) {
    SetLastErrorValue(kErrorNotSupported);
    return INVALID_HANDLE;
  }
  auto s = std::make_shared<SnapshotObject>();
  // The executable first, as Windows lists it.
  HMODULE exe = ExecutableModule();
  // Two passes put the executable first and keep the others in Modules() order.
  for (const ModuleRecord& m : Modules())
    if (HandleOf(m) == exe) s->modules.push_back(m);
  for (const ModuleRecord& m : Modules())
    if (HandleOf(m) != exe) s->modules.push_back(m);
  return AddHandle(s);
}

// Shared by the narrow and wide walks. The caller must set size to the entry's own size; a bad
// entry on a valid snapshot gives ERROR_INVALID_PARAMETER, and an unknown handle gives
// ERROR_INVALID_HANDLE. The cursor lives in the snapshot, so narrow and wide calls on one handle
// share it.
template <class Entry, class Fill>
BOOL NextModule(HANDLE h, Entry* e, bool first, Fill fill) {
  auto s = FindHandleOf<SnapshotObject>(h);
  if (!s || !e || e->size != sizeof(Entry)) {
    SetLastErrorValue(s ? kErrorInvalidParameter : kErrorInvalidHandle);
    return FALSE_;
  }
  // A First call rewinds, so a snapshot can be walked again; past the end each call fails with
  // ERROR_NO_MORE_FILES.
  if (first) s->next = 0;
  if (s->next >= s->modules.size()) {
    SetLastErrorValue(kErrorNoMoreFiles);
    return FALSE_;
  }
  const ModuleRecord& m = s->modules[s->next++];
  e->moduleId = 1;
  e->processId = static_cast<DWORD>(TebWord(kTebProcessId));
  e->globalUsage = e->processUsage = 0xFFFF;
  e->baseAddress = reinterpret_cast<uint8_t*>(m.base);
  e->baseSize = m.size;
  e->module = HandleOf(m);
  fill(*e, m);
  return TRUE_;
}

void FillNarrow(ModuleEntry32& e, const ModuleRecord& m) {
  // snprintf cuts an overlong name to the field and always terminates it.
  std::snprintf(e.moduleName, sizeof(e.moduleName), "%s", AnsiFromUtf8(m.name).c_str());
  std::snprintf(e.exePath, sizeof(e.exePath), "%s", AnsiFromUtf8(m.windowsPath).c_str());
}

void FillWide(ModuleEntry32W& e, const ModuleRecord& m) {
  // Cut to 255 and 259 UTF-16 units, two bytes each, and copied onto zeroed fields, so the zeros
  // after the text terminate it.
  std::u16string name = Utf16FromUtf8(m.name).substr(0, 255), path = Utf16FromUtf8(m.windowsPath).substr(0, 259);
  std::memset(e.moduleName, 0, sizeof(e.moduleName));
  std::memset(e.exePath, 0, sizeof(e.exePath));
  std::memcpy(e.moduleName, name.data(), name.size() * 2);
  std::memcpy(e.exePath, path.data(), path.size() * 2);
}

BOOL WINAPI Module32First(HANDLE h, ModuleEntry32* e) { return NextModule(h, e, true, FillNarrow); }
BOOL WINAPI Module32Next(HANDLE h, ModuleEntry32* e) { return NextModule(h, e, false, FillNarrow); }
BOOL WINAPI Module32FirstW(HANDLE h, ModuleEntry32W* e) { return NextModule(h, e, true, FillWide); }
BOOL WINAPI Module32NextW(HANDLE h, ModuleEntry32W* e) { return NextModule(h, e, false, FillWide); }

// Pairs each KERNEL32 export name with the host function given for it.
ExportList kExports{
    {"KERNEL32.dll", "GetModuleHandleA", reinterpret_cast<const void*>(&GetModuleHandleA)},
    {"KERNEL32.dll", "GetModuleHandleW", reinterpret_cast<const void*>(&GetModuleHandleW)},
    {"KERNEL32.dll", "GetModuleHandleExA", reinterpret_cast<const void*>(&GetModuleHandleExA)},
    {"KERNEL32.dll", "GetModuleHandleExW", reinterpret_cast<const void*>(&GetModuleHandleExW)},
    {"KERNEL32.dll", "GetModuleFileNameA", reinterpret_cast<const void*>(&GetModuleFileNameA)},
    {"KERNEL32.dll", "GetModuleFileNameW", reinterpret_cast<const void*>(&GetModuleFileNameW)},
    {"KERNEL32.dll", "LoadLibraryA", reinterpret_cast<const void*>(&LoadLibraryA)},
    {"KERNEL32.dll", "LoadLibraryW", reinterpret_cast<const void*>(&LoadLibraryW)},
    {"KERNEL32.dll", "FreeLibrary", reinterpret_cast<const void*>(&FreeLibrary)},
    {"KERNEL32.dll", "GetProcAddress", reinterpret_cast<const void*>(&GetProcAddress)},
    {"KERNEL32.dll", "CreateToolhelp32Snapshot", reinterpret_cast<const void*>(&CreateToolhelp32Snapshot)},
    {"KERNEL32.dll", "Module32First", reinterpret_cast<const void*>(&Module32First)},
    {"KERNEL32.dll", "Module32Next", reinterpret_cast<const void*>(&Module32Next)},
    {"KERNEL32.dll", "Module32FirstW", reinterpret_cast<const void*>(&Module32FirstW)},
    {"KERNEL32.dll", "Module32NextW", reinterpret_cast<const void*>(&Module32NextW)},
};

}  // namespace
}  // namespace dllhost
