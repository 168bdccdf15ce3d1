#include <windows.h>

#include <cstddef>

#include "platform/seh_guard.h"
#include "platform/win32/seh_guard_i386.h"

namespace platform {

#if defined(__i386__)
// The guard's frame spells the system's layouts out; they must be the system's.
static_assert(offsetof(EXCEPTION_RECORD, ExceptionCode) == seh::kRecordCode);
static_assert(offsetof(EXCEPTION_RECORD, ExceptionFlags) == seh::kRecordFlags);
static_assert(offsetof(EXCEPTION_RECORD, ExceptionAddress) == seh::kRecordAddress);
static_assert(offsetof(EXCEPTION_RECORD, NumberParameters) == seh::kRecordParamCount);
static_assert(offsetof(EXCEPTION_RECORD, ExceptionInformation) == seh::kRecordParams);
static_assert(offsetof(CONTEXT, Edi) == seh::kContextEdi);
static_assert(offsetof(CONTEXT, Esi) == seh::kContextEsi);
static_assert(offsetof(CONTEXT, Ebx) == seh::kContextEbx);
static_assert(offsetof(CONTEXT, Edx) == seh::kContextEdx);
static_assert(offsetof(CONTEXT, Ecx) == seh::kContextEcx);
static_assert(offsetof(CONTEXT, Eax) == seh::kContextEax);
static_assert(offsetof(CONTEXT, Ebp) == seh::kContextEbp);
static_assert(offsetof(CONTEXT, Eip) == seh::kContextEip);
static_assert(offsetof(CONTEXT, Esp) == seh::kContextEsp);
static_assert(seh::kUnwindFlags == (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND));
static_assert(seh::kDispositionContinueSearch == ExceptionContinueSearch);
#endif

void CallWithExceptionFilter(void (*call)(void*), void* argument, ExceptionFilter filter, void* context) {
#if defined(__i386__)
  seh::CallInFrame(call, argument, filter, context);
#else
  // 64-bit Windows keeps no frame chain at fs:[0]; only the platform
  // conformance suite is built for it, and it guards no game call.
  (void)filter;
  (void)context;
  call(argument);
#endif
}

}  // namespace platform
