#pragma once
// Operating-system services of the crash diagnostics. Everything here may be
// called from an exception handler on any thread: nothing allocates.
#include <cstddef>
#include <cstdint>

namespace platform {

// What an exception handler learns about one exception, in the 32-bit
// process's terms (register values and addresses are 32-bit words).
struct ExceptionFacts {
  uint32_t code = 0;
  uint32_t address = 0;     // where the exception happened
  uint32_t paramCount = 0;  // parameters the exception record carries
  uint32_t params[2] = {};  // its first two parameters, 0 beyond paramCount
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0, ebp = 0, esp = 0, eip = 0;
};

// A vectored handler; the registration glue always continues the search.
using ExceptionCallback = void (*)(const ExceptionFacts&);
// Registers the callback at the front (first = true) or the back of the
// process's vectored handler list; false when the system refused.
bool AddVectoredExceptionHandler(bool first, ExceptionCallback callback);

// The module that holds an address, without touching its reference count:
// its base and its full path (cut to capacity, always terminated). False when
// no module holds the address.
bool FindModuleOf(uintptr_t address, uintptr_t& base, char* path, size_t capacity);
// True when the address lies in memory mapped from an image file.
bool IsImageMemory(uintptr_t address);
// The plug-in's own image base.
uintptr_t OwnImageBase();

// Takes a snapshot of the process's modules, calls taken once, then visit
// once per module in the snapshot's order; false when the snapshot could not
// be taken (neither is then called).
using ModuleVisitor = void (*)(void* context, uintptr_t base, const char* path);
bool ForEachLoadedModule(void (*taken)(void* context), ModuleVisitor visit, void* context);

// Opens the file by its wide path (the plug-in's folder may hold characters
// no narrow code page has) for appending, shared for reading and writing,
// created when missing; writes the bytes and closes it. Nothing is allocated
// on Windows, so the handlers and the watchdog can use it.
bool AppendToFileRaw(const wchar_t* path, const void* data, size_t n);

// A file kept open for the life of the process.
using FileHandle = intptr_t;
constexpr FileHandle kInvalidFile = -1;
// Opens by its wide path for appending, shared for reading and writing,
// created when missing.
FileHandle OpenSharedAppendFile(const wchar_t* path);
// Writes the bytes at the end and flushes the file's buffers to disk.
bool WriteAndFlush(FileHandle file, const void* data, size_t n);

// The game window as the watchdog sees it. `window` is the caller's cache: it
// is cleared when it no longer names a window and refilled from the first
// visible, ownerless window of the game thread (when that thread is known).
struct WindowFacts {
  bool known = false;      // a game window was found
  bool minimized = false;  // it is minimized
  bool background = false; // the foreground window is not it and is null or another process's
};
WindowFacts ProbeGameWindow(uint32_t gameThreadId, uintptr_t& window);

}  // namespace platform
