#pragma once
// The cars' control step as the game runs it, beside the city's world
// (tests/support/doubles/city_game.h):
// - the automobile vtable (0x69AD90) whose ProcessControl slot (its ninth
//   entry) holds the game's stock ProcessControl at 0x593030, with the first
//   bytes the game has there;
// - that stock ProcessControl faked as a small autopilot: it moves the car
//   along the link between its current and next route node of the road net
//   at its cruise speed (taken as m/s) on the right-hand lane, and at each
//   node goes straight on, or where the street ends picks the next link in
//   turn (never straight back unless the road ends); it obeys the
//   temporary actions wait and reverse while their time runs, and off its
//   rails it brakes for a vehicle standing in its lane; the peds in a car
//   move with it;
// - VC:MP's vehicle control handler standing in a vcmp-game.dll on an
//   executable page: it counts the car and calls the stock ProcessControl,
//   as VC:MP does for a car this client drives;
// - every frame, the slot called for each automobile in the vehicle pool;
// - the near-ped list of every ped (ten pointers at 0x56C, the count at
//   0x594), filled by the game about once a second with the nearest live
//   peds.
// Made-up behaviour where the game has its own; one at a time per process.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "game/entity.h"
#include "tests/support/doubles/city_game.h"
#include "sim/synthetic_game.h"

namespace roadnet {
class RoadNet;
}

namespace sim {

class CityControlGame {
 public:
  // The stock slot and code in the game; cars drive along `net` when given.
  CityControlGame(SyntheticGame& game, CityGame& city, const roadnet::RoadNet* net = nullptr);
  ~CityControlGame();
  CityControlGame(const CityControlGame&) = delete;
  CityControlGame& operator=(const CityControlGame&) = delete;

  static constexpr uintptr_t kProcessControlSlot = 0x69ADB0;
  static constexpr uintptr_t kStockProcessControl = 0x593030;
  // Where the handler lies inside the module.
  static constexpr uint32_t kHandlerOffset = 0x10000;

  // VC:MP's handler on an executable page of the vcmp-game.dll at
  // moduleBase (made at least kHandlerOffset + one page large by its
  // maker), written into the slot. With no module given, a small
  // vcmp-game.dll of its own is made and registered under that name until
  // this object goes. Answers the handler's address.
  uintptr_t InstallVcmpHandler(uintptr_t moduleBase = 0);
  uintptr_t HandlerAddress() const { return handler_; }
  uintptr_t ModuleBase() const { return module_; }
  uint32_t SlotValue() const;

  // The cars VC:MP's handler and the stock ProcessControl ran for, in order.
  std::vector<const CVehicle*> handlerCalls;
  std::vector<const CVehicle*> stockCalls;
  // Runs inside each stock ProcessControl, after the autopilot, when set.
  std::function<void(CVehicle*)> onStockControl;

  // A car of the automobile vtable driving from one node of the net to a
  // neighbour at the cruise speed; null when the pool is full or the nodes
  // are no link of the net.
  CVehicle* AddDrivingCar(int16_t model, int32_t fromNode, int32_t toNode, uint8_t cruiseSpeed = 10);

  // The street under VC:MP: its handler in the loaded vcmp-game.dll (made
  // large enough by the simulator), three ordinary cars driving rounds of
  // their own and the player driving his own car round the block east of
  // his start. Needs the net.
  void AddVcmpStreet(CPed* player);

  // One game frame: the slot is called for every automobile in the vehicle
  // pool (the car's own vtable, or the automobile's for a car without one),
  // the player seated in his car moves with it, then the near-ped lists are
  // refreshed when a second has passed.
  void Frame(float seconds);
  // Calls the slot for one car, as the game's world update does.
  void ControlStep(CVehicle* car);

  // The game's refresh of every live ped's near-ped list: the ten nearest
  // other live peds within 30 m.
  void FillNearPedLists();

 private:
  void Drive(CVehicle* car);
  // The temporary action in force (wait, reverse) moves the car instead of
  // its route; false when none is.
  bool TemporaryAction(CVehicle* car);
  void FollowRoute(CVehicle* car);
  // How far ahead of the point on the car's lane line (unit direction fx,
  // fy) the nearest vehicle in that lane stands; infinity when none is in
  // sight.
  float RoomAhead(const CVehicle* car, const game::RwV3d& lanePoint, float fx, float fy) const;
  void CarryOccupants(CVehicle* car, const game::RwV3d& before);
  int32_t PickNext(const CVehicle* car, int32_t from, int32_t at);

  SyntheticGame& game_;
  CityGame& city_;
  const roadnet::RoadNet* net_;
  uintptr_t handler_ = 0;
  uintptr_t module_ = 0;
  bool ownModule_ = false;
  float frameSeconds_ = 0.0f;
  float sinceLists_ = 0.0f;
  uint32_t picks_ = 0;
  CPed* player_ = nullptr;
  CVehicle* playerCar_ = nullptr;
  // Cars that drive a round of their own: its junctions in order.
  std::vector<std::pair<const CVehicle*, std::vector<int32_t>>> loops_;
};

}  // namespace sim
