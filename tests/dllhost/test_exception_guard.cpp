// The plug-in's exception guard around a call, compiled here from the DLL's
// own source (platform/win32/seh_guard_i386.h) and run under the host's
// Windows-style dispatch: a fault inside the guarded call reaches its filter
// after the vectored handlers, with the code, the address and the registers
// of the fault, and then goes on to the enclosing frame as if the guard were
// not there. No entry point of the DLL reaches its one guarded caller yet,
// so this is the guard's own code rather than the DLL's copy of it.
#include <string>
#include <vector>

#include "exceptions.h"
#include "game_image.h"
#include "harness.h"
#include "host_api.h"
#include "platform/win32/seh_guard_i386.h"
#include "thread_block.h"
#include "win32.h"

using namespace dllhost;
using namespace win;

namespace {

std::vector<std::string> g_order;
platform::ExceptionFacts g_facts;

// push ebx; mov ebx, 0x55667788; mov ecx, 0x11223344; mov eax, [0];
// pop ebx; ret. The read at offset 11 faults; a repair skips its 5 bytes.
const std::vector<uint8_t> kFaultWithRegisters = {0x53, 0xBB, 0x88, 0x77, 0x66, 0x55, 0xB9, 0x44, 0x33,
                                                  0x22, 0x11, 0xA1, 0x00, 0x00, 0x00, 0x00, 0x5B, 0xC3};
constexpr uint32_t kFaultOffset = 11;
// mov eax, 0x1234; ret.
const std::vector<uint8_t> kNoFault = {0xB8, 0x34, 0x12, 0x00, 0x00, 0xC3};

LONG WINAPI VehPass(ExceptionPointers*) {
  g_order.push_back("vectored");
  return kExceptionContinueSearchFilter;
}

DWORD CDECL_ABI OuterRepair(ExceptionRecord*, SehFrame*, Context* c, void*) {
  g_order.push_back("outer frame");
  c->eip += 5;
  c->eax = 0x1234;
  return kDispositionContinueExecution;
}

DWORD CDECL_ABI OuterPass(ExceptionRecord*, SehFrame*, Context*, void*) {
  g_order.push_back("outer frame");
  return kDispositionContinueSearch;
}

void Filter(const platform::ExceptionFacts& facts, void* context) {
  g_order.push_back(static_cast<const char*>(context));
  g_facts = facts;
}

struct Guarded {
  uint32_t code;
  uint32_t result;
};

void CallCode(void* p) {
  auto* g = static_cast<Guarded*>(p);
  g->result = reinterpret_cast<uint32_t(CDECL_ABI*)()>(g->code)();
}

}  // namespace

DLLHOST_TEST(ExceptionGuardReportsAndPassesOn) {
  using Seh = DWORD(CDECL_ABI*)(ExceptionRecord*, SehFrame*, Context*, void*);
  struct Case {
    const char* name;
    bool faults;
    Seh outer;
    std::vector<std::string> order;
    bool unhandled;
  };
  const std::vector<Case> cases = {
      {"an outer frame repairs", true, OuterRepair, {"vectored", "guard filter", "outer frame"}, false},
      {"nobody repairs", true, OuterPass, {"vectored", "guard filter", "outer frame"}, true},
      {"no fault", false, OuterPass, {}, false},
  };
  for (const Case& c : cases) {
    RunCase(c.name, [&] {
      GameImage game(Build::En10);
      Guarded g{game.NewCode(c.faults ? kFaultWithRegisters : kNoFault), 0};
      Api<void*(WINAPI*)(uint32_t, LONG(WINAPI*)(ExceptionPointers*))>("KERNEL32.dll", "AddVectoredExceptionHandler")(
          0, VehPass);
      g_order.clear();
      UnhandledException u;
      uint32_t chainInside = 0;
      const bool unhandled = CatchUnhandled(
          [&] {
            SehFrame outer{reinterpret_cast<SehFrame*>(ReadFsWord(kTebExceptionList)),
                           static_cast<uint32_t>(reinterpret_cast<uintptr_t>(c.outer))};
            SetTebWord(kTebExceptionList, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&outer)));
            platform::seh::CallInFrame(&CallCode, &g, &Filter, const_cast<char*>("guard filter"));
            chainInside = ReadFsWord(kTebExceptionList);
            SetTebWord(kTebExceptionList, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(outer.next)));
            if (chainInside != static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&outer)))
              NoteFailure(__FILE__, __LINE__, "the guard's frame stayed on the chain");
          },
          u);
      CHECK_EQ(unhandled, c.unhandled);
      CHECK(g_order == c.order);
      CHECK_EQ(ReadFsWord(kTebExceptionList), kSehChainEnd);
      if (c.faults) {
        CHECK_EQ(g_facts.code, kExceptionAccessViolation);
        CHECK_EQ(g_facts.address, g.code + kFaultOffset);
        CHECK_EQ(g_facts.eip, g.code + kFaultOffset);
        CHECK_EQ(g_facts.ecx, 0x11223344u);
        CHECK_EQ(g_facts.ebx, 0x55667788u);
        CHECK_EQ(g_facts.paramCount, 2u);
        CHECK_EQ(g_facts.params[1], 0u);
      }
      if (!c.unhandled) CHECK_EQ(g.result, 0x1234u);
      if (c.unhandled) CHECK_EQ(u.address, g.code + kFaultOffset);
    });
  }
}
