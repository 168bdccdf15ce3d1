/*
 * Keeps a per-thread stack of the filters around each guarded call. A fault raised on the host
 * shows its facts to each filter, innermost first, and then escapes as UnhandledFault.
 */
#include <vector>

#include "platform/host/host_diagnostics.h"
#include "platform/seh_guard.h"

namespace platform {
namespace {

struct ActiveGuard {
  ExceptionFilter filter;
  void* context;
};

// The guards the thread is inside, outermost first.
thread_local std::vector<ActiveGuard> t_guards;

}  // namespace

void CallWithExceptionFilter(void (*call)(void*), void* argument, ExceptionFilter filter, void* context) {
  t_guards.push_back({filter, context});
  // The destructor pops the entry even when call throws, as RaiseFault does, so the stack matches
  // the guards still on the call chain.
  struct Leave {
    ~Leave() { t_guards.pop_back(); }
  } leave;
  call(argument);
}

namespace host {

void RaiseFault(const ExceptionFacts& facts) {
  RaiseException(facts);
  for (auto it = t_guards.rbegin(); it != t_guards.rend(); ++it)
    if (it->filter) it->filter(facts, it->context);
  // Reached once every filter has returned; a filter cannot absorb the fault here.
  throw UnhandledFault{facts};
}

}  // namespace host
}  // namespace platform
