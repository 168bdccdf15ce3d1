// The thread block in fs, Windows exception dispatch (vectored handlers, then
// the SEH chain at fs:[0]) and threads created the Windows way.
#include <cstring>
#include <string>
#include <vector>

#include "exceptions.h"
#include "game_image.h"
#include "harness.h"
#include "host_api.h"
#include "loader.h"
#include "thread_block.h"
#include "win32.h"

using namespace dllhost;
using namespace win;

namespace {

std::vector<std::string> g_order;

// Code in the game image: mov eax, [0]; ret / mov [0], eax; ret.
const std::vector<uint8_t> kReadNull = {0xA1, 0, 0, 0, 0, 0xC3};
const std::vector<uint8_t> kWriteNull = {0xA3, 0, 0, 0, 0, 0xC3};
constexpr uint32_t kFaultLength = 5;

uint32_t CallRaw(uint32_t code) { return reinterpret_cast<uint32_t(CDECL_ABI*)()>(code)(); }

// Skips the faulting instruction and makes it "read" 0x1234.
void Repair(Context* c) {
  c->eip += kFaultLength;
  c->eax = 0x1234;
}

LONG WINAPI VehPass(ExceptionPointers*) {
  g_order.push_back("veh pass");
  return kExceptionContinueSearchFilter;
}
LONG WINAPI VehFirst(ExceptionPointers*) {
  g_order.push_back("veh first");
  return kExceptionContinueSearchFilter;
}
LONG WINAPI VehRepair(ExceptionPointers* p) {
  g_order.push_back("veh repair");
  if (p->exceptionRecord->exceptionCode != kExceptionAccessViolation) return kExceptionContinueSearchFilter;
  Repair(p->contextRecord);
  return kExceptionContinueExecutionFilter;
}
DWORD CDECL_ABI SehPass(ExceptionRecord*, SehFrame*, Context*, void*) {
  g_order.push_back("seh pass");
  return kDispositionContinueSearch;
}
DWORD CDECL_ABI SehRepair(ExceptionRecord* r, SehFrame*, Context* c, void*) {
  g_order.push_back("seh repair");
  if (r->exceptionCode != kExceptionAccessViolation) return kDispositionContinueSearch;
  Repair(c);
  return kDispositionContinueExecution;
}

using AddVeh = void*(WINAPI*)(uint32_t, LONG(WINAPI*)(ExceptionPointers*));
using RemoveVeh = uint32_t(WINAPI*)(void*);

// Runs code with SEH frames pushed on this stack, innermost last in the list.
uint32_t CallWithFrames(uint32_t code, const std::vector<DWORD(CDECL_ABI*)(ExceptionRecord*, SehFrame*, Context*, void*)>& handlers,
                        bool& unhandled) {
  SehFrame frames[4];  // frames[0] outermost; fs:[0] ends at the last
  uint32_t saved = ReadFsWord(kTebExceptionList);
  uint32_t head = saved;
  for (size_t i = 0; i < handlers.size(); ++i) {
    frames[i].next = reinterpret_cast<SehFrame*>(head);
    frames[i].handler = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handlers[i]));
    head = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&frames[i]));
  }
  asm volatile("movl %0, %%fs:0" ::"r"(head) : "memory");
  uint32_t result = 0;
  UnhandledException u;
  unhandled = CatchUnhandled([&] { result = CallRaw(code); }, u);
  asm volatile("movl %0, %%fs:0" ::"r"(saved) : "memory");
  return result;
}

}  // namespace

// fs reaches the thread block as Windows lays it out.
DLLHOST_TEST(ThreadBlockIsReachedThroughFs) {
  uint8_t* teb = CurrentTeb();
  CHECK_EQ(ReadFsWord(kTebSelf), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(teb)));
  CHECK_EQ(ReadFsWord(kTebExceptionList), kSehChainEnd);
  uint32_t here = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&teb));
  CHECK(ReadFsWord(kTebStackLimit) < here);
  CHECK(here < ReadFsWord(kTebStackBase));
  uint32_t peb = ReadFsWord(kTebPeb);
  REQUIRE(peb != 0);
  uint32_t imageBase;
  std::memcpy(&imageBase, reinterpret_cast<const void*>(peb + kPebImageBase), 4);
  CHECK_EQ(imageBase, 0x400000u);
  Api<void(WINAPI*)(DWORD)>("KERNEL32.dll", "SetLastError")(1234);
  CHECK_EQ(ReadFsWord(kTebLastError), 1234u);
  CHECK_EQ(Api<DWORD(WINAPI*)()>("KERNEL32.dll", "GetCurrentThreadId")(), ReadFsWord(kTebThreadId));
}

