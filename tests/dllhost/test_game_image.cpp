// The synthetic game of the 32-bit host: golden bytes, real code at the
// event sites and game functions, frames driven through call sites and
// vtable slots with the game's calling conventions, and memory that answers
// VirtualQuery and VirtualProtect as Windows would.
#include <cstring>
#include <string>
#include <vector>

#include "address_space.h"
#include "exceptions.h"
#include "game_image.h"
#include "harness.h"
#include "host_api.h"
#include "win32.h"

using namespace dllhost;
using namespace win;

namespace {

using VirtualProtectFn = BOOL(WINAPI*)(void*, SIZE_T, DWORD, DWORD*);
using VirtualQueryFn = SIZE_T(WINAPI*)(const void*, MemoryBasicInformation*, SIZE_T);

std::vector<FakeCall> g_hooks;
uint32_t g_originalDrawing = 0;
uint32_t g_originalPedRender = 0;
uint32_t g_originalRender = 0;

void CDECL_ABI DrawingHook() {
  g_hooks.push_back({"drawing hook", 0});
  reinterpret_cast<void(CDECL_ABI*)()>(g_originalDrawing)();
}

void THISCALL_ABI PedRenderHook(void* ped) {
  g_hooks.push_back({"ped render hook", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ped))});
  reinterpret_cast<void(THISCALL_ABI*)(void*)>(g_originalPedRender)(ped);
}

void THISCALL_ABI RenderHook(void* vehicle) {
  g_hooks.push_back({"render hook", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(vehicle))});
  reinterpret_cast<void(THISCALL_ABI*)(void*)>(g_originalRender)(vehicle);
}

// What the plug-in does to a call site: make it writable, point the E8's
// displacement at the hook, put the protection back.
void PatchCallSite(uint32_t site, const void* hook) {
  DWORD old = 0;
  REQUIRE(Api<VirtualProtectFn>("KERNEL32.dll", "VirtualProtect")(reinterpret_cast<void*>(site), 5,
                                                                    kPageExecuteReadWrite, &old));
  uint32_t disp = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hook)) - site - 5;
  std::memcpy(reinterpret_cast<void*>(site + 1), &disp, 4);
  DWORD ignored = 0;
  REQUIRE(Api<VirtualProtectFn>("KERNEL32.dll", "VirtualProtect")(reinterpret_cast<void*>(site), 5, old, &ignored));
}

std::vector<std::string> Names(const std::vector<FakeCall>& calls) {
  std::vector<std::string> n;
  for (const FakeCall& c : calls) n.push_back(c.name);
  return n;
}

int CDECL_ABI AddCdecl(int a, int b) { return a * 10 + b; }
int WINAPI AddStdcall(int a, int b) { return a * 100 + b; }
int THISCALL_ABI AddThiscall(void* self, int a) { return static_cast<int>(reinterpret_cast<uintptr_t>(self)) + a; }

}  // namespace

// Every byte the profiles expect is in place, and only the build's own
// version marker.
DLLHOST_TEST(GoldenLayoutHoldsEveryExpectedByte) {
  for (Build b : {Build::En10, Build::Steam, Build::En11}) {
    RunCase(BuildName(b), [&] {
      GameImage game(b);
      std::vector<GoldenWrite> writes;
      std::string error;
      REQUIRE(ReadGoldenImage(b, writes, error));
      REQUIRE(writes.size() > 100);
      size_t wrong = 0;
      for (const GoldenWrite& w : writes)
        wrong += std::memcmp(reinterpret_cast<const void*>(w.address), w.bytes.data(), w.bytes.size()) != 0;
      CHECK_EQ(wrong, size_t{0});
      for (Build other : {Build::En10, Build::Steam, Build::En11})
        CHECK_EQ(game.ReadU32(VersionMarkerAddress(other)) == kVersionMarkerValue, other == b);
    });
  }
}

