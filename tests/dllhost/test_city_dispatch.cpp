// The city's control dispatch in the shipped DLL: with VC:MP's stand-in
// handler in the automobile vtable's ProcessControl slot (code of a
// vcmp-game.dll on an executable page), the city tick takes the slot over,
// and a car's control step through the slot still reaches the handler with
// the car in ecx.
#include <sys/mman.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "address_space.h"
#include "game_image.h"
#include "harness.h"
#include "loader.h"
#include "modules.h"
#include "rw_layout.h"
#include "win32.h"

using namespace dllhost;

namespace {

constexpr uint32_t kStockProcessControl = 0x593030;
constexpr uint32_t kAutomobileVtable = 0x69AD90;
constexpr uint32_t kProcessControlSlot = 0x69ADB0;
constexpr uint32_t kVcmpBase = 0x28000000;
constexpr uint32_t kVcmpSize = 0x4000;
constexpr uint32_t kHandlerAt = kVcmpBase + 0x1000;

std::vector<uint32_t> g_handlerCars;

// VC:MP's handler: a member call on the car.
void __attribute__((thiscall)) VcmpHandler(uint32_t car) { g_handlerCars.push_back(car); }

// A vcmp-game.dll of two pages: its header, then its code, which jumps into
// the host's handler.
void MapVcmpModule() {
  void* m = mmap(reinterpret_cast<void*>(uintptr_t{kVcmpBase}), kVcmpSize, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (m != reinterpret_cast<void*>(uintptr_t{kVcmpBase})) FailNow(__FILE__, __LINE__, "cannot map vcmp-game.dll");
  uint8_t jump[5] = {0xE9};
  const uint32_t displacement = Addr(reinterpret_cast<const void*>(&VcmpHandler)) - (kHandlerAt + 5);
  std::memcpy(jump + 1, &displacement, 4);
  std::memcpy(reinterpret_cast<void*>(uintptr_t{kHandlerAt}), jump, sizeof jump);
  using namespace win;
  DeclareRegion(kVcmpBase, kPage, kMemCommit, kPageReadOnly, kVcmpBase, kPageExecuteWriteCopy, kMemImage);
  DeclareRegion(kHandlerAt, kVcmpSize - kPage, kMemCommit, kPageExecuteRead, kVcmpBase, kPageExecuteWriteCopy,
                kMemImage);
  ModuleRecord vcmp;
  vcmp.name = "vcmp-game.dll";
  vcmp.windowsPath = WindowsPathOf(HostFolder() + "/vcmp-game.dll");
  vcmp.base = kVcmpBase;
  vcmp.size = kVcmpSize;
  RegisterModule(vcmp);
}

// The traffic on; the club's join fade, which VC:MP's module would bring,
// stays off (it draws through font calls the game image has no fakes of).
constexpr const char* kIni = "[Club]\r\nLocalCrowd=1\r\nJoinFade=0\r\n[City]\r\nExperimentalLocalTraffic=1\r\n";

void LoadPlugin() {
  std::string error;
  int result = 0;
  if (!LoadAndAttach(AsiPath(), {}, error, result)) FailNow(__FILE__, __LINE__, error);
  REQUIRE_STARTUP_LOG();
}

// The game whose stock ProcessControl begins with the known bytes (the
// last one given), VC:MP's module mapped with its handler in the slot, and
// the plug-in loaded.
void StartUnderVcmp(GameImage& game, uint8_t lastPrologueByte) {
  std::ofstream(HostFolder() + "/Quorlatine.ini", std::ios::binary) << kIni;
  const uint8_t prologue[12] = {0xD9, 0x05, 0xE4, 0xA5, 0x69, 0x00, 0x53, 0x56, 0x57, 0x55, 0x89, lastPrologueByte};
  game.Write(kStockProcessControl, prologue, sizeof prologue);
  MapVcmpModule();
  game.WriteU32(kProcessControlSlot, kHandlerAt);
  LoadPlugin();
}

}  // namespace

DLLHOST_TEST(CityDispatchInstallsOverVcmpsHandlerAndPassesCarsOn) {
  GameImage game(Build::En10);
  StartUnderVcmp(game, 0xCD);

  ClearProtectLog();
  for (int frame = 0; frame < 3; ++frame) game.RunFrame();
  const uint32_t hook = game.ReadU32(kProcessControlSlot);
  ModuleRecord owner;
  REQUIRE(FindModuleByAddress(hook, owner));
  CHECK_EQ(owner.name, std::string("Quorlatine.asi"));
  const std::string log = ReadText(HostFolder() + "/Quorlatine.log");
  CHECK(log.find(" City local car control dispatch installed; other vehicles retain VCMP handler\r\n") !=
        std::string::npos);
  // Installed once: the slot's page made writable, then put back.
  int slotChanges = 0;
  for (const ProtectRecord& r : ProtectLog())
    if (r.address <= kProcessControlSlot && kProcessControlSlot < r.address + r.size) ++slotChanges;
  CHECK_EQ(slotChanges, 2);

  // A car nobody in the city drives: its step reaches VC:MP's handler with
  // the car as `this`.
  alignas(16) static uint8_t car[0x600] = {};
  const uint32_t vtable = kAutomobileVtable;
  std::memcpy(car, &vtable, 4);
  g_handlerCars.clear();
  CHECK_EQ(game.CallVirtual(Addr(car), 8), hook);
  game.CallVirtual(Addr(car), 8);
  REQUIRE_EQ(g_handlerCars.size(), size_t{2});
  CHECK_EQ(g_handlerCars[0], Addr(car));
  CHECK_EQ(g_handlerCars[1], Addr(car));
}

// Without the stock ProcessControl's first bytes the slot stays VC:MP's.
DLLHOST_TEST(CityDispatchStaysOutOfAChangedProcessControl) {
  GameImage game(Build::En10);
  StartUnderVcmp(game, 0xCC);
  for (int frame = 0; frame < 3; ++frame) game.RunFrame();
  CHECK_EQ(game.ReadU32(kProcessControlSlot), kHandlerAt);
  CHECK(ReadText(HostFolder() + "/Quorlatine.log").find("City local car control dispatch") == std::string::npos);
  alignas(16) static uint8_t car[0x600] = {};
  const uint32_t vtable = kAutomobileVtable;
  std::memcpy(car, &vtable, 4);
  g_handlerCars.clear();
  game.CallVirtual(Addr(car), 8);
  CHECK_EQ(g_handlerCars.size(), size_t{1});
}