// A fault goes to the vectored handlers in their order (a handler added as
// first runs before the others), then down the SEH chain from fs:[0]; the
// first that continues execution resumes the thread with its context.
DLLHOST_TEST(FaultsReachVectoredHandlersThenTheSehChain) {
  using Seh = DWORD(CDECL_ABI*)(ExceptionRecord*, SehFrame*, Context*, void*);
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, LONG(WINAPI*)(ExceptionPointers*)>> vectored;  // {first, handler}
    std::vector<Seh> frames;  // outermost first
    std::vector<std::string> order;
    bool handled;
  };
  const std::vector<Case> cases = {
      {"vectored repairs", {{0, VehPass}, {0, VehRepair}}, {SehRepair}, {"veh pass", "veh repair"}, true},
      {"added first runs first", {{0, VehPass}, {1, VehFirst}, {0, VehRepair}}, {}, {"veh first", "veh pass", "veh repair"}, true},
      {"frames after vectored, innermost first", {{0, VehPass}}, {SehRepair, SehPass}, {"veh pass", "seh pass", "seh repair"}, true},
      {"nobody repairs", {{0, VehPass}}, {SehPass}, {"veh pass", "seh pass"}, false},
  };
  for (const Case& c : cases) {
    RunCase(c.name, [&] {
      GameImage game(Build::En10);
      uint32_t code = game.NewCode(kReadNull);
      g_order.clear();
      for (auto& [first, h] : c.vectored) Api<AddVeh>("KERNEL32.dll", "AddVectoredExceptionHandler")(first, h);
      bool unhandled = false;
      uint32_t r = CallWithFrames(code, c.frames, unhandled);
      CHECK_EQ(unhandled, !c.handled);
      if (c.handled) CHECK_EQ(r, 0x1234u);
      CHECK(g_order == c.order);
      CHECK_EQ(ReadFsWord(kTebExceptionList), kSehChainEnd);
    });
  }
}

// A removed vectored handler is no longer called; removing it twice fails.
DLLHOST_TEST(RemovedVectoredHandlerIsNotCalled) {
  GameImage game(Build::En10);
  uint32_t code = game.NewCode(kReadNull);
  void* h = Api<AddVeh>("KERNEL32.dll", "AddVectoredExceptionHandler")(1, VehPass);
  Api<AddVeh>("KERNEL32.dll", "AddVectoredExceptionHandler")(0, VehRepair);
  CHECK_EQ(Api<RemoveVeh>("KERNEL32.dll", "RemoveVectoredExceptionHandler")(h), 1u);
  CHECK_EQ(Api<RemoveVeh>("KERNEL32.dll", "RemoveVectoredExceptionHandler")(h), 0u);
  g_order.clear();
  bool unhandled = false;
  CHECK_EQ(CallWithFrames(code, {}, unhandled), 0x1234u);
  CHECK(g_order == std::vector<std::string>{"veh repair"});
}

// The exception record says what the access was and where it went.
DLLHOST_TEST(AccessViolationsCarryKindAndAddress) {
  GameImage game(Build::En10);
  uint32_t noExec = 0x698000;  // the game's data pages are not executable
  struct Case {
    const char* name;
    uint32_t code;
    uint32_t kind;
    uint32_t address;
  };
  const Case cases[] = {
      {"read", game.NewCode(kReadNull), 0, 0},
      {"write", game.NewCode(kWriteNull), 1, 0},
      {"write to game code", game.NewCode({0xA3, 0x00, 0x10, 0x40, 0x00, 0xC3}), 1, 0x401000},
      {"execute", noExec, 8, noExec},
  };
  for (const Case& c : cases) {
    UnhandledException u;
    bool caught = CatchUnhandled([&] { CallRaw(c.code); }, u);
    if (!caught) {
      NoteFailure(__FILE__, __LINE__, std::string(c.name) + ": no exception");
      continue;
    }
    CHECK_EQ(u.code, kExceptionAccessViolation);
    CHECK_EQ(u.parameterCount, 2u);
    if (u.parameters[0] != c.kind || u.parameters[1] != c.address)
      NoteFailure(__FILE__, __LINE__, std::string(c.name) + ": kind " + Show(u.parameters[0]) + " address " + Show(u.parameters[1]));
    CHECK_EQ(u.address, c.kind == 8 ? c.address : c.code);
  }
}

