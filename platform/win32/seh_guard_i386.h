#pragma once
// The 32-bit structured exception frame behind CallWithExceptionFilter. It is
// written without <windows.h>, the system's record layouts spelled out here,
// so that the DLL host's own 32-bit build can run this very code under its
// Windows-style dispatch.
#include <cstdint>
#include <cstring>

#include "platform/diagnostics.h"
#include "platform/seh_guard.h"

#if defined(__i386__)

namespace platform::seh {

// The words read from the system's EXCEPTION_RECORD and 32-bit CONTEXT.
constexpr uint32_t kRecordCode = 0x00;
constexpr uint32_t kRecordFlags = 0x04;
constexpr uint32_t kRecordAddress = 0x0C;
constexpr uint32_t kRecordParamCount = 0x10;
constexpr uint32_t kRecordParams = 0x14;
constexpr uint32_t kContextEdi = 0x9C;
constexpr uint32_t kContextEsi = 0xA0;
constexpr uint32_t kContextEbx = 0xA4;
constexpr uint32_t kContextEdx = 0xA8;
constexpr uint32_t kContextEcx = 0xAC;
constexpr uint32_t kContextEax = 0xB0;
constexpr uint32_t kContextEbp = 0xB4;
constexpr uint32_t kContextEip = 0xB8;
constexpr uint32_t kContextEsp = 0xC4;

// EXCEPTION_UNWINDING and EXCEPTION_EXIT_UNWIND: an outer handler is
// unwinding past the frame; the exception was already reported.
constexpr uint32_t kUnwindFlags = 0x02 | 0x04;
constexpr uint32_t kDispositionContinueSearch = 1;

// The registration record the system walks from fs:[0] (its first two
// words), followed by what the guard's handler needs. It lives on the stack
// of the guarded call, as the system requires.
struct GuardFrame {
  GuardFrame* next;
  const void* handler;
  ExceptionFilter filter;
  void* context;
};

inline uint32_t WordAt(const void* base, uint32_t offset) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(base) + offset, 4);
  return v;
}

// What a handler learns from the system's two records.
inline ExceptionFacts FactsOfRecords(const void* record, const void* context) {
  ExceptionFacts f;
  if (record) {
    f.code = WordAt(record, kRecordCode);
    f.address = WordAt(record, kRecordAddress);
    f.paramCount = WordAt(record, kRecordParamCount);
    for (uint32_t i = 0; i < 2 && i < f.paramCount; ++i) f.params[i] = WordAt(record, kRecordParams + 4 * i);
  }
  if (context) {
    f.eax = WordAt(context, kContextEax);
    f.ebx = WordAt(context, kContextEbx);
    f.ecx = WordAt(context, kContextEcx);
    f.edx = WordAt(context, kContextEdx);
    f.esi = WordAt(context, kContextEsi);
    f.edi = WordAt(context, kContextEdi);
    f.ebp = WordAt(context, kContextEbp);
    f.esp = WordAt(context, kContextEsp);
    f.eip = WordAt(context, kContextEip);
  }
  return f;
}

__attribute__((cdecl)) inline uint32_t GuardHandler(const void* record, GuardFrame* frame, const void* context,
                                                    void* /*dispatcherContext*/) {
  if (record && !(WordAt(record, kRecordFlags) & kUnwindFlags) && frame->filter)
    frame->filter(FactsOfRecords(record, context), frame->context);
  return kDispositionContinueSearch;
}

// Pushes the frame, makes the call and pops the frame. An exception that an
// outer handler unwinds past never comes back here; the system takes the
// frame off the chain on the way.
__attribute__((noinline)) inline void CallInFrame(void (*call)(void*), void* argument, ExceptionFilter filter,
                                                  void* context) {
  GuardFrame frame{nullptr, reinterpret_cast<const void*>(&GuardHandler), filter, context};
  __asm__ __volatile__("movl %%fs:0, %0" : "=r"(frame.next) : : "memory");
  __asm__ __volatile__("movl %0, %%fs:0" : : "r"(&frame) : "memory");
  call(argument);
  __asm__ __volatile__("movl %0, %%fs:0" : : "r"(frame.next) : "memory");
}

}  // namespace platform::seh

#endif
