#include "city/city_dispatch.h"

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "city/city_actors.h"
#include "city/car_supervision.h"
#include "city/stock_reverse.h"
#include "city/car_trace.h"
#include "city/city_drivers.h"
#include "city/cab_yield.h"
#include "city/parked_pass.h"
#include "city/state.h"
#include "club/local_player.h"
#include "core/log.h"
#include "core/stage.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/code.h"
#include "game/functions.h"
#include "game/patch.h"
#include "game/pool.h"
#include "platform/clock.h"
#include "platform/loaded_module.h"
#include "platform/memory.h"
#include "profiles/verified_build.h"

namespace city {

namespace {

// The first bytes of the game's CAutomobile::ProcessControl: the city calls
// it directly, so anything else there (another module's patch, another
// build) keeps the dispatch out.
constexpr std::array<uint8_t, 12> kStockProcessControl = {0xD9, 0x05, 0xE4, 0xA5, 0x69, 0x00,
                                                          0x53, 0x56, 0x57, 0x55, 0x89, 0xCD};
constexpr int8_t kTempActionReverse = 2;
// A guarded reverse keeps the stock AI backing up this long past each step.
constexpr uint32_t kGuardedReverseHoldMs = 300;
constexpr uint32_t kDoubleControlLines = 5;
constexpr const char* kNativeControlStage = "city native car control";

bool StockProcessControlIsThere() {
  const uintptr_t at = game::Resolve(game::Sym::AutomobileProcessControl);
  const void* code = reinterpret_cast<const void*>(at);
  return at && game::IsReadableMemory(code, kStockProcessControl.size()) &&
         std::memcmp(code, kStockProcessControl.data(), kStockProcessControl.size()) == 0;
}

// The slot's current value, when VC:MP's module holds executable code there.
std::optional<game::GameAddr> VcmpHandlerInSlot(uintptr_t slotAt) {
  const uintptr_t vcmp = platform::FindLoadedModule(L"vcmp-game.dll");
  if (!vcmp || !game::IsReadableMemory(reinterpret_cast<const void*>(slotAt), 4)) return std::nullopt;
  const game::GameAddr handler = game::ReadGame<uint32_t>(slotAt);
  platform::MemoryRegionInfo info;
  if (!platform::QueryMemory(handler, info) || info.allocationBase != vcmp || !platform::IsExecutableProtection(info.protect))
    return std::nullopt;
  return handler;
}

// The first slot holding the car, whatever its state.
int32_t FirstSlotOf(const CVehicle* car) {
  const CityState& city = City();
  for (int32_t i = 0; i < kCitySlotCount; ++i)
    if (city.CitySlots[static_cast<size_t>(i)].car == car) return i;
  return -1;
}

// The car's control step while it is not (or no longer) a live city car:
// whatever pass or yield its slot still had ends, and VC:MP drives it.
void PassOn(CVehicle* car) {
  CityState& city = City();
  const int32_t i = FirstSlotOf(car);
  if (i >= 0) {
    CitySlot& slot = city.CitySlots[static_cast<size_t>(i)];
    DropStaleYieldOffset(slot, car);
    slot.yieldOffset = 0.0f;
    slot.targetOffset = 0.0f;
    EndPassEpisode(i, slot, car, "released");
    EndCabYield(i, slot, car, "released");
  }
  if (city.PreviousControlHandler != 0) {
    ++city.counters.networkControlCalls;
    game::CallGameThis<void(CVehicle*)>(city.PreviousControlHandler, car);
  }
  CheckDriverSeat(car);
}

// Counts the car's control steps within the tick's frame; a car the game
// steps three times in one frame is worth a line.
void CountControlStep(CitySlot& slot, const CVehicle* car) {
  CityState& city = City();
  const uint32_t pulse = city.tick.processPulses;
  if (slot.controlPulse != pulse) {
    slot.controlPulse = pulse;
    slot.controlCallsInPulse = 0;
  }
  if (++slot.controlCallsInPulse != 3) return;
  if (++city.counters.doubleControl <= kDoubleControlLines)
    core::LogLine("City car ProcessControl ran 3+ times in one game tick model=%d",
                  static_cast<int>(car->entity.modelIndex));
}

void ControlLiveCar(int32_t i, CVehicle* car) {
  CityState& city = City();
  CitySlot& slot = city.CitySlots[static_cast<size_t>(i)];
  city.counters.nativeControlEnteredMs = platform::TickCount64();
  CountControlStep(slot, car);
  DropStaleYieldOffset(slot, car);
  const uint32_t gameMs = game::GameTimeMs();
  // The stock AI reverses a car whose anti-reverse timer has run out; the
  // city decides about reversing itself.
  car->antiReverseTimer = gameMs;
  // A seed word with its low three bits clear makes the stock AI pick the
  // same behaviour as a parked car's; one bit set keeps the car a driver.
  if ((car->entity.randomSeed & 0x7) == 0) car->entity.randomSeed |= 0x1;
  if (slot.guard.reverseState == 1 && EntityStatus(&car->entity) == kEntityStatusPhysics) {
    car->tempAction = kTempActionReverse;
    car->tempActionEnd = gameMs + kGuardedReverseHoldMs;
  } else {
    CancelStockReverse(i, slot, car, "before control");
  }
  const int32_t linkBefore = car->currentLink;
  const int32_t nodeBefore = car->currentNode;
  const int32_t model = car->entity.modelIndex;
  const bool firstCall = city.counters.nativeControlCalls == 0;
  if (firstCall) core::LogLine("City original ProcessControl first entry model=%d", static_cast<int>(model));
  {
    // What the crash log and the watchdog name while the game's code runs
    // for a city car; the previous stage comes back with the scope.
    core::StageScope stage(kNativeControlStage, model);
    game::AutomobileProcessControl(car);
    city.counters.nativeControlReturnedMs = platform::TickCount64();
    ++city.counters.nativeControlCalls;
    YieldToCab(i, slot, car, linkBefore, nodeBefore);
    SuperviseCityCar(i, slot, car);
    CheckDriverSeat(car);
    if (firstCall) core::LogLine("City original ProcessControl first return");
  }
}

}  // namespace

void InstallCityControlDispatch() {
  CityState& city = City();
  if (city.CityDispatchInstalled || !profiles::Verified().IsRetailExecutable) return;
  if (!StockProcessControlIsThere()) return;
  const uintptr_t vtable = game::Resolve(game::Sym::AutomobileVtable);
  if (!vtable) return;
  const uintptr_t slotAt = game::VtableSlotAddress(vtable, game::kAutomobileProcessControlSlot);
  if (!VcmpHandlerInSlot(slotAt)) return;
  game::PatchPlan plan;
  game::GameAddr previous = 0;
  plan.AddEntry(slotAt, game::CodeAddress(&CityProcessControlHook), &previous);
  if (!plan.Apply()) return;
  city.PreviousControlHandler = previous;
  city.CityDispatchInstalled = true;
  core::LogLine("City local car control dispatch installed; other vehicles retain VCMP handler");
}

int32_t MatchLiveCityCar(const CVehicle* car) {
  if (!car) return -1;
  const std::optional<game::PoolView> vehicles = game::ReadVehiclePool();
  const std::optional<game::PoolView> peds = game::ReadPedPool();
  if (!vehicles || !peds || car->passengerCount != 0) return -1;
  if (const CPed* player = club::GetLocalPlayerPed()) {
    if (player->vehicle.get() == car || car->driver.get() == player) return -1;
  }
  const CityState& city = City();
  for (int32_t i = 0; i < kCitySlotCount; ++i) {
    const CitySlot& slot = city.CitySlots[static_cast<size_t>(i)];
    if (slot.parked || slot.car != car || reinterpret_cast<const CVehicle*>(vehicles->Resolve(slot.handle)) != car)
      continue;
    if (slot.released) return -1;
    const size_t entry = static_cast<size_t>(kCityWalkerCount + i);
    if (city.CityActors.size() <= entry) return -1;
    const club::ActorRecord& driver = city.CityActors[entry];
    if (!IsValidCityActor(driver, *peds)) return -1;
    const CPed* ped = driver.ped;
    if (car->driver.get() != ped || !ped->inVehicle || ped->vehicle.get() != car) return -1;
    return i;
  }
  return -1;
}

bool IsLiveCityCar(const CVehicle* car) { return MatchLiveCityCar(car) >= 0; }

void QL_THISCALL CityProcessControlHook(CVehicle* car) {
  CityState& city = City();
  ++city.counters.controlWrapperCalls;
  // The slot that matched is the one the step works on: a parked slot that
  // still names the same car must not take this car's pulse or supervision.
  const int32_t i = MatchLiveCityCar(car);
  if (i < 0) {
    PassOn(car);
    return;
  }
  ControlLiveCar(i, car);
}

}  // namespace city
