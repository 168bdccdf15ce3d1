/*
 * Implements the Windows side of the diagnostics: vectored exception handlers that hand each
 * exception to a registered callback as ExceptionFacts, module and memory lookups by address, a
 * walk over a module snapshot, appending writes to shared files, and a probe of the game's main
 * window. The handlers live in a fixed table of four slots, each with its own trampoline, because
 * the system passes a handler only the exception pointers. Every trampoline lets the search go on,
 * so a callback can only observe an exception.
 */
#include <windows.h>
#include <tlhelp32.h>

#include "platform/diagnostics.h"
#include "platform/win32/seh_guard_i386.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace platform {
namespace {

// Bounds g_callbacks; once four handlers are registered, later additions fail.
constexpr int kMaxHandlers = 4;
ExceptionCallback g_callbacks[kMaxHandlers] = {};
int g_handlerCount = 0;

ExceptionFacts FactsOf(const EXCEPTION_POINTERS* p) {
#if defined(__i386__)
  return seh::FactsOfRecords(p ? p->ExceptionRecord : nullptr, p ? p->ContextRecord : nullptr);
#else
  ExceptionFacts f;
  if (const EXCEPTION_RECORD* r = p ? p->ExceptionRecord : nullptr) {
    f.code = r->ExceptionCode;
    f.address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r->ExceptionAddress));
    f.paramCount = r->NumberParameters;
    // Only the first two parameters are copied, while paramCount still reports how many the record
    // had.
    for (DWORD i = 0; i < 2 && i < r->NumberParameters; ++i) f.params[i] = static_cast<uint32_t>(r->ExceptionInformation[i]);
  }
  // A 64-bit build (the conformance suite under Wine) reports the low halves,
  // which name the same places while its image and stacks lie below 4 GB.
  if (const CONTEXT* c = p ? p->ContextRecord : nullptr) {
    f.eax = static_cast<uint32_t>(c->Rax);
    f.ebx = static_cast<uint32_t>(c->Rbx);
    f.ecx = static_cast<uint32_t>(c->Rcx);
    f.edx = static_cast<uint32_t>(c->Rdx);
    f.esi = static_cast<uint32_t>(c->Rsi);
    f.edi = static_cast<uint32_t>(c->Rdi);
    f.ebp = static_cast<uint32_t>(c->Rbp);
    f.esp = static_cast<uint32_t>(c->Rsp);
    f.eip = static_cast<uint32_t>(c->Rip);
  }
  return f;
#endif
}

// Each instance reads the slot of its own index, so a registered handler reaches only the callback
// stored there.
template <int I>
LONG CALLBACK Trampoline(EXCEPTION_POINTERS* p) {
  if (ExceptionCallback cb = g_callbacks[I]) cb(FactsOf(p));
  return EXCEPTION_CONTINUE_SEARCH;
}

// Indexes past 2 map to the last trampoline; the count check in AddVectoredExceptionHandler keeps
// the index within 0..3.
PVECTORED_EXCEPTION_HANDLER TrampolineAt(int i) {
  switch (i) {
    case 0:
      return &Trampoline<0>;
    case 1:
      return &Trampoline<1>;
    case 2:
      return &Trampoline<2>;
    default:
      return &Trampoline<3>;
  }
}

// Takes the first visible window without an owner: the game's main window.
BOOL CALLBACK FindGameWindowProc(HWND window, LPARAM slot) {
  // Returning TRUE goes on enumerating; FALSE stops at the first match.
  if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER) != nullptr) return TRUE;
  *reinterpret_cast<HWND*>(slot) = window;
  return FALSE;
}


}  // namespace

bool AddVectoredExceptionHandler(bool first, ExceptionCallback callback) {
  if (g_handlerCount >= kMaxHandlers) return false;
  int i = g_handlerCount;
  // The callback is stored before registration, so an exception arriving at once already finds it.
  // On failure the slot is cleared and the count is left alone, so the slot can be used again.
  g_callbacks[i] = callback;
  if (!::AddVectoredExceptionHandler(first ? 1 : 0, TrampolineAt(i))) {
    g_callbacks[i] = nullptr;
    return false;
  }
  ++g_handlerCount;
  return true;
}