// A frame calls the game functions behind the event sites in the game's
// order, each with its object in ecx where the call is a thiscall; 1.1 EN has
// no event sites.
DLLHOST_TEST(FramesCallTheEventTargetsInTheGamesOrder) {
  for (Build b : {Build::En10, Build::Steam, Build::En11}) {
    RunCase(BuildName(b), [&] {
      GameImage game(b);
      game.RunFrame({0x12340, 0x56780});
      std::vector<FakeCall> want;
      if (b != Build::En11) {
        uint32_t menu = FrontEndMenuManagerAddress(b);
        want = {{"CMenuManager", menu}, {"CMenuManager", menu}, {"CGame::Process", 0}, {"drawing", 0},
                {"ped render", 0x12340},   {"ped render", 0x56780}, {"CHud::Draw", 0}};
      }
      const std::vector<FakeCall>& got = game.CallLog();
      REQUIRE_EQ(got.size(), want.size());
      for (size_t i = 0; i < want.size(); ++i) {
        CHECK_EQ(got[i].name, want[i].name);
        if (want[i].object) CHECK_EQ(got[i].object, want[i].object);
      }
    });
  }
}

// After a call site is patched the way the plug-in patches it, the frame runs
// the hook (cdecl, or thiscall with the ped in ecx) around the original.
DLLHOST_TEST(PatchedCallSitesRunTheHookWithTheGamesConvention) {
  for (Build b : {Build::En10, Build::Steam}) {
    RunCase(BuildName(b), [&] {
      GameImage game(b);
      uint32_t drawingSite = SitesOfEvent(EventId::Drawing, b).site[0];
      uint32_t pedSite = SitesOfEvent(EventId::PedRender, b).site[0];
      g_originalDrawing = game.CallTarget(drawingSite);
      g_originalPedRender = game.CallTarget(pedSite);
      PatchCallSite(drawingSite, reinterpret_cast<const void*>(&DrawingHook));
      PatchCallSite(pedSite, reinterpret_cast<const void*>(&PedRenderHook));
      CHECK_EQ(game.CallTarget(drawingSite), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&DrawingHook)));
      g_hooks.clear();
      game.RunFrame({0x4440});
      CHECK(Names(g_hooks) == (std::vector<std::string>{"drawing hook", "ped render hook"}));
      CHECK_EQ(g_hooks.at(1).object, 0x4440u);
      CHECK(game.CallNames() == (std::vector<std::string>{"CMenuManager", "CMenuManager", "CGame::Process", "drawing",
                                                           "ped render", "CHud::Draw"}));
      CHECK_EQ(game.CallLog().at(4).object, 0x4440u);
    });
  }
}

// A vehicle renders through its vtable with itself in ecx: first the game's
// Render, then the hook written into the slot, which chains to it.
DLLHOST_TEST(VehiclesRenderThroughTheirVtableSlot) {
  for (Build b : {Build::En10, Build::Steam}) {
    RunCase(BuildName(b), [&] {
      GameImage game(b);
      uint32_t vtable = game.AddressOf("vtable.CAutomobile");
      uint32_t render = game.AddressOf("CAutomobile::Render");
      CHECK_EQ(game.ReadU32(vtable + 13 * 4), render);
      static uint32_t car[64] = {};
      car[0] = vtable;
      uint32_t carAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(car));
      CHECK_EQ(game.CallVirtual(carAddress, 13), render);
      REQUIRE_EQ(game.CallLog().size(), size_t{1});
      CHECK_EQ(game.CallLog()[0].name, std::string("CAutomobile::Render"));
      CHECK_EQ(game.CallLog()[0].object, carAddress);
      g_originalRender = render;
      game.WriteU32(vtable + 13 * 4, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&RenderHook)));
      g_hooks.clear();
      game.ClearCallLog();
      game.CallVirtual(carAddress, 13);
      REQUIRE_EQ(g_hooks.size(), size_t{1});
      CHECK_EQ(g_hooks[0].object, carAddress);
      CHECK(game.CallNames() == std::vector<std::string>{"CAutomobile::Render"});
    });
  }
}

// A game function that jumps into a host fake is reached with the game's
// calling convention: arguments, ecx and the stack cleanup all line up.
DLLHOST_TEST(GameFunctionsReachHostFakesWithTheirConvention) {
  GameImage game(Build::En10);
  uint32_t cdeclFn = 0x401000, stdcallFn = 0x401010, thiscallFn = 0x401020;
  game.PlaceJump(cdeclFn, reinterpret_cast<const void*>(&AddCdecl));
  game.PlaceJump(stdcallFn, reinterpret_cast<const void*>(&AddStdcall));
  game.PlaceJump(thiscallFn, reinterpret_cast<const void*>(&AddThiscall));
  int sum = 0;
  for (int i = 0; i < 100; ++i) {  // a stack left unbalanced would not survive this
    sum += reinterpret_cast<int(CDECL_ABI*)(int, int)>(cdeclFn)(3, 4);
    sum += reinterpret_cast<int(WINAPI*)(int, int)>(stdcallFn)(5, 6);
    sum += reinterpret_cast<int(THISCALL_ABI*)(void*, int)>(thiscallFn)(reinterpret_cast<void*>(1000), 7);
  }
  CHECK_EQ(sum, 100 * (34 + 506 + 1007));
}

