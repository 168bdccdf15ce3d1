/*
 * Turns Linux fault signals into Windows exceptions and dispatches them on the faulting thread.
 * Dispatch builds an ExceptionRecord and Context from the signal frame, then offers them in turn
 * to the host's execute interceptor, the vectored handlers, the SEH chain read from the TEB and
 * the unhandled-exception filter. Any stage that continues execution has its edited Context
 * written back to the signal frame, so the thread resumes with it. If none does, the record goes
 * into thread-local storage and control either jumps back to an enclosing CatchUnhandled or the
 * process reports the fault and exits with status 3. The vectored list and the filter are shared
 * across threads under one mutex; the recovery point, caught record and nesting depth are per
 * thread.
 */
#include "exceptions.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "exports.h"
#include "modules.h"
#include "thread_block.h"
#include "win32.h"

namespace dllhost {
namespace {

using namespace win;

using VectoredHandler = LONG(WINAPI*)(ExceptionPointers*);
using FrameHandler = DWORD(CDECL_ABI*)(ExceptionRecord*, SehFrame*, Context*, void*);
using UnhandledFilter = LONG(WINAPI*)(ExceptionPointers*);

// Heap-allocated; its address is the handle AddVectoredExceptionHandler returns and
// RemoveVectoredExceptionHandler compares against.
struct Registration {
  VectoredHandler handler;
};

std::mutex g_mutex;
std::vector<Registration*> g_vectored;  // in calling order
UnhandledFilter g_unhandledFilter = nullptr;

ExecuteInterceptor g_interceptor = nullptr;
thread_local sigjmp_buf* t_recovery = nullptr;
thread_local UnhandledException t_caught;
thread_local int t_depth = 0;

void ToContext(const ucontext_t* uc, Context& c) {
  const greg_t* g = uc->uc_mcontext.gregs;
  c.contextFlags = kContextControl | kContextInteger | kContextSegments;
  c.segGs = static_cast<DWORD>(g[REG_GS]);
  c.segFs = static_cast<DWORD>(g[REG_FS]);
  c.segEs = static_cast<DWORD>(g[REG_ES]);
  c.segDs = static_cast<DWORD>(g[REG_DS]);
  c.edi = static_cast<DWORD>(g[REG_EDI]);
  c.esi = static_cast<DWORD>(g[REG_ESI]);
  c.ebx = static_cast<DWORD>(g[REG_EBX]);
  c.edx = static_cast<DWORD>(g[REG_EDX]);
  c.ecx = static_cast<DWORD>(g[REG_ECX]);
  c.eax = static_cast<DWORD>(g[REG_EAX]);
  c.ebp = static_cast<DWORD>(g[REG_EBP]);
  c.eip = static_cast<DWORD>(g[REG_EIP]);
  c.segCs = static_cast<DWORD>(g[REG_CS]);
  c.eflags = static_cast<DWORD>(g[REG_EFL]);
  c.esp = static_cast<DWORD>(g[REG_ESP]);
  c.segSs = static_cast<DWORD>(g[REG_SS]);
}

// Only the general registers, eip, eflags and esp go back; edits to segment registers in the
// Context are ignored. Both stack-pointer slots of the signal frame are written so the edited esp
// is the one restored.
void FromContext(const Context& c, ucontext_t* uc) {
  greg_t* g = uc->uc_mcontext.gregs;
  g[REG_EDI] = static_cast<greg_t>(c.edi);
  g[REG_ESI] = static_cast<greg_t>(c.esi);
  g[REG_EBX] = static_cast<greg_t>(c.ebx);
  g[REG_EDX] = static_cast<greg_t>(c.edx);
  g[REG_ECX] = static_cast<greg_t>(c.ecx);
  g[REG_EAX] = static_cast<greg_t>(c.eax);
  g[REG_EBP] = static_cast<greg_t>(c.ebp);
  g[REG_EIP] = static_cast<greg_t>(c.eip);
  g[REG_EFL] = static_cast<greg_t>(c.eflags);
  g[REG_ESP] = static_cast<greg_t>(c.esp);
  g[REG_UESP] = static_cast<greg_t>(c.esp);
}

void ToRecord(int sig, const siginfo_t* si, const ucontext_t* uc, ExceptionRecord& r) {
  const greg_t* g = uc->uc_mcontext.gregs;
  uint32_t eip = static_cast<uint32_t>(g[REG_EIP]);
  r.exceptionAddress = reinterpret_cast<void*>(eip);
  switch (sig) {
    case SIGSEGV:
    case SIGBUS: {
      r.exceptionCode = kExceptionAccessViolation;
      uint32_t addr = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(si->si_addr));
      uint32_t err = static_cast<uint32_t>(g[REG_ERR]);
      // Uses the x86 page-fault error code: the instruction-fetch bit (0x10), or a fault address
      // equal to eip, gives 8 (execute); the write bit (0x2) gives 1; anything else gives 0
      // (read).
      uint32_t kind = addr == eip || (err & 0x10) ? 8 : (err & 0x2) ? 1 : 0;
      r.numberParameters = 2;
      r.exceptionInformation[0] = kind;
      r.exceptionInformation[1] = addr;
      break;
    }
    case SIGILL:
      r.exceptionCode = kExceptionIllegalInstruction;
      break;
    case SIGFPE:
      r.exceptionCode = si->si_code == FPE_INTDIV ? kExceptionIntDivideByZero : 0xC0000090u;  // float invalid
      break;
    default:
      r.exceptionCode = kExceptionBreakpoint;
      break;
  }
}

// Accepts a frame only if it is 4-byte aligned and the whole SehFrame lies between the TEB's stack
// limit and stack base.
bool FrameOnStack(uint32_t frame) {
  uint32_t base = TebWord(kTebStackBase), limit = TebWord(kTebStackLimit);
  return frame % 4 == 0 && frame >= limit && frame + sizeof(SehFrame) <= base;
}

void Dispatch(int sig, siginfo_t* si, void* ucv) {
  RestoreOwnTls();  // before anything that touches TLS
  auto* uc = static_cast<ucontext_t*>(ucv);
  // SA_NODEFER lets a fault inside a handler re-enter Dispatch, and each re-entry raises the
  // depth; a ninth nested level ends the process.
  if (++t_depth > 8) {
    std::fprintf(stderr, "dllhost: exceptions nested too deep; giving up\n");
    _exit(3);
  }
  ExceptionRecord rec{};
  Context ctx{};
  ToRecord(sig, si, uc, rec);
  ToContext(uc, ctx);
  ExceptionPointers ep{&rec, &ctx};
  EnterWindowsThread();
  // Only execute access violations reach the interceptor, with the faulting address and references
  // into the Context, so the eip, esp and eax it sets are written back.
  if (g_interceptor && rec.exceptionCode == kExceptionAccessViolation && rec.exceptionInformation[0] == 8 &&
      g_interceptor(rec.exceptionInformation[1], ctx.eip, ctx.esp, ctx.eax, ctx.ecx)) {
    FromContext(ctx, uc);
    --t_depth;
    return;
  }

  // The handlers are copied under the lock and called outside it, so a handler may add or remove
  // vectored handlers without deadlocking on the non-recursive mutex.
  std::vector<VectoredHandler> handlers;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (Registration* r : g_vectored) handlers.push_back(r->handler);
  }
  for (VectoredHandler h : handlers) {
    if (h(&ep) == kExceptionContinueExecutionFilter) {
      FromContext(ctx, uc);
      --t_depth;
      return;
    }
  }
  // Walks the chain from fs:[0] until the end marker, a frame off the stack, or a verdict other
  // than continue-search, which also ends the search.
  uint32_t frame = TebWord(kTebExceptionList);
  while (frame != kSehChainEnd) {
    if (!FrameOnStack(frame)) {
      Trace("SEH frame 0x%X lies outside the stack", frame);
      break;
    }
    auto* f = reinterpret_cast<SehFrame*>(frame);
    void* dispatcherContext = nullptr;
    DWORD verdict = reinterpret_cast<FrameHandler>(f->handler)(&rec, f, &ctx, &dispatcherContext);
    if (verdict == kDispositionContinueExecution) {
      FromContext(ctx, uc);
      --t_depth;
      return;
    }
    if (verdict != kDispositionContinueSearch) break;
    frame = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(f->next));
  }
  UnhandledFilter filter;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    filter = g_unhandledFilter;
  }
  if (filter && filter(&ep) == kExceptionContinueExecutionFilter) {
    FromContext(ctx, uc);
    --t_depth;
    return;
  }
  // The record is copied to thread-local storage first, because rec lives in this signal frame,
  // which the long jump abandons.
  t_caught.code = rec.exceptionCode;
  t_caught.address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(rec.exceptionAddress));
  t_caught.parameterCount = rec.numberParameters;
  t_caught.parameters[0] = rec.exceptionInformation[0];
  t_caught.parameters[1] = rec.exceptionInformation[1];
  // The depth drops before the jump, since the jump leaves Dispatch without returning.
  --t_depth;
  if (t_recovery) siglongjmp(*t_recovery, 1);
  // The report names the code, the faulting address as module+offset, and for access violations
  // the kind and target address.
  std::fprintf(stderr, "dllhost: unhandled exception %08X at 0x%08X (%s)", rec.exceptionCode, t_caught.address,
               DescribeAddress(t_caught.address).c_str());
  if (rec.numberParameters >= 2)
    std::fprintf(stderr, "; %s 0x%08X", rec.exceptionInformation[0] == 1   ? "write to"
                                        : rec.exceptionInformation[0] == 8 ? "execute at"
                                                                           : "read of",
                 rec.exceptionInformation[1]);
  std::fprintf(stderr, "\n");
  std::fflush(nullptr);
  _exit(3);
}

