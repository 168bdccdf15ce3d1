#pragma once
// The game as the city traffic meets it on 1.0 EN (scenario keyword `city`,
// needs `pools`): the streets in the path finder's tables, the zone query
// and road density, the curve functions, the nearest-node search and the
// road-system join; the world's solid parts (ground at one height, building
// blocks between the streets) that the ground-height probe, the vertical
// line test, the line of sight, the sphere test and the placement on the
// road answer from; the scene camera and its
// frustum test; the vehicle allocator and the automobile constructor over
// the vehicle pool, the car's placement on the road and its switch to
// physics; `AddPed` over the ped pool, the streaming requests and loaded
// models, the world's add and removal and the on-screen test; the driver's
// seating calls; the code the city's probes compare; and, each frame, the
// cars' control step through the automobile vtable's ProcessControl slot
// (the game's own control a small autopilot along the streets, each car in
// its lane where the game's 5 m lanes lie) and the near-ped lists.
//
// On the street: the player (unless the scenario names one) standing on the
// north pavement of the grid's southern street outside the club, facing
// east; a car parked in the eastbound lane 30 m behind him; and a private
// cab (model 188, no driver) that comes up fast behind a city car driving
// east in that street, through whatever stands in its way, and turns off
// once past it. Once a city car has
// waited behind the parked car 3 s, an ordinary car coming the other way
// clips it and stands in the street beside it for a while. Under `vcmp`,
// VC:MP's vehicle control handler owns the ProcessControl slot (code of the
// mapped vcmp-game.dll) and three of its cars drive rounds of their own.
// The on-screen test and the camera's frustum answer from a view: 60 degrees
// either side of the player's heading (his car's when he drives), 400 m
// far; a player the scenario moves in short steps turns the way he walks.
//
// Options, each a rare thing of the real game's streets:
//   broken-link     the road's collision along the street north from the
//                   player's junction is broken: a car the spawner sets
//                   down on it tips over and falls through, wheels in the air
//   burn-out        6 s in, a city car with its driver seated within 100 m
//                   of the player is shot into a burning wreck (health 200,
//                   the player its culprit); a burning car's blow-up timer
//                   runs on, the game's own blow-up step being VC:MP's jump
//                   (the game's BlowUpCar kills the driver at the wheel and
//                   sets it alight: a fire of the game's burns it until the
//                   game's fire routine puts it out)
//   driver-knocked  6 s in, a city car's driver is thrown 5 m from its seat
//                   for 1 s while the game still holds it seated; 4 s later
//                   it is knocked out of the car for good (the car's driver
//                   link cleared, the ped 6 m beside it, still claiming it);
//                   2 s on, another city car's driver slips from its seat
//                   and stands 2 m beside it, still claiming it
//   driver-shot     2 s after a car coming the other way clipped the city
//                   car waiting behind the parked one, that car's driver is
//                   shot dead in its seat
//   blocked         two more cars parked beside the parked one, at the kerb
//                   and in the oncoming lane, so that a car waiting behind
//                   it can pass on neither side (and no car comes the other
//                   way to clip it)
//   early-clip      the car coming the other way clips the first city car
//                   to close in behind the parked car, while it still
//                   drives up to it, rather than one that has waited there
//                   3 s
//   parked-ahead    the parked car stands 40 m ahead of the player, east,
//                   in the first half of the next street, rather than 30 m
//                   behind him in the second half of his
//   parked-past-junction  the parked car stands 24 m ahead of the player,
//                   east, just past his junction: a car closing in behind
//                   it still has the junction before it
//   cab-at-wait     the cab comes up behind the first city car that closes
//                   in behind the parked car (27 m from it), rather than
//                   behind the first driving east down the street
//   no-cab          no private cab on the street
//   driver-leaves   15 s in, a city car's driver at the wheel takes the
//                   game's leave-car objective; 2 s later another city
//                   car's driver, moved over to the front passenger seat (its
//                   car standing), takes it too
// and one that is no thing of the game but a note for the tests:
//   positions       once a game second, a trace note of where each city
//                   car on the street (in the world) stands
//
// Made-up values where the game would hold its own. Plain C++ of the
// scenario world (no project header).
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sim/scenario/city_roads.h"
#include "sim/scenario/world.h"

namespace scenario {

class PoolsPiece;

class CityPiece : public Piece {
 public:
  CityPiece(World& world, const std::vector<std::string>& options);
  static const PieceKind& Kind();