// The image answers VirtualQuery as an executable mapped by Windows would,
// region by region.
DLLHOST_TEST(ImageRegionsAnswerAsWindowsWould) {
  GameImage game(Build::Steam);
  auto query = Api<VirtualQueryFn>("KERNEL32.dll", "VirtualQuery");
  struct Case {
    uint32_t address;
    DWORD protect;
    uint32_t regionEnd;
  };
  const Case cases[] = {
      {0x400010, kPageReadOnly, 0x401000},
      {0x4A5C70, kPageExecuteRead, kFovDataPage},
      {kFovDataPage + 0x658, kPageReadWrite, kFovDataPage + 0x1000},  // CDraw::ms_fFOV among the code
      {kFovDataPage + 0x1010, kPageExecuteRead, kCodeEnd},
      {0x699D90, kPageReadWrite, kFakeCodeBase},
      {kFakeCodeBase + 0x10, kPageExecuteRead, kImageEnd},
  };
  for (const Case& c : cases) {
    MemoryBasicInformation m{};
    REQUIRE_EQ(query(reinterpret_cast<const void*>(c.address), &m, sizeof(m)), SIZE_T{sizeof(m)});
    CHECK_EQ(reinterpret_cast<uintptr_t>(m.baseAddress), uintptr_t{c.address & ~0xFFFu});
    CHECK_EQ(m.protect, c.protect);
    CHECK_EQ(m.state, kMemCommit);
    CHECK_EQ(m.type, kMemImage);
    CHECK_EQ(reinterpret_cast<uintptr_t>(m.allocationBase), uintptr_t{kImageBase});
    CHECK_EQ(reinterpret_cast<uintptr_t>(m.baseAddress) + m.regionSize, uintptr_t{c.regionEnd});
  }
  MemoryBasicInformation m{};
  REQUIRE(query(reinterpret_cast<const void*>(0x10000000), &m, sizeof(m)) == sizeof(m));
  CHECK_EQ(m.state, kMemFree);
  CHECK_EQ(query(reinterpret_cast<const void*>(0x90000000u), &m, sizeof(m)), SIZE_T{0});
}

// Game code is not writable until VirtualProtect makes it so: a write faults
// before and lands after; a refused change leaves the protection alone; a
// range running past the image fails whole.
DLLHOST_TEST(CodePagesWriteOnlyAfterVirtualProtect) {
  GameImage game(Build::En10);
  auto protect = Api<VirtualProtectFn>("KERNEL32.dll", "VirtualProtect");
  auto lastError = Api<DWORD(WINAPI*)()>("KERNEL32.dll", "GetLastError");
  auto* site = reinterpret_cast<volatile uint8_t*>(0x4A5DA1);
  UnhandledException u;
  CHECK(CatchUnhandled([&] { *site = 0x11; }, u));
  CHECK_EQ(u.parameters[0], 1u);
  DWORD old = 0;
  REQUIRE(protect(const_cast<uint8_t*>(site), 4, kPageExecuteReadWrite, &old));
  CHECK_EQ(old, kPageExecuteRead);
  CHECK(!CatchUnhandled([&] { *site = 0x11; }, u));
  CHECK_EQ(*site, 0x11);
  REQUIRE(protect(const_cast<uint8_t*>(site), 4, old, &old));
  CHECK_EQ(old, kPageExecuteReadWrite);

  FailProtectionAt(0x4A6000);
  CHECK(!protect(reinterpret_cast<void*>(0x4A5FF0), 0x20, kPageExecuteReadWrite, &old));
  CHECK_EQ(lastError(), kErrorAccessDenied);
  MemoryBasicInformation m{};
  QueryRegion(0x4A5FF0, m);
  CHECK_EQ(m.protect, kPageExecuteRead);
  CHECK(!protect(reinterpret_cast<void*>(kImageEnd - 0x10), 0x20, kPageReadWrite, &old));
  CHECK_EQ(lastError(), kErrorInvalidAddress);
  CHECK(!protect(reinterpret_cast<void*>(0x401000), 4, kPageReadWrite, nullptr));
}
