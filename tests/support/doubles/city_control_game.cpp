#include "tests/support/doubles/city_control_game.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "game/addresses.h"
#include "game/call.h"
#include "game/pool.h"
#include "platform/host/host_platform.h"
#include "platform/host/system_host.h"
#include "platform/loaded_module.h"
#include "tests/support/doubles/road_net.h"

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
// The autopilot's temporary actions the fake obeys while their time runs.
constexpr int8_t kTempActionWait = 1;
constexpr int8_t kTempActionReverse = 2;
// Backing up: the speed the autopilot reverses at and how fast it gets there.
constexpr float kReverseSpeed = 3.0f;  // m/s
constexpr float kReverseAccel = 6.0f;  // m/s per second
// A car off its rails brakes for a vehicle in its lane ahead: it stands
// with its centre this far behind the other's, and looks this far ahead.
constexpr float kStandBehind = 8.0f;
constexpr float kLookAhead = 30.0f;
constexpr float kLaneHalfWidth = 2.0f;
constexpr float kBrakeGain = 1.5f;  // m/s per metre of room left
constexpr float kSameLevel = 4.0f;
// The longest a curve is timed at (a car standing on it).
constexpr float kIdleCurveMs = 60000.0f;
// The cosine between the way in and the way out of a junction above which
// the car goes straight on.
constexpr float kStraightOn = 0.9f;

game::RwV3d ForwardXY(const CVehicle* car) {
  const game::RwV3d& f = car->entity.placement.up;
  const float length = std::hypot(f.x, f.y);
  if (!(length > 0.001f) || !std::isfinite(length)) return {0.0f, 1.0f, 0.0f};
  return {f.x / length, f.y / length, 0.0f};
}

uintptr_t AutomobileVtable() { return game::En10(game::Sym::AutomobileVtable); }

}  // namespace

CityControlGame::CityControlGame(SyntheticGame& game, CityGame& city, const roadnet::RoadNet* net)
    : game_(game), city_(city), net_(net) {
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
        game::CallGameThis<void(CVehicle*)>(static_cast<game::GameAddr>(kStockProcessControl), car);
      },
      "VC:MP vehicle control");
  game_.WriteU32(kProcessControlSlot, static_cast<uint32_t>(handler_));
  return handler_;
}

uint32_t CityControlGame::SlotValue() const { return game_.ReadU32(kProcessControlSlot); }

CVehicle* CityControlGame::AddDrivingCar(int16_t model, int32_t fromNode, int32_t toNode, uint8_t cruiseSpeed) {
  if (!net_ || net_->LinkBetween(fromNode, toNode) < 0) return nullptr;
  const game::RwV3d a = net_->Position(fromNode), b = net_->Position(toNode);
  const float dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
  const float fx = dx / length, fy = dy / length;
  CVehicle* car = city_.AddCar(model, {a.x + fy * kLaneOffset, a.y - fx * kLaneOffset, a.z});
  if (!car) return nullptr;
  car->entity.vtable = static_cast<uint32_t>(AutomobileVtable());
  car->currentNode = fromNode;
  car->previousNode = fromNode;
  car->nextNode = toNode;
  car->currentLink = net_->LinkBetween(fromNode, toNode);
  car->nextLink = car->currentLink;
  car->currentDirection = fromNode < toNode ? 1 : -1;
  car->nextDirection = car->currentDirection;
  car->cruiseSpeed = cruiseSpeed;
  car->entity.randomSeed = static_cast<uint16_t>(0x1234 + model);
  return car;
}

void CityControlGame::AddVcmpStreet(CPed* player) {
  if (!net_ || !player) return;
  InstallVcmpHandler(platform::FindLoadedModule(L"vcmp-game.dll"));
  const auto j = [this](int32_t column, int32_t row) { return net_->Junction(column, row); };
  // VC:MP's players drive rounds of their own, clockwise, so none of them
  // comes up the parked car's lane.
  const std::vector<int32_t> outer = {j(0, 0), j(0, 1), j(0, 2), j(1, 2), j(2, 2),
                                      j(3, 2), j(3, 1), j(3, 0), j(2, 0), j(1, 0)};
  if (CVehicle* car = AddDrivingCar(132, j(0, 0), j(0, 1), 10)) loops_.push_back({car, outer});
  if (CVehicle* car = AddDrivingCar(137, j(3, 2), j(3, 1), 12)) loops_.push_back({car, outer});
  if (CVehicle* car = AddDrivingCar(145, j(1, 2), j(1, 1), 9))
    loops_.push_back({car, {j(1, 2), j(1, 1), j(0, 1), j(0, 2)}});
  playerCar_ = AddDrivingCar(141, j(2, 0), j(2, 1), 8);
  if (!playerCar_) return;
  // He drives round the block east of his start, past the street's parked
  // car, so the city's traffic stays around it.
  loops_.push_back({playerCar_, {j(2, 0), j(2, 1), j(3, 1), j(3, 0)}});
  player_ = player;
  city_.SeatDriver(playerCar_, player);
  player->entity.placement.pos = playerCar_->entity.placement.pos;
}

