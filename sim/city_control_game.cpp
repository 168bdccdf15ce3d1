/*
 * Drives the city's automobiles along a road net through the game's own control dispatch. The
 * constructor writes the stock ProcessControl prologue at kStockProcessControl, points
 * kProcessControlSlot at it, and registers a body there that records the car, moves it with Drive
 * and calls onStockControl. InstallVcmpHandler puts a second routine into a module's page and
 * repoints the slot at it. That routine records the car and then calls the stock one, so each step
 * passes through both. Frame calls whatever the slot holds for each automobile in the pool, keeps
 * the seated player with their car, and refreshes every ped's near-ped list about once a second.
 */
#include "sim/city_control_game.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "game/addresses.h"
#include "game/call.h"
#include "game/pool.h"
#include "platform/host/host_platform.h"
#include "platform/host/system_host.h"
#include "platform/loaded_module.h"
#include "sim/road_net.h"

namespace sim {

namespace {

// The game's first bytes of CAutomobile::ProcessControl.
constexpr uint8_t kStockPrologue[12] = {0xD9, 0x05, 0xE4, 0xA5, 0x69, 0x00, 0x53, 0x56, 0x57, 0x55, 0x89, 0xCD};
// A module of our own when none is given: the header page, then the
// handler's page.
constexpr uint32_t kOwnModuleSize = CityControlGame::kHandlerOffset + 0x1000;
constexpr float kLaneOffset = 3.0f;  // metres right of the street's middle
constexpr float kNearPedReach = 30.0f;
constexpr uint32_t kNearPedList = 0x56C;
constexpr uint32_t kNearPedCount = 0x594;
constexpr int kNearPedSlots = 10;

uintptr_t AutomobileVtable() { return game::En10(game::Sym::AutomobileVtable); }

}  // namespace

CityControlGame::CityControlGame(SyntheticGame& game, CityGame& city, const roadnet::RoadNet* net)
    : game_(game), city_(city), net_(net) {
  // Code that inspects the routine's first bytes finds the game's own prologue there.
  game_.Write(kStockProcessControl, kStockPrologue, sizeof kStockPrologue);
  game_.WriteU32(kProcessControlSlot, static_cast<uint32_t>(kStockProcessControl));
  game_.RegisterFunction<void(CVehicle*)>(
      kStockProcessControl,
      [this](CVehicle* car) {
        stockCalls.push_back(car);
        Drive(car);
        if (onStockControl) onStockControl(car);
      },
      "CAutomobile::ProcessControl");
}

CityControlGame::~CityControlGame() {
  if (ownModule_) platform::host::ForgetLoadedModule(L"vcmp-game.dll");
}

uintptr_t CityControlGame::InstallVcmpHandler(uintptr_t moduleBase) {
  // With no module given, a block from game::AllocateLow stands in: it is marked read-only and
  // registered as vcmp-game.dll, so FindLoadedModule finds it, and the destructor forgets it
  // again.
  if (moduleBase == 0) {
    moduleBase = reinterpret_cast<uintptr_t>(game::AllocateLow(kOwnModuleSize, 0x10000));
    platform::host::SetRegion(moduleBase, kOwnModuleSize, platform::kMemCommit, platform::kPageReadOnly, moduleBase);
    platform::host::RegisterLoadedModule(L"vcmp-game.dll", moduleBase);
    ownModule_ = true;
  }
  module_ = moduleBase;
  handler_ = moduleBase + kHandlerOffset;
  // The handler's page is code of the module: executable, and part of the
  // module's one allocation.
  platform::host::SetRegion(handler_, platform::kPageSize, platform::kMemCommit, platform::kPageExecuteRead,
                            moduleBase);
  const uint8_t body[] = {0x55, 0x89, 0xE5, 0x56, 0x89, 0xCE};  // push ebp; mov ebp,esp; push esi; mov esi,ecx
  std::memcpy(reinterpret_cast<void*>(handler_), body, sizeof body);
  game_.RegisterFunction<void(CVehicle*)>(
      handler_,
      [this](CVehicle* car) {
        handlerCalls.push_back(car);
        // Chains on to the stock routine, so the car is still driven after the call is recorded.
        game::CallGameThis<void(CVehicle*)>(static_cast<game::GameAddr>(kStockProcessControl), car);
      },
      "VC:MP vehicle control");
  // From here on ControlStep reaches this handler first.
  game_.WriteU32(kProcessControlSlot, static_cast<uint32_t>(handler_));
  return handler_;
}

uint32_t CityControlGame::SlotValue() const { return game_.ReadU32(kProcessControlSlot); }

CVehicle* CityControlGame::AddDrivingCar(int16_t model, int32_t fromNode, int32_t toNode, uint8_t cruiseSpeed) {
  // Only two nodes joined by a link can take a car, and only when a net was given.
  if (!net_ || net_->LinkBetween(fromNode, toNode) < 0) return nullptr;
  const game::RwV3d a = net_->Position(fromNode), b = net_->Position(toNode);
  const float dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
  const float fx = dx / length, fy = dy / length;
  // Starts at fromNode, kLaneOffset to the right of travel: (fy, -fx) is the heading turned
  // clockwise. For example, heading +x (fx 1, fy 0) from (0,0) places the car at (0,-3).
  CVehicle* car = city_.AddCar(model, {a.x + fy * kLaneOffset, a.y - fx * kLaneOffset, a.z});
  if (!car) return nullptr;
  // Frame skips cars whose vtable is set to anything other than this one.
  car->entity.vtable = static_cast<uint32_t>(AutomobileVtable());
  car->currentNode = fromNode;
  car->previousNode = fromNode;
  car->nextNode = toNode;
  car->currentLink = net_->LinkBetween(fromNode, toNode);
  car->nextLink = car->currentLink;
  // +1 when travelling towards the higher-numbered node, otherwise -1.
  car->currentDirection = fromNode < toNode ? 1 : -1;
  car->nextDirection = car->currentDirection;
  car->cruiseSpeed = cruiseSpeed;
  car->entity.randomSeed = static_cast<uint16_t>(0x1234 + model);
  return car;
}

void CityControlGame::AddVcmpStreet(CPed* player) {
  if (!net_ || !player) return;
  // Uses the loaded VC:MP module when there is one, otherwise a module of its own.
  InstallVcmpHandler(platform::FindLoadedModule(L"vcmp-game.dll"));
  const auto j = [this](int32_t column, int32_t row) { return net_->Junction(column, row); };
  AddDrivingCar(132, j(0, 0), j(1, 0), 10);
  AddDrivingCar(137, j(3, 1), j(3, 2), 12);
  AddDrivingCar(145, j(1, 2), j(1, 1), 9);
  playerCar_ = AddDrivingCar(141, j(2, 0), j(2, 1), 8);
  // When no player car could be placed, the player is neither stored nor seated.
  if (!playerCar_) return;
  player_ = player;
  city_.SeatDriver(playerCar_, player);
  player->entity.placement.pos = playerCar_->entity.placement.pos;
}

int32_t CityControlGame::PickNext(int32_t from, int32_t at) {
  std::vector<int32_t> choices;
  for (int32_t n = 0; n < net_->NodeCount(); ++n)
    if (n != at && n != from && net_->LinkBetween(at, n) >= 0) choices.push_back(n);
  if (choices.empty()) return from;  // the road ends: turn round
  // Picks rotate through the choices by one counter shared by all cars, so routes depend on the
  // order of the calls: with three choices, picks 0, 1, 2, 3 give indices 0, 1, 2, 0.
  return choices[picks_++ % choices.size()];
}

void CityControlGame::Drive(CVehicle* car) {
  if (!net_) return;
  int32_t from = car->currentNode, to = car->nextNode;
  const int32_t nodes = net_->NodeCount();
  // Bad nodes or an unlinked pair leave the car untouched.
  if (from < 0 || to < 0 || from >= nodes || to >= nodes || net_->LinkBetween(from, to) < 0) return;
  game::RwV3d a = net_->Position(from), b = net_->Position(to);
  float length = std::hypot(b.x - a.x, b.y - a.y);
  float fx = (b.x - a.x) / length, fy = (b.y - a.y) / length;
  game::RwV3d& pos = car->entity.placement.pos;
  // Progress is the position projected onto the link direction, so the sideways lane offset does
  // not count. It is clamped at zero before speed × frameSeconds_ is added.
  float along = (pos.x - a.x) * fx + (pos.y - a.y) * fy;
  const float speed = static_cast<float>(car->cruiseSpeed);
  along = std::max(along, 0.0f) + speed * frameSeconds_;
  // Carries the overshoot onto the next links, more than one in a single frame if needed. For
  // example, a 100 m link with along 95, speed 10 and a 1 s frame gives 105, so the car goes 5 m
  // into the next link.
  while (along >= length) {
    along -= length;
    const int32_t next = PickNext(from, to);
    // The old target becomes the new start, and the picked node becomes the new target.
    from = std::exchange(to, next);
    a = net_->Position(from);
    b = net_->Position(to);
    length = std::hypot(b.x - a.x, b.y - a.y);
    fx = (b.x - a.x) / length;
    fy = (b.y - a.y) / length;
  }
  car->previousNode = car->currentNode;
  car->currentNode = from;
  car->nextNode = to;
  car->currentLink = net_->LinkBetween(from, to);
  car->nextLink = car->currentLink;
  car->currentDirection = from < to ? 1 : -1;
  car->nextDirection = car->currentDirection;
  pos = {a.x + fx * along + fy * kLaneOffset, a.y + fy * along - fx * kLaneOffset, a.z};
  // Up lies along the direction of travel and right across it; at points along +z.
  car->entity.placement.right = {fy, -fx, 0.0f};
  car->entity.placement.up = {fx, fy, 0.0f};
  car->entity.placement.at = {0.0f, 0.0f, 1.0f};
  car->moveSpeed = {fx * speed / 50.0f, fy * speed / 50.0f, 0.0f};
}

void CityControlGame::ControlStep(CVehicle* car) {
  // Calls whatever the slot holds now: the stock routine or the handler.
  game::CallGameThis<void(CVehicle*)>(static_cast<game::GameAddr>(SlotValue()), car);
}

void CityControlGame::Frame(float seconds) {
  frameSeconds_ = seconds;
  game::Pool& pool = city_.pool();
  const uintptr_t automobile = AutomobileVtable();
  for (int32_t i = 0; i < pool.size; ++i) {
    if (pool.flags.get()[i] & game::kPoolSlotFree) continue;
    auto* car = reinterpret_cast<CVehicle*>(pool.entries.get() + static_cast<size_t>(i) * game::kVehiclePoolEntrySize);
    if (car->vehicleType != kVehicleAutomobile) continue;
    // A zero vtable still counts, so plain city cars are driven too.
    if (car->entity.vtable != 0 && car->entity.vtable != automobile) continue;
    ControlStep(car);
  }
  // The player follows the car only while seated in that very car.
  if (player_ && playerCar_ && player_->inVehicle && player_->vehicle.get() == playerCar_) {
    player_->entity.placement.pos = playerCar_->entity.placement.pos;
    player_->moveSpeed = playerCar_->moveSpeed;
  }
  sinceLists_ += seconds;
  // The accumulator is reset rather than reduced, so the leftover is dropped: with 0.4 s frames
  // the lists refresh at 1.2 s, 2.4 s and so on.
  if (sinceLists_ >= 1.0f) {
    sinceLists_ = 0.0f;
    FillNearPedLists();
  }
}

void CityControlGame::FillNearPedLists() {
  const std::optional<game::PoolView> peds = game::ReadPedPool();
  // Without a ped pool no list is touched.
  if (!peds) return;
  std::vector<CPed*> live;
  const auto* flags = reinterpret_cast<const uint8_t*>(peds->flags);
  for (int32_t i = 0; i < peds->size; ++i)
    if (!(flags[i] & game::kPoolSlotFree))
      live.push_back(reinterpret_cast<CPed*>(peds->entries + static_cast<uintptr_t>(i) * peds->entrySize));
  for (CPed* ped : live) {
    const game::RwV3d& at = ped->entity.placement.pos;
    std::vector<std::pair<float, CPed*>> near;
    for (CPed* other : live) {
      if (other == ped) continue;
      const game::RwV3d& p = other->entity.placement.pos;
      // Distance in three dimensions, using the three-argument hypot.
      const float d = std::hypot(p.x - at.x, p.y - at.y, p.z - at.z);
      if (d <= kNearPedReach) near.push_back({d, other});
    }
    // Nearest first; only the first kNearPedSlots are kept.
    std::sort(near.begin(), near.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    auto* bytes = reinterpret_cast<uint8_t*>(ped);
    uint32_t list[kNearPedSlots] = {};
    const size_t n = std::min<size_t>(near.size(), kNearPedSlots);
    for (size_t k = 0; k < n; ++k) list[k] = game::AddrOf(near[k].second);
    const auto count = static_cast<uint16_t>(n);
    // The whole list is written, with zeros past the count, so no pointer from an earlier fill
    // survives.
    std::memcpy(bytes + kNearPedList, list, sizeof list);
    std::memcpy(bytes + kNearPedCount, &count, sizeof count);
  }
}

}  // namespace sim