  void Prepare() override;
  void Build() override;
  void BeforeEvents(uint64_t frame, float seconds) override;
  void AfterFrame(uint64_t frame, float seconds) override;
  uint32_t Answer(int local, uintptr_t self, const uintptr_t* args) override;
  bool AnswerShared(std::string_view name, uintptr_t self, const uintptr_t* args, uint32_t& result) override;

 private:
  struct Box {
    float minX, minY, minZ, maxX, maxY, maxZ;
  };
  struct Loop {
    uint32_t car;
    std::vector<int32_t> junctions;
  };

  PoolsPiece& pools();
  uint32_t Image(const std::string& name) const;
  void WriteImageU32(uint32_t at, uint32_t v);
  void WriteCode(const std::string& name, const std::vector<uint8_t>& bytes);
  uint32_t TimerMs() const;

  uint32_t ModelInfoOf(int32_t model);
  uint32_t NewClump(const std::string& name, Point3 at);
  uint32_t AddCar(int16_t model, Point3 at, float headingX, float headingY, const std::string& name);
  uint32_t AddDrivingCar(int16_t model, int32_t from, int32_t to, uint8_t cruise, const std::string& name);
  uint32_t NewPed(int16_t model, Point3 at, const std::string& name);
  void AddVcmpStreet();

  bool SurfaceBelow(float x, float y, float z, float& surface) const;
  bool SurfaceAbove(float x, float y, float z, float& surface) const;
  uint32_t VerticalLine(const uintptr_t* args) const;
  uint32_t LineOfSight(const uintptr_t* args) const;
  bool InView(Point3 centre, float radius) const;
  void Join(uint32_t car);
  void PlaceOnRoad(uint32_t car);

  void ControlStep(uint32_t car);
  void Drive(uint32_t car);
  bool TemporaryAction(uint32_t car);
  float LaneSide(uint32_t car, int32_t from, int32_t to, float along) const;
  void FollowRoute(uint32_t car);
  float RoomAhead(uint32_t car, Point3 lanePoint, float fx, float fy) const;
  int32_t PickNext(uint32_t car, int32_t from, int32_t at);
  void FillNearPedLists();
  void StreetScene(float seconds);
  uint32_t WaitingCar(bool closingIn, float within) const;
  void MoveCab(float seconds);
  void TurnPlayer();
  bool OnBrokenLink(uint32_t car) const;
  void Fall(uint32_t car);
  uint32_t SeatedCityCar(float within, uint32_t except = 0) const;
  void RareEvents(float seconds);
  void DriversLeave();
  void SetAlight(uint32_t ped);
  void NotePositions(float seconds);

  CityRoads roads_;
  float groundZ_ = 10.0f;
  std::vector<Box> blocks_;
  uint32_t building_ = 0;
  uint32_t camera_ = 0;
  uint32_t modelVtable_ = 0;
  uint32_t loadedObject_ = 0;
  uint32_t player_ = 0;
  Point3 lastPlayer_{};
  bool playerSeen_ = false;
  uint32_t parked_ = 0;
  uint32_t cab_ = 0;
  uint32_t rammed_ = 0, rammer_ = 0;
  float tangled_ = 0.0f;
  uint32_t waiting_ = 0;
  float waitingSeconds_ = 0.0f;
  uint32_t cabChasing_ = 0;
  bool cabDone_ = false;
  float frameSeconds_ = 0.0f;
  float sinceLists_ = 0.0f;
  double timerRemainder_ = 0.0;
  uint32_t picks_ = 0;
  int32_t cars_ = 0, peds_ = 0;
  std::vector<uint32_t> constructed_;
  size_t equipped_ = 0;
  std::vector<Loop> loops_;
  std::set<uint32_t> inWorld_;
  bool brokenLink_ = false, burnOut_ = false, driverKnocked_ = false, blocked_ = false;
  std::set<uint32_t> fallen_;
  float sinceBuilt_ = 0.0f;
  bool burnDone_ = false;
  uint32_t flung_ = 0, flungDriver_ = 0, slipped_ = 0;
  float flungSeconds_ = 0.0f;
  bool knockDone_ = false;
  bool driverShot_ = false, shotDone_ = false;
  bool earlyClip_ = false, parkedAhead_ = false, parkedPastJunction_ = false;
  bool cabAtWait_ = false, noCab_ = false, cabLevel_ = false;
  bool driverLeaves_ = false;
  uint32_t leaver_ = 0, movedOver_ = 0;
  bool positions_ = false;
  float sincePositions_ = 0.0f;
};

}  // namespace scenario