bool FindModuleOf(uintptr_t address, uintptr_t& base, char* path, size_t capacity) {
  HMODULE module = nullptr;
  // UNCHANGED_REFCOUNT finds the module without holding it loaded, so nothing has to be released.
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(address), &module) ||
      module == nullptr)
    return false;
  base = reinterpret_cast<uintptr_t>(module);
  if (path && capacity > 0) {
    DWORD n = GetModuleFileNameA(module, path, static_cast<DWORD>(capacity));
    if (n == 0) path[0] = '\0';
    path[capacity - 1] = '\0';  // older systems leave a cut name unterminated
  }
  return true;
}

bool IsImageMemory(uintptr_t address) {
  MEMORY_BASIC_INFORMATION mbi{};
  if (VirtualQuery(reinterpret_cast<LPCVOID>(address), &mbi, sizeof(mbi)) != sizeof(mbi)) return false;
  // A failed query counts as not image memory.
  return mbi.Type == MEM_IMAGE;
}

uintptr_t OwnImageBase() { return reinterpret_cast<uintptr_t>(&__ImageBase); }

bool ForEachLoadedModule(void (*taken)(void* context), ModuleVisitor visit, void* context) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  // Runs once the snapshot exists and before the first visit; it does not run when the snapshot
  // fails.
  taken(context);
  MODULEENTRY32 entry;
  entry.dwSize = sizeof(entry);
  for (BOOL more = Module32First(snapshot, &entry); more; more = Module32Next(snapshot, &entry)) {
    // Terminates the path by hand before it is passed on as text.
    entry.szExePath[MAX_PATH - 1] = '\0';
    visit(context, reinterpret_cast<uintptr_t>(entry.modBaseAddr), entry.szExePath);
  }
  CloseHandle(snapshot);
  return true;
}

bool AppendToFileRaw(const wchar_t* path, const void* data, size_t n) {
  // OPEN_ALWAYS creates a missing file, FILE_APPEND_DATA puts each write at the end, and the share
  // flags let other readers and writers keep the file open.
  HANDLE h = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // An empty write succeeds without calling WriteFile; a short write counts as a failure.
  bool ok = n == 0 || (WriteFile(h, data, static_cast<DWORD>(n), &written, nullptr) && written == n);
  CloseHandle(h);
  return ok;
}

FileHandle OpenSharedAppendFile(const wchar_t* path) {
  HANDLE h = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? kInvalidFile : reinterpret_cast<FileHandle>(h);
}

bool WriteAndFlush(FileHandle file, const void* data, size_t n) {
  if (file == kInvalidFile) return false;
  HANDLE h = reinterpret_cast<HANDLE>(file);
  DWORD written = 0;
  bool ok = n == 0 || (WriteFile(h, data, static_cast<DWORD>(n), &written, nullptr) && written == n);
  // Flushes even after a failed write; the result reports only the write.
  FlushFileBuffers(h);
  return ok;
}

WindowFacts ProbeGameWindow(uint32_t gameThreadId, uintptr_t& window) {
  HWND w = reinterpret_cast<HWND>(window);
  // A remembered window is reused while it still exists. Otherwise the game thread's windows are
  // searched, and a zero thread id leaves the window unknown.
  if (w == nullptr || !IsWindow(w)) {
    w = nullptr;
    if (gameThreadId != 0) EnumThreadWindows(gameThreadId, FindGameWindowProc, reinterpret_cast<LPARAM>(&w));
  }
  // Stored back so that the next probe can skip the search; null when no window was found.
  window = reinterpret_cast<uintptr_t>(w);
  WindowFacts f;
  f.known = w != nullptr;
  if (!f.known) return f;
  f.minimized = IsIconic(w) != 0;
  HWND front = GetForegroundWindow();
  // background stays false while the game window is in front. It is set when there is no
  // foreground window or when the foreground window belongs to another process.
  if (front != w) {
    DWORD pid = 0;
    if (front != nullptr) GetWindowThreadProcessId(front, &pid);
    f.background = front == nullptr || pid != GetCurrentProcessId();
  }
  return f;
}

}  // namespace platform