int32_t CityControlGame::PickNext(const CVehicle* car, int32_t from, int32_t at) {
  // A car with a round of its own takes the junction after this one.
  for (const auto& [looped, loop] : loops_) {
    if (looped != car) continue;
    const size_t n = loop.size();
    for (size_t k = 0; k < n; ++k)
      if (loop[k] == at && net_->LinkBetween(at, loop[(k + 1) % n]) >= 0) return loop[(k + 1) % n];
  }
  std::vector<int32_t> choices;
  for (int32_t n = 0; n < net_->NodeCount(); ++n)
    if (n != at && n != from && net_->LinkBetween(at, n) >= 0) choices.push_back(n);
  if (choices.empty()) return from;  // the road ends: turn round
  // A car keeps to its street across a junction; it turns where the street
  // ends.
  const game::RwV3d a = net_->Position(from), b = net_->Position(at);
  const float inX = b.x - a.x, inY = b.y - a.y, inLength = std::hypot(inX, inY);
  for (const int32_t n : choices) {
    const game::RwV3d c = net_->Position(n);
    const float outX = c.x - b.x, outY = c.y - b.y, outLength = std::hypot(outX, outY);
    if (inLength > 0.0f && outLength > 0.0f && (inX * outX + inY * outY) / (inLength * outLength) > kStraightOn)
      return n;
  }
  return choices[picks_++ % choices.size()];
}

void CityControlGame::Drive(CVehicle* car) {
  const game::RwV3d before = car->entity.placement.pos;
  // The physics starts each step without collision records of its own.
  car->collisionCount = 0;
  for (auto& t : car->touched) t.set(nullptr);
  if (!TemporaryAction(car)) FollowRoute(car);
  CarryOccupants(car, before);
}

bool CityControlGame::TemporaryAction(CVehicle* car) {
  if (car->tempAction == 0) return false;
  const uint32_t now = city_.TimerMs();
  if (static_cast<int32_t>(now - car->tempActionEnd) >= 0) {
    car->tempAction = 0;  // its time is up: back to the route
    return false;
  }
  game::RwV3d& pos = car->entity.placement.pos;
  if (car->tempAction == kTempActionWait) {
    car->moveSpeed = {0.0f, 0.0f, 0.0f};
    return true;
  }
  if (car->tempAction != kTempActionReverse) return false;
  // The car rolls on at the speed its last step left it (whoever trimmed
  // it since), then backs harder, straight along its own axis.
  pos.x += car->moveSpeed.x * 50.0f * frameSeconds_;
  pos.y += car->moveSpeed.y * 50.0f * frameSeconds_;
  const game::RwV3d f = ForwardXY(car);
  float along = (car->moveSpeed.x * f.x + car->moveSpeed.y * f.y) * 50.0f;
  along = std::max(along - kReverseAccel * frameSeconds_, -kReverseSpeed);
  car->moveSpeed = {f.x * along / 50.0f, f.y * along / 50.0f, 0.0f};
  return true;
}

float CityControlGame::RoomAhead(const CVehicle* car, const game::RwV3d& lanePoint, float fx, float fy) const {
  float nearest = std::numeric_limits<float>::infinity();
  game::Pool& pool = city_.pool();
  for (int32_t i = 0; i < pool.size; ++i) {
    if (pool.flags.get()[i] & game::kPoolSlotFree) continue;
    const auto* other =
        reinterpret_cast<const CVehicle*>(pool.entries.get() + static_cast<size_t>(i) * game::kVehiclePoolEntrySize);
    if (other == car) continue;
    const game::RwV3d& p = other->entity.placement.pos;
    if (std::fabs(p.z - lanePoint.z) > kSameLevel) continue;
    const float dx = p.x - lanePoint.x, dy = p.y - lanePoint.y;
    const float ahead = dx * fx + dy * fy, lateral = dx * fy - dy * fx;
    if (ahead > 0.0f && ahead < kLookAhead && std::fabs(lateral) < kLaneHalfWidth) nearest = std::min(nearest, ahead);
  }
  return nearest;
}

void CityControlGame::CarryOccupants(CVehicle* car, const game::RwV3d& before) {
  // The game moves the peds inside a car with it: a driver stays on its
  // seat however far the car went in the step.
  CPed* driver = car->driver.get();
  if (!driver || !driver->inVehicle || driver->vehicle.get() != car) return;
  const game::RwV3d& after = car->entity.placement.pos;
  game::RwV3d& p = driver->entity.placement.pos;
  p = {p.x + after.x - before.x, p.y + after.y - before.y, p.z + after.z - before.z};
}