// A null handler registers nothing and returns a null handle; a nonzero first puts the handler
// ahead of all earlier ones.
void* WINAPI AddVectoredExceptionHandler(uint32_t first, VectoredHandler handler) {
  if (!handler) return nullptr;
  auto* r = new Registration{handler};
  std::lock_guard<std::mutex> lock(g_mutex);
  if (first)
    g_vectored.insert(g_vectored.begin(), r);
  else
    g_vectored.push_back(r);
  return r;
}

// Returns 1 and frees the registration when the handle is found, 0 for an unknown or already
// removed handle.
uint32_t WINAPI RemoveVectoredExceptionHandler(void* handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (size_t i = 0; i < g_vectored.size(); ++i)
    if (g_vectored[i] == handle) {
      delete g_vectored[i];
      g_vectored.erase(g_vectored.begin() + static_cast<long>(i));
      return 1;
    }
  return 0;
}

UnhandledFilter WINAPI SetUnhandledExceptionFilter(UnhandledFilter filter) {
  std::lock_guard<std::mutex> lock(g_mutex);
  UnhandledFilter old = g_unhandledFilter;
  g_unhandledFilter = filter;
  return old;
}

ExportList kExports{
    {"KERNEL32.dll", "AddVectoredExceptionHandler", reinterpret_cast<const void*>(&AddVectoredExceptionHandler)},
    {"KERNEL32.dll", "RemoveVectoredExceptionHandler", reinterpret_cast<const void*>(&RemoveVectoredExceptionHandler)},
    {"KERNEL32.dll", "SetUnhandledExceptionFilter", reinterpret_cast<const void*>(&SetUnhandledExceptionFilter)},
};

}  // namespace