// An SEH frame that does not lie on the thread's stack ends the search: the
// exception goes unhandled rather than into a forged handler.
DLLHOST_TEST(SehFrameOffTheStackIsNotCalled) {
  GameImage game(Build::En10);
  uint32_t code = game.NewCode(kReadNull);
  static SehFrame forged{reinterpret_cast<SehFrame*>(kSehChainEnd), 0};
  forged.handler = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&SehRepair));
  uint32_t saved = ReadFsWord(kTebExceptionList);
  SetTebWord(kTebExceptionList, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&forged)));
  g_order.clear();
  UnhandledException u;
  CHECK(CatchUnhandled([&] { CallRaw(code); }, u));
  SetTebWord(kTebExceptionList, saved);
  CHECK(g_order.empty());
}

namespace {

struct ThreadSeen {
  uint32_t teb = 0;
  uint32_t chain = 0;
  uint32_t tlsArray = 0;
  void* slotValue = reinterpret_cast<void*>(1);
  uint32_t lastError = 0;
};

DWORD WINAPI ThreadProbe(void* p) {
  auto* seen = static_cast<ThreadSeen*>(p);
  seen->teb = ReadFsWord(kTebSelf);
  seen->chain = ReadFsWord(kTebExceptionList);
  seen->tlsArray = ReadFsWord(kTebTlsPointer);
  seen->slotValue = Api<void*(WINAPI*)(DWORD)>("KERNEL32.dll", "TlsGetValue")(0);
  seen->lastError = ReadFsWord(kTebLastError);
  return 77;
}

}  // namespace

// A thread made by CreateThread has its own block in fs, its own TLS slots
// and its own copy of the DLL's implicit TLS; its handle is signalled when it
// ends and gives its exit code.
DLLHOST_TEST(CreatedThreadsGetTheirOwnThreadBlock) {
  GameImage game(Build::En10);
  std::string error;
  int result = 0;
  LoadedImage* img = LoadAndAttach(AsiPath(), {}, error, result);
  if (!img) FailNow(__FILE__, __LINE__, error);
  auto tlsAlloc = Api<DWORD(WINAPI*)()>("KERNEL32.dll", "TlsAlloc");
  auto tlsSet = Api<BOOL(WINAPI*)(DWORD, void*)>("KERNEL32.dll", "TlsSetValue");
  auto tlsGet = Api<void*(WINAPI*)(DWORD)>("KERNEL32.dll", "TlsGetValue");
  DWORD slot = tlsAlloc();
  REQUIRE(slot == 0 || slot < kTlsMinimumSlots);
  tlsSet(slot, reinterpret_cast<void*>(0xABCD));
  ThreadSeen seen;
  using ThreadProc = DWORD(WINAPI*)(void*);
  auto create = Api<HANDLE(WINAPI*)(void*, SIZE_T, ThreadProc, void*, DWORD, DWORD*)>("KERNEL32.dll", "CreateThread");
  DWORD id = 0;
  HANDLE h = create(nullptr, 0, ThreadProbe, &seen, 0, &id);
  REQUIRE(h != nullptr);
  CHECK(id != 0);
  CHECK_EQ(Api<DWORD(WINAPI*)(HANDLE, DWORD)>("KERNEL32.dll", "WaitForSingleObject")(h, 10000), kWaitObject0);
  DWORD code = 0;
  CHECK(Api<BOOL(WINAPI*)(HANDLE, DWORD*)>("KERNEL32.dll", "GetExitCodeThread")(h, &code));
  CHECK_EQ(code, 77u);
  CHECK(Api<BOOL(WINAPI*)(HANDLE)>("KERNEL32.dll", "CloseHandle")(h));
  CHECK(seen.teb != 0 && seen.teb != ReadFsWord(kTebSelf));
  CHECK_EQ(seen.chain, kSehChainEnd);
  CHECK(seen.slotValue == nullptr);
  CHECK_EQ(tlsGet(slot), reinterpret_cast<void*>(0xABCD));
  REQUIRE(seen.tlsArray != 0 && seen.tlsArray != ReadFsWord(kTebTlsPointer));
  uint32_t theirs, ours;
  std::memcpy(&theirs, reinterpret_cast<const void*>(seen.tlsArray + 4 * img->tlsIndex), 4);
  std::memcpy(&ours, reinterpret_cast<const void*>(ReadFsWord(kTebTlsPointer) + 4 * img->tlsIndex), 4);
  CHECK(theirs != 0 && theirs != ours);
}