void CityControlGame::FollowRoute(CVehicle* car) {
  if (!net_) return;
  int32_t from = car->currentNode, to = car->nextNode;
  const int32_t nodes = net_->NodeCount();
  if (from < 0 || to < 0 || from >= nodes || to >= nodes || net_->LinkBetween(from, to) < 0) return;
  game::RwV3d a = net_->Position(from), b = net_->Position(to);
  float length = std::hypot(b.x - a.x, b.y - a.y);
  float fx = (b.x - a.x) / length, fy = (b.y - a.y) / length;
  game::RwV3d& pos = car->entity.placement.pos;
  float along = (pos.x - a.x) * fx + (pos.y - a.y) * fy;
  // The car keeps its ride height over the road between the nodes.
  const auto roadZ = [&](float at) { return a.z + (b.z - a.z) * std::clamp(at / length, 0.0f, 1.0f); };
  const float rise = pos.z - roadZ(along);
  float speed = static_cast<float>(car->cruiseSpeed);
  // On its rails the car keeps to its lane (the city's supervision caps its
  // cruise); off them it brakes for whatever stands in its lane ahead.
  if (((car->entity.typeAndStatus >> 3) & 0x1F) == kEntityStatusPhysics) {
    const float lane = std::max(along, 0.0f);
    const game::RwV3d lanePoint{a.x + fx * lane + fy * kLaneOffset, a.y + fy * lane - fx * kLaneOffset, pos.z};
    const float room = RoomAhead(car, lanePoint, fx, fy);
    speed = std::min(speed, std::max(0.0f, (room - kStandBehind) * kBrakeGain));
  }
  along = std::max(along, 0.0f) + speed * frameSeconds_;
  bool entered = false;
  while (along >= length) {
    along -= length;
    entered = true;
    const int32_t next = PickNext(car, from, to);
    from = std::exchange(to, next);
    a = net_->Position(from);
    b = net_->Position(to);
    length = std::hypot(b.x - a.x, b.y - a.y);
    fx = (b.x - a.x) / length;
    fy = (b.y - a.y) / length;
  }
  // Each link is a curve the autopilot times: entered when the car came
  // onto it, to be spent at the speed it drives.
  if (entered) car->currentLane = car->nextLane;  // the lane it was steered to
  if (entered || car->curveTime < 1) {
    const float ms = speed > 0.0f ? length / speed * 1000.0f : kIdleCurveMs;
    car->curveTime = static_cast<int32_t>(std::min(ms, kIdleCurveMs));
    car->curveEntered = static_cast<int32_t>(city_.TimerMs()) -
                        static_cast<int32_t>(static_cast<float>(car->curveTime) * std::clamp(along / length, 0.0f, 1.0f));
  }
  car->previousNode = car->currentNode;
  car->currentNode = from;
  car->nextNode = to;
  car->currentLink = net_->LinkBetween(from, to);
  car->nextLink = car->currentLink;
  car->currentDirection = from < to ? 1 : -1;
  car->nextDirection = car->currentDirection;
  pos = {a.x + fx * along + fy * kLaneOffset, a.y + fy * along - fx * kLaneOffset, roadZ(along) + rise};
  car->entity.placement.right = {fy, -fx, 0.0f};
  car->entity.placement.up = {fx, fy, 0.0f};
  car->entity.placement.at = {0.0f, 0.0f, 1.0f};
  car->moveSpeed = {fx * speed / 50.0f, fy * speed / 50.0f, 0.0f};
}

void CityControlGame::ControlStep(CVehicle* car) {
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
    if (car->entity.vtable != 0 && car->entity.vtable != automobile) continue;
    ControlStep(car);
  }
  if (player_ && playerCar_ && player_->inVehicle && player_->vehicle.get() == playerCar_) {
    player_->entity.placement.pos = playerCar_->entity.placement.pos;
    player_->moveSpeed = playerCar_->moveSpeed;
  }
  sinceLists_ += seconds;
  if (sinceLists_ >= 1.0f) {
    sinceLists_ = 0.0f;
    FillNearPedLists();
  }
}

void CityControlGame::FillNearPedLists() {
  const std::optional<game::PoolView> peds = game::ReadPedPool();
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
      const float d = std::hypot(p.x - at.x, p.y - at.y, p.z - at.z);
      if (d <= kNearPedReach) near.push_back({d, other});
    }
    std::sort(near.begin(), near.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    auto* bytes = reinterpret_cast<uint8_t*>(ped);
    uint32_t list[kNearPedSlots] = {};
    const size_t n = std::min<size_t>(near.size(), kNearPedSlots);
    for (size_t k = 0; k < n; ++k) list[k] = game::AddrOf(near[k].second);
    const auto count = static_cast<uint16_t>(n);
    std::memcpy(bytes + kNearPedList, list, sizeof list);
    std::memcpy(bytes + kNearPedCount, &count, sizeof count);
  }
}

}  // namespace sim