// A static flag makes repeat calls do nothing.
void InstallExceptionDispatch() {
  static bool done = false;
  if (done) return;
  done = true;
  struct sigaction sa {};
  sa.sa_sigaction = &Dispatch;
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP}) sigaction(sig, &sa, nullptr);
}

// Nested calls chain: the previous recovery point is saved and put back on both paths, so an
// exception goes to the innermost CatchUnhandled.
bool CatchUnhandled(const std::function<void()>& fn, UnhandledException& out) {
  InstallExceptionDispatch();
  EnterWindowsThread();
  sigjmp_buf buf;
  sigjmp_buf* previous = t_recovery;
  uint32_t chain = TebWord(kTebExceptionList);
  // sigsetjmp saves the signal mask too, so it is restored on the jump out of the handler. After
  // the jump, the saved exception-list head is put back into the TEB, which drops any SEH frames
  // fn registered.
  if (sigsetjmp(buf, 1) != 0) {
    t_recovery = previous;
    SetTebWord(kTebExceptionList, chain);
    out = t_caught;
    return true;
  }
  t_recovery = &buf;
  fn();
  t_recovery = previous;
  return false;
}

void SetExecuteInterceptor(ExecuteInterceptor interceptor) { g_interceptor = interceptor; }

size_t VectoredHandlerCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_vectored.size();
}

// An address 0x1234 bytes into a module gives "name+0x1234"; an address outside every module gives
// "unmapped".
std::string DescribeAddress(uint32_t address) {
  ModuleRecord m;
  char b[300];
  if (FindModuleByAddress(address, m))
    std::snprintf(b, sizeof(b), "%s+0x%X", m.name.c_str(), address - m.base);
  else
    std::snprintf(b, sizeof(b), "unmapped");
  return b;
}

}  // namespace dllhost
