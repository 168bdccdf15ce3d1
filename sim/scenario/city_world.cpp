#include "sim/scenario/city_world.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "sim/scenario/angles.h"
#include "sim/scenario/memory.h"
#include "sim/scenario/pools_world.h"

namespace scenario {
namespace {

// ---- the game's layouts, by their offsets
// Entities.
constexpr uint32_t kRight = 0x04, kUp = 0x14, kAt = 0x24, kPos = 0x34, kRwObject = 0x4C, kTypeStatus = 0x50,
                   kFlags51 = 0x51, kFlags52 = 0x52, kRandomSeed = 0x5A, kModel = 0x5C, kMoveSpeed = 0x70;
constexpr uint8_t kTypeVehicle = 2, kTypePed = 3, kTypeMask = 0x07;
constexpr uint8_t kStatusSimple = 2, kStatusPhysics = 3, kStatusWrecked = 5;
constexpr uint8_t kCollision = 0x01, kVisible = 0x04;
// Vehicles.
constexpr uint32_t kCollisionCount = 0xE6, kTouched = 0xE8, kCurrentNode = 0x128, kNextNode = 0x12C,
                   kPreviousNode = 0x130, kCurveEntered = 0x134, kCurveTime = 0x138, kCurrentLink = 0x13C,
                   kNextLink = 0x140, kCurrentDirection = 0x151, kNextDirection = 0x152, kCurrentLane = 0x153,
                   kNextLane = 0x154, kTempAction = 0x157, kTempActionEnd = 0x158, kCruiseSpeed = 0x160,
                   kDriver = 0x1A8, kPassengers = 0x1AC, kPassengerCount = 0x1CC, kVehicleHealth = 0x204,
                   kLastHit = 0x238, kVehicleType = 0x29C, kBlowUpTimer = 0x560, kFireCulprit = 0x5A4,
                   kWheelsOnGround = 0x5C4;
// Peds.
constexpr uint32_t kObjective = 0x164, kPedState = 0x244, kMoveState = 0x24C, kPedHealth = 0x354, kPedFire = 0x524,
                   kPedVehicle = 0x3A8, kInVehicle = 0x3AC, kPedType = 0x3D4, kNearPeds = 0x56C, kNearPedCount = 0x594;
constexpr int32_t kNearPedSlots = 10;
// Model infos, collision models, fires, clumps.
// The hit record of a line test: its point, then its normal.
constexpr uint32_t kHitNormal = 0x10;
constexpr uint32_t kColModel = 0x1C, kBoxMin = 0x10, kBoxMax = 0x1C, kFireEntity = 0x10, kFireSize = 0x20;
constexpr uint8_t kModelInfoPed = 7, kModelInfoVehicle = 6;
constexpr uint32_t kFrameModelling = 0x10, kFrameSize = 0xA0;
// Vtable slots: ProcessControl, BlowUpCar, the height above the road; a
// model info's RW object.
constexpr uint32_t kProcessControlSlot = 8, kBlowUpCarSlot = 32, kHeightAboveRoadSlot = 0x94 / 4,
                   kModelRwObjectSlot = 5;
// Where VC:MP's handler lies in its module.
constexpr uint32_t kVcmpHandlerOffset = 0x10000;

// ---- the street
constexpr Point3 kStreetPoint{520.0f, -110.0f, 10.0f};
constexpr int32_t kColumns = 4, kRows = 3;
// A car moves over to its next lane in the first metres of a link, as the
// game's curve from one lane into the other.
constexpr float kLaneChangeLength = 25.0f;
constexpr int32_t kHighestLane = 3;
constexpr float kPavementSide = 8.0f;  // the north pavement, from the middle
constexpr float kBlockHeight = 25.0f, kBlockInset = 35.0f;
constexpr float kViewCosine = 0.5f, kViewFar = 400.0f;
constexpr float kLongestStep = 20.0f;  // metres in one frame
constexpr float kRideHeight = 0.75f, kModelBase = 0.8f;
constexpr int16_t kParkedModel = 130, kRammerModel = 136, kCabModel = 188;
// The cab waits far west of the player; once a city car drives east in the
// southern street between the chase marks, it comes up 30 m behind it at
// 20 m/s, drives on past it and, 15 m ahead of it, turns off for good.
constexpr Point3 kCabRest{kStreetPoint.x - 270.0f, kStreetPoint.y - 2.5f, kStreetPoint.z};
// The parked car: 30 m behind the player, in the second half of its street;
// under parked-ahead 40 m ahead of him, in the first half of the next one;
// under parked-past-junction 24 m ahead, so that a car closing in behind it
// has his junction still before it.
constexpr float kParkedAhead = -30.0f, kParkedFarAhead = 40.0f, kParkedPastJunction = 24.0f;
// Under cab-at-wait the cab comes once a city car has closed in this near
// behind the parked car (the city has it waiting there by then), 20 m
// behind it.
constexpr float kCabAtWait = 27.0f, kCabBehindWaiting = 20.0f;
constexpr float kCabSpeed = 20.0f, kCabBehind = 30.0f, kCabGone = 15.0f;
constexpr float kChaseFromX = kStreetPoint.x - 220.0f, kChaseToX = kStreetPoint.x - 40.0f, kEastbound = 3.0f;
// The zones: west of x 570 a busy one, east of it a quiet one.
constexpr float kZoneEdgeX = 570.0f;
constexpr uint16_t kBusyCars = 10, kBusyPeds = 6, kQuietCars = 4, kQuietPeds = 2;
constexpr float kRoadDensity = 1.2f;
// The autopilot: off its rails a car brakes for a vehicle standing in its
// lane ahead (its centre this far behind the other's, looking this far).
constexpr int8_t kTempActionWait = 1, kTempActionReverse = 2;
constexpr float kReverseSpeed = 3.0f, kReverseAccel = 6.0f;
constexpr float kStandBehind = 8.0f, kLookAhead = 30.0f, kLaneHalfWidth = 2.0f, kBrakeGain = 1.5f, kSameLevel = 4.0f;
constexpr float kIdleCurveMs = 60000.0f, kStraightOn = 0.9f;
constexpr float kNearPedReach = 30.0f;
// The rammer: it comes the other way when a city car has waited 3 s 5 to 30 m
// behind the parked car in its lane, and ends left of that lane 8 m short of the
// parked car, where it stands for 12 s.
constexpr float kWaitingFrom = 5.0f, kWaitingTo = 30.0f, kSameLane = 1.5f;
constexpr float kRammerAside = 4.0f, kRammerShort = 8.0f, kTangledSeconds = 12.0f, kRamHealthLost = 60.0f,
                kWaitBeforeRam = 3.0f;
constexpr int32_t kVehiclePoolHandleNone = -1;
// The rare events: when they come (seconds after the street was built), how
// near the player the car they befall is, and what they do to it.
constexpr int32_t kPedStateDriving = 50;
constexpr float kEventsAfter = 6.0f, kBurnWithin = 100.0f, kKnockWithin = 150.0f;
constexpr float kBurntHealth = 200.0f, kBurningHealth = 250.0f;
constexpr float kThrownAside = 5.0f, kThrownSeconds = 1.0f, kKnockedAfter = 5.0f, kKnockedAside = 6.0f;
constexpr float kSlipsAfter = 7.0f, kSlipsAside = 2.0f, kShotAfterRam = 2.0f;
// A driver that wants out: the game's leave-car objective, taken by one
// driver in its seat and, later, by one the game has moved over to the
// passenger seat.
constexpr int32_t kObjectiveLeaveCar = 16;
constexpr float kLeavesAfter = 15.0f, kMovesOverAfter = 17.0f;
// A car falling through the broken road: tipped 37 degrees about its
// forward axis, dropping 15 m/s.
constexpr float kTippedCos = 0.8f, kTippedSin = 0.6f, kFallSpeed = -0.3f;
// The cars that block the parked car in on both sides: at the kerb and in
// the oncoming lane.
constexpr float kKerbSide = -4.0f, kOncomingSide = 5.0f;

Point3 GetPoint(uintptr_t at) { return {Get<float>(at), Get<float>(at + 4), Get<float>(at + 8)}; }
void PutPoint(uintptr_t at, Point3 p) {
  Put(at, p.x);
  Put(at + 4, p.y);
  Put(at + 8, p.z);
}
uint8_t Status(uint32_t entity) { return Get<uint8_t>(entity + kTypeStatus) >> 3; }
void SetStatus(uint32_t entity, uint8_t status) {
  Put<uint8_t>(entity + kTypeStatus,
               static_cast<uint8_t>(status << 3 | (Get<uint8_t>(entity + kTypeStatus) & kTypeMask)));
}
// The car's forward axis in the plane, +y when it has none.
Point3 ForwardXY(uint32_t car) {
  const Point3 f = GetPoint(car + kUp);
  const float length = Length2(f.x, f.y);
  if (!(length > 0.001f) || !std::isfinite(length)) return {0.0f, 1.0f, 0.0f};
  return {f.x / length, f.y / length, 0.0f};
}
void Face(uint32_t entity, float fx, float fy) {
  PutPoint(entity + kRight, {fy, -fx, 0.0f});
  PutPoint(entity + kUp, {fx, fy, 0.0f});
  PutPoint(entity + kAt, {0.0f, 0.0f, 1.0f});
}

// The fakes of the city's game calls, in the order of Specs().
enum Fake : int {
  kAddPed,
  kPedTypeOfModel,
  kNearestNode,
  kZoneInfo,
  kCurveScale,
  kCurvePoint,
  kJoin,
  kAllocate,
  kConstruct,
  kFix,
  kPlaceOnRoad,
  kBaseOffset,
  kToPhysics,
  kInCarAnims,
  kRegisterReference,
  kWanderDirection,
  kExtinguish,
  kVehicleFireRoutine,
  kSeat,
  kMatrixUpdate,
  kFrameUpdate,
  kAfterMove,
  kRemoveDriver,
  kRemovePassenger,
  kOutOfCar1,
  kOutOfCar2,
  kSphereTest,
  kFrustum,
  kProcessControl,
  kGroundZ,
  kCollisionLoaded,
  kRequestModel,
  kWorldAdd,
  kWorldRemove,
  kVisibility,
  kIdle1,
  kIdle2,
  kIdle3,
  kAnimBlockIndex,
  kRotateZ,
  kModelRwObject,
  kHeightAboveRoad,
  kBlowUpCar,
  kVcmpHandler,
};

const std::vector<FakeSpec>& Specs() {
  static const std::vector<FakeSpec> specs = {
      {"CPopulation::AddPed", false, "iivi"},
      {"ped type offset of a model", false, "i", 'i'},
      {"CPathFind nearest node search", true, "fffifiiii", 'i'},
      {"zone info query", false, "vx", 'v'},
      {"curve speed-scale function", false, "vvffff", 'f'},
      {"curve point function", false, "vvvvfixx", 'v'},
      {"join a car with the road system", false, "o", 'v'},
      {"vehicle pool allocator", false, "u"},
      {"CAutomobile::CAutomobile", true, "iu"},
      {"CAutomobile::Fix", true, "", 'v'},
      {"CAutomobile::PlaceOnRoadProperly", true, "", 'v'},
      {"CEntity distance from its centre to the model's base", true, "", 'f'},
      {"switch a vehicle from rail to physics", false, "o", 'v'},
      {"ped in-car animation set-up", true, "oi", 'v'},
      {"entity reference registration", true, "x", 'v'},
      {"ped wander direction routine", true, "i", 'v'},
      {"CFire::Extinguish", true, "", 'v'},
      {"vehicle routine that puts out its fire", true, "", 'v'},
      {"ped placement on its vehicle seat", true, "", 'v'},
      {"CMatrix::UpdateRW", true, "", 'v'},
      {"CEntity::UpdateRwFrame", true, "", 'v'},
      {"entity routine run after its placement changed", true, "", 'v'},
      {"vehicle routine taking its driver out", true, "", 'v'},
      {"vehicle routine taking a passenger out", true, "o", 'v'},
      {"first ped routine of a driver set on its feet", true, "i", 'v'},
      {"second ped routine of a driver set on its feet", true, "", 'v'},
      {"CWorld sphere test against the world", false, "ffffobbbbbb"},
      {"RwCameraFrustumTestSphere", false, "ov", 'i'},
      {"CAutomobile::ProcessControl", true, "", 'v'},
      {"ground-height probe", false, "fffx", 'f'},
      {"collision-loaded test of a point", false, "x", 'i'},
      {"CStreaming::RequestModel", false, "ii", 'v'},
      {"CWorld::Add", false, "o", 'v'},
      {"world removal", false, "o", 'v'},
      {"entity visibility test", true, "", 'i'},
      {"first ped routine of the idle stop", true, "", 'v'},
      {"second ped routine of the idle stop", true, "", 'v'},
      {"third ped routine of the idle stop", true, "", 'v'},
      // The club's smoking asks for its animation block every frame while
      // LocalCrowd is on: a game without the club's blocks has none.
      {"CAnimManager::GetAnimationBlockIndex", false, "x", 'i'},
      // The heading the spawners give a new car or walker.
      {"CMatrix::SetRotateZOnly", true, "f", 'v'},
      // Placed by the piece itself: a model info's RW object, the car's
      // height above the road and BlowUpCar in the automobile vtable, and
      // VC:MP's handler in its module.
      {"model info RW object", true, ""},
      {"CAutomobile height above the road", true, "", 'f'},
      {"CAutomobile::BlowUpCar", true, "o", 'v'},
      {"VC:MP vehicle control", true, "", 'v'},
  };
  return specs;
}

std::vector<std::string> CityOptions() {
  return {"broken-link",  "burn-out",  "driver-knocked",       "blocked",     "driver-shot", "early-clip",
          "parked-ahead", "positions", "parked-past-junction", "cab-at-wait", "no-cab",      "driver-leaves"};
}
std::vector<std::string> DataNames() {
  return {"CTimer::m_snTimeInMilliseconds",
          "CTimer::ms_fTimeStep",
          "road density multiplier",
          "path nodes (start of the path finder)",
          "car-path links",
          "path node connections",
          "car-path link of each node connection",
          "the curve code's 1000.0",
          "the scene's RW camera pointer",
          "ped health offset operand",
          "ped fire offset operand",
          "second ped fire offset operand",
          "model info table operand",
          "burn-out BlowUpCar site",
          "vehicle health load of the fire routine",
          "vehicle fire load of the fire routine",
          "near-ped list offset operand",
          "second near-ped list offset operand",
          "third near-ped list offset operand",
          "near-ped count offset operand",
          "second near-ped count offset operand"};
}
Piece* Make(World& world, const std::vector<std::string>& options) { return new CityPiece(world, options); }

}  // namespace

CityPiece::CityPiece(World& world, const std::vector<std::string>& options)
    : Piece(world),
      roads_(kColumns, kRows, {kStreetPoint.x - 2 * CityRoads::kSpacing, kStreetPoint.y, kStreetPoint.z}) {
  for (const std::string& o : options) {
    brokenLink_ = brokenLink_ || o == "broken-link";
    burnOut_ = burnOut_ || o == "burn-out";
    driverKnocked_ = driverKnocked_ || o == "driver-knocked";
    blocked_ = blocked_ || o == "blocked";
    driverShot_ = driverShot_ || o == "driver-shot";
    earlyClip_ = earlyClip_ || o == "early-clip";
    parkedAhead_ = parkedAhead_ || o == "parked-ahead";
    parkedPastJunction_ = parkedPastJunction_ || o == "parked-past-junction";
    cabAtWait_ = cabAtWait_ || o == "cab-at-wait";
    noCab_ = noCab_ || o == "no-cab";
    driverLeaves_ = driverLeaves_ || o == "driver-leaves";
    positions_ = positions_ || o == "positions";
  }
  // A block between each pair of neighbouring streets, clear of the roads
  // and the pavements.
  for (int32_t row = 0; row + 1 < kRows; ++row)
    for (int32_t column = 0; column + 1 < kColumns; ++column) {
      const Point3 a = roads_.Position(roads_.Junction(column, row));
      const Point3 b = roads_.Position(roads_.Junction(column + 1, row + 1));
      blocks_.push_back({a.x + kBlockInset, a.y + kBlockInset, groundZ_, b.x - kBlockInset, b.y - kBlockInset,
                         groundZ_ + kBlockHeight});
    }
}

const PieceKind& CityPiece::Kind() {
  static const PieceKind kind{"city", CityOptions, Specs, Make, "pools", DataNames};
  return kind;
}

PoolsPiece& CityPiece::pools() { return *Pools(world_); }

uint32_t CityPiece::Image(const std::string& name) const { return world_.AddressOf(name); }

void CityPiece::WriteImageU32(uint32_t at, uint32_t v) {
  if (at) world_.host().WriteImage(at, &v, 4);
}

void CityPiece::WriteCode(const std::string& name, const std::vector<uint8_t>& bytes) {
  if (const uint32_t at = Image(name)) world_.host().WriteImage(at, bytes.data(), bytes.size());
}

uint32_t CityPiece::TimerMs() const {
  const uint32_t at = Image("data.CTimer::m_snTimeInMilliseconds");
  return at ? Get<uint32_t>(at) : 0;
}

// The game's code and data as the city finds them at start-up.
void CityPiece::Prepare() {
  // The code the probes compare, as the game holds it beside the
  // multiplayer client: the burn-out site replaced by a jump, the stock
  // health and fire loads of the fire routine, CAutomobile::Fix's first
  // bytes and the near-ped operands of the stock ped (list 0x56C, count
  // 0x594).
  WriteCode("data.burn-out BlowUpCar site", {0xE9});
  WriteCode("data.vehicle health load of the fire routine", {0xD9, 0x85, 0x04, 0x02, 0x00, 0x00});
  WriteCode("data.vehicle fire load of the fire routine", {0x8B, 0x8D, 0xE8, 0x01, 0x00, 0x00});
  WriteCode("CAutomobile::Fix", {0x53, 0x55, 0x89, 0xCB, 0x83, 0xEC, 0x48, 0x8D, 0x8B, 0xA0, 0x02, 0x00, 0x00});
  for (const char* operand : {"data.near-ped list offset operand", "data.second near-ped list offset operand",
                              "data.third near-ped list offset operand"})
    WriteImageU32(Image(operand), kNearPeds);
  for (const char* operand : {"data.near-ped count offset operand", "data.second near-ped count offset operand"})
    WriteImageU32(Image(operand), kNearPedCount);
  // The stock ped's health and fire operands: the city reads a driver's and
  // a walker's health where they name it.
  WriteImageU32(Image("data.ped health offset operand"), kPedHealth);
  WriteImageU32(Image("data.ped fire offset operand"), kPedFire);
  WriteImageU32(Image("data.second ped fire offset operand"), kPedFire);
  // The zone query's and the curve code's first bytes, and the 1000.0 the
  // curve code reads.
  WriteCode("zone info query",
            {0x53, 0x56, 0x57, 0x83, 0xEC, 0x10, 0x8B, 0x7C, 0x24, 0x20, 0x6A, 0x01, 0x57, 0x8B, 0x5C, 0x24, 0x2C, 0xE8});
  WriteCode("curve speed-scale function", {0x83, 0xEC, 0x08, 0x8B, 0x54, 0x24, 0x0C, 0xD9, 0x44, 0x24, 0x18, 0xD9});
  WriteCode("curve point function", {0x53, 0x56, 0x57, 0x55, 0x83, 0xEC, 0x20, 0x8B, 0x5C, 0x24, 0x40, 0xD9});
  WriteImageU32(Image("data.the curve code's 1000.0"), Bits(1000.0f));
  WriteImageU32(Image("data.road density multiplier"), Bits(kRoadDensity));
  // The stock ProcessControl's first bytes, in the automobile vtable's slot.
  WriteCode("CAutomobile::ProcessControl", {0xD9, 0x05, 0xE4, 0xA5, 0x69, 0x00, 0x53, 0x56, 0x57, 0x55, 0x89, 0xCD});
  const uint32_t automobile = Image("vtable.CAutomobile");
  WriteImageU32(automobile + 4 * kProcessControlSlot, Image("CAutomobile::ProcessControl"));
  WriteImageU32(automobile + 4 * kHeightAboveRoadSlot, world_.NewFunction("CAutomobile height above the road"));
  WriteImageU32(automobile + 4 * kBlowUpCarSlot, world_.NewFunction("CAutomobile::BlowUpCar"));
  // The game's timer, its step at the scenario's rate (per 1/50 s).
  WriteImageU32(Image("data.CTimer::m_snTimeInMilliseconds"), 100000);
  WriteImageU32(Image("data.CTimer::ms_fTimeStep"), Bits(static_cast<float>(50.0 / world_.scenario().fps)));
  // The model info table behind the operand the streaming code reads it
  // through (unless a piece before pointed it already); a model info's slot
  // 5 answers its RW object once loaded.
  const uint32_t tableOperand = Image("data.model info table operand");
  if (tableOperand && Get<uint32_t>(tableOperand) == 0)
    WriteImageU32(tableOperand, Image("data.CModelInfo::ms_modelInfoPtrs"));
  modelVtable_ = world_.New(4 * 8, "modelInfoVtable");
  Put<uint32_t>(modelVtable_ + 4 * kModelRwObjectSlot, world_.NewFunction("model info RW object"));
  loadedObject_ = world_.New(0x20, "loaded model");
  // The streets, the scene camera and what the world tests report hitting.
  roads_.Write(world_);
  camera_ = world_.New(0x40, "sceneCamera");
  WriteImageU32(Image("data.the scene's RW camera pointer"), camera_);
  building_ = world_.New(0x80, "cityBuilding");
  Put<uint8_t>(building_ + kTypeStatus, 1);
  world_.Name(Image("data.path nodes (start of the path finder)"), "pathFinder");
}

uint32_t CityPiece::ModelInfoOf(int32_t model) {
  const bool vehicle = model >= 130 && model <= 236;
  const uint32_t info = world_.ModelInfo(model, "", vehicle ? kModelInfoVehicle : kModelInfoPed, 0);
  if (Get<uint32_t>(info) == 0) {
    Put<uint32_t>(info, modelVtable_);
    if (vehicle) {
      // A car's collision box: 2 m wide, 4.8 m long.
      const uint32_t col = world_.New(0x30, "model" + std::to_string(model) + ".col");
      PutPoint(col + kBoxMin, {-1.0f, -2.4f, -0.6f});
      PutPoint(col + kBoxMax, {1.0f, 2.4f, 1.2f});
      Put<uint32_t>(info + kColModel, col);
    }
  }
  return info;
}

uint32_t CityPiece::NewClump(const std::string& name, Point3 at) {
  const uint32_t frame = world_.New(kFrameSize, name + ".frame");
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at.x, at.y, at.z, 0};
  std::memcpy(P(frame + kFrameModelling), m, sizeof m);
  const uint32_t clump = world_.New(0x40, name + ".clump");
  Put<uint8_t>(clump, 2);
  Put<uint32_t>(clump + 4, frame);
  return clump;
}

uint32_t CityPiece::AddCar(int16_t model, Point3 at, float headingX, float headingY, const std::string& name) {
  const uint32_t car = pools().TakeVehicle();
  if (!car) return 0;
  ModelInfoOf(model);
  world_.Name(car, name);
  Put<uint32_t>(car, Image("vtable.CAutomobile"));
  Put<uint8_t>(car + kTypeStatus, static_cast<uint8_t>(kStatusSimple << 3 | kTypeVehicle));
  Put<int16_t>(car + kModel, model);
  Put<uint8_t>(car + kFlags51, kCollision);
  Put<uint8_t>(car + kFlags52, kVisible);
  Face(car, headingX, headingY);
  PutPoint(car + kPos, at);
  Put<float>(car + kVehicleHealth, 1000.0f);
  Put<uint8_t>(car + kCruiseSpeed, 12);
  for (uint32_t field : {kCurrentNode, kNextNode, kPreviousNode, kCurrentLink, kNextLink})
    Put<int32_t>(car + field, -1);
  Put<uint32_t>(car + kRwObject, NewClump(name, at));
  inWorld_.insert(car);
  return car;
}

uint32_t CityPiece::AddDrivingCar(int16_t model, int32_t from, int32_t to, uint8_t cruise, const std::string& name) {
  if (roads_.LinkBetween(from, to) < 0) return 0;
  const Point3 a = roads_.Position(from), b = roads_.Position(to);
  const float dx = b.x - a.x, dy = b.y - a.y, length = Length2(dx, dy);
  const float fx = dx / length, fy = dy / length;
  const float side = roads_.LaneOffset(from, to, 0);
  const uint32_t car = AddCar(model, {a.x + fy * side, a.y - fx * side, a.z}, fx, fy, name);
  if (!car) return 0;
  Put<int32_t>(car + kCurrentNode, from);
  Put<int32_t>(car + kPreviousNode, from);
  Put<int32_t>(car + kNextNode, to);
  Put<int32_t>(car + kCurrentLink, roads_.LinkBetween(from, to));
  Put<int32_t>(car + kNextLink, roads_.LinkBetween(from, to));
  Put<int8_t>(car + kCurrentDirection, static_cast<int8_t>(from < to ? 1 : -1));
  Put<int8_t>(car + kNextDirection, static_cast<int8_t>(from < to ? 1 : -1));
  Put<uint8_t>(car + kCruiseSpeed, cruise);
  Put<uint16_t>(car + kRandomSeed, static_cast<uint16_t>(0x1234 + model));
  return car;
}

uint32_t CityPiece::NewPed(int16_t model, Point3 at, const std::string& name) {
  const uint32_t ped = pools().TakePed();
  if (!ped) return 0;
  ModelInfoOf(model);
  world_.Name(ped, name);
  world_.Name(ped + kRight, name + ".matrix");
  Put<uint8_t>(ped + kTypeStatus, static_cast<uint8_t>(kStatusPhysics << 3 | kTypePed));
  Put<int16_t>(ped + kModel, model);
  Put<uint8_t>(ped + kFlags51, kCollision);
  Put<uint8_t>(ped + kFlags52, kVisible);
  Face(ped, 0.0f, 1.0f);
  PutPoint(ped + kPos, at);
  Put<float>(ped + kPedHealth, 100.0f);
  Put<int32_t>(ped + kPedState, 1);
  Put<int32_t>(ped + kMoveState, 1);
  Put<uint32_t>(ped + kRwObject, NewClump(name, at));
  inWorld_.insert(ped);
  return ped;
}

void CityPiece::Build() {
  // The player on the grid's southern street, outside the club, unless the
  // scenario placed one.
  player_ = world_.player();
  if (!player_) {
    player_ = NewPed(0, {kStreetPoint.x, kStreetPoint.y + kPavementSide, kStreetPoint.z}, "player");
    Face(player_, 1.0f, 0.0f);
    world_.SetPlayer(player_);
  }
  // A car parked in the eastbound lane 30 m behind him (or 40 m ahead), for
  // the city cars to queue at: no driver, standing, off its rails.
  const float parkedX = kStreetPoint.x + (parkedAhead_          ? kParkedFarAhead
                                          : parkedPastJunction_ ? kParkedPastJunction
                                                                : kParkedAhead);
  parked_ = AddCar(kParkedModel, {parkedX, kStreetPoint.y - 2.5f, kStreetPoint.z}, 1.0f, 0.0f, "parkedCar");
  if (parked_) {
    SetStatus(parked_, kStatusPhysics);
    Put<uint8_t>(parked_ + kCruiseSpeed, 0);
  }
  // Blocked in: a car at the kerb beside it and one in the oncoming lane.
  if (parked_ && blocked_)
    for (const auto& [side, name] :
         {std::pair<float, const char*>{kKerbSide, "kerbCar"}, {kOncomingSide, "oncomingCar"}})
      if (const uint32_t car = AddCar(kParkedModel, {parkedX, kStreetPoint.y - 2.5f + side, kStreetPoint.z},
                                      side > 0.0f ? -1.0f : 1.0f, 0.0f, name)) {
        SetStatus(car, kStatusPhysics);
        Put<uint8_t>(car + kCruiseSpeed, 0);
      }
  // A private cab driving east in the same lane behind the city traffic.
  if (!noCab_) cab_ = AddCar(kCabModel, kCabRest, 1.0f, 0.0f, "cab");
  if (world_.scenario().vcmp) AddVcmpStreet();
  world_.Note("city street built");
}

void CityPiece::AddVcmpStreet() {
  // VC:MP's handler: code of its module, in the ProcessControl slot.
  const uint32_t code = world_.host().ModuleCode("vcmp-game.dll", kVcmpHandlerOffset);
  if (!code) {
    world_.Note("city: no vcmp-game.dll mapped");
    return;
  }
  const uint32_t handler = world_.NewFunction("VC:MP vehicle control", code);
  WriteImageU32(Image("vtable.CAutomobile") + 4 * kProcessControlSlot, handler);
  const auto j = [this](int32_t column, int32_t row) { return roads_.Junction(column, row); };
  // Its players drive rounds of their own, clockwise, so none of them comes
  // up the parked car's lane.
  const std::vector<int32_t> outer = {j(0, 0), j(0, 1), j(0, 2), j(1, 2), j(2, 2),
                                      j(3, 2), j(3, 1), j(3, 0), j(2, 0), j(1, 0)};
  if (const uint32_t car = AddDrivingCar(132, j(0, 0), j(0, 1), 10, "vcmpCar1")) loops_.push_back({car, outer});
  if (const uint32_t car = AddDrivingCar(137, j(3, 2), j(3, 1), 12, "vcmpCar2")) loops_.push_back({car, outer});
  if (const uint32_t car = AddDrivingCar(145, j(1, 2), j(1, 1), 9, "vcmpCar3"))
    loops_.push_back({car, {j(1, 2), j(1, 1), j(0, 1), j(0, 2)}});
}

// ---- the world's solid parts and the camera

bool CityPiece::SurfaceBelow(float x, float y, float z, float& surface) const {
  bool any = false;
  if (z >= groundZ_) {
    surface = groundZ_;
    any = true;
  }
  for (const Box& b : blocks_)
    if (x >= b.minX && x <= b.maxX && y >= b.minY && y <= b.maxY && b.maxZ <= z && (!any || b.maxZ > surface)) {
      surface = b.maxZ;
      any = true;
    }
  return any;
}

bool CityPiece::SurfaceAbove(float x, float y, float z, float& surface) const {
  bool any = false;
  for (const Box& b : blocks_)
    if (x >= b.minX && x <= b.maxX && y >= b.minY && y <= b.maxY && b.minZ > z && (!any || b.minZ < surface)) {
      surface = b.minZ;
      any = true;
    }
  return any;
}

// The game's vertical line from the start down (or up) to the end height:
// the first surface of the ground or a block it meets, when buildings count.
uint32_t CityPiece::VerticalLine(const uintptr_t* args) const {
  const Point3 start = GetPoint(args[0]);
  const float endZ = FloatOf(args[1]);
  if (!(args[4] & 0xFF)) return 0;
  float surface = 0.0f;
  const bool down = endZ <= start.z;
  const bool any = down ? SurfaceBelow(start.x, start.y, start.z, surface) && surface >= endZ
                        : SurfaceAbove(start.x, start.y, start.z, surface) && surface <= endZ;
  if (!any) return 0;
  PutPoint(args[2], {start.x, start.y, surface});
  PutPoint(args[2] + kHitNormal, {0.0f, 0.0f, down ? 1.0f : -1.0f});
  Put<uint32_t>(args[3], building_);
  return 1;
}

// The game's line of sight against the blocks (buildings or objects
// counted): where it enters the nearest, slab by slab, and the normal of the
// face it enters by (a side face is steep, the top flat).
uint32_t CityPiece::LineOfSight(const uintptr_t* args) const {
  if (!(args[4] & 0xFF) && !(args[7] & 0xFF)) return 0;
  const Point3 a = GetPoint(args[0]), b = GetPoint(args[1]);
  const float start[3] = {a.x, a.y, a.z}, delta[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
  float best = std::numeric_limits<float>::infinity();
  Point3 bestNormal{};
  for (const Box& box : blocks_) {
    const float low[3] = {box.minX, box.minY, box.minZ}, high[3] = {box.maxX, box.maxY, box.maxZ};
    float enter = 0.0f, leave = 1.0f, side = 0.0f;
    int32_t axis = -1;
    bool missed = false;
    for (int32_t k = 0; k < 3 && !missed; ++k) {
      if (std::fabs(delta[k]) < 1e-9f) {
        missed = start[k] < low[k] || start[k] > high[k];
        continue;
      }
      float t0 = (low[k] - start[k]) / delta[k], t1 = (high[k] - start[k]) / delta[k];
      float face = -1.0f;
      if (t0 > t1) {
        std::swap(t0, t1);
        face = 1.0f;
      }
      if (t0 > enter) {
        enter = t0;
        axis = k;
        side = face;
      }
      leave = std::min(leave, t1);
      missed = enter > leave;
    }
    if (missed || !(enter < best)) continue;
    best = enter;
    if (axis < 0) {
      // Starting inside: the wall faces back along the horizontal direction.
      const float h = Length2(delta[0], delta[1]);
      bestNormal = h > 0.0f ? Point3{-delta[0] / h, -delta[1] / h, 0.0f} : Point3{0.0f, 0.0f, 1.0f};
    } else {
      bestNormal = {axis == 0 ? side : 0.0f, axis == 1 ? side : 0.0f, axis == 2 ? side : 0.0f};
    }
  }
  if (!std::isfinite(best)) return 0;
  PutPoint(args[2], {a.x + best * delta[0], a.y + best * delta[1], a.z + best * delta[2]});
  PutPoint(args[2] + kHitNormal, bestNormal);
  Put<uint32_t>(args[3], building_);
  return 1;
}

bool CityPiece::AnswerShared(std::string_view name, uintptr_t, const uintptr_t* args, uint32_t& result) {
  if (name == "ground trace") {
    result = VerticalLine(args);
    return true;
  }
  if (name == "line-of-sight query") {
    result = LineOfSight(args);
    return true;
  }
  return false;
}

// The camera looks from the player (or his car) along its facing, 60
// degrees either side and 400 m far.
bool CityPiece::InView(Point3 centre, float radius) const {
  if (!player_) return false;
  uint32_t looking = player_;
  if (Get<uint8_t>(player_ + kInVehicle) && Get<uint32_t>(player_ + kPedVehicle))
    looking = Get<uint32_t>(player_ + kPedVehicle);
  const Point3 eye = GetPoint(looking + kPos), forward = GetPoint(looking + kUp);
  const float dx = centre.x - eye.x, dy = centre.y - eye.y;
  const float d = Length2(dx, dy);
  if (d <= radius) return true;
  if (d - radius > kViewFar) return false;
  const float f = Length2(forward.x, forward.y);
  if (!(f > 0.0f)) return true;
  // Within the cone, or close enough to its edge for the sphere to reach in.
  return dx * forward.x + dy * forward.y >= (kViewCosine * d - radius) * f;
}

// The join puts the car on the streets: on the link it stands on and faces
// along, its next link a turn where there is one; in the first half of its
// link it stands on the curve into it, from the link behind.
void CityPiece::Join(uint32_t car) {
  const int32_t carNodes = roads_.CarNodeCount();
  const Point3 p = GetPoint(car + kPos), forward = GetPoint(car + kUp);
  int32_t bestA = -1, bestB = -1;
  float bestSide = 1e9f;
  for (int32_t a = 0; a < carNodes; ++a)
    for (int32_t b = 0; b < carNodes; ++b) {
      if (a == b || roads_.LinkBetween(a, b) < 0) continue;
      const Point3 pa = roads_.Position(a), pb = roads_.Position(b);
      const float dx = pb.x - pa.x, dy = pb.y - pa.y, length2 = dx * dx + dy * dy;
      const float t = ((p.x - pa.x) * dx + (p.y - pa.y) * dy) / length2;
      if (t < 0.0f || t > 1.0f || dx * forward.x + dy * forward.y <= 0.0f) continue;
      const float side = std::fabs((p.x - pa.x) * dy - (p.y - pa.y) * dx) / std::sqrt(length2);
      if (side < bestSide) {
        bestSide = side;
        bestA = a;
        bestB = b;
      }
    }
  if (bestA < 0) return;
  const Point3 pa = roads_.Position(bestA), pb = roads_.Position(bestB);
  const float ux = pb.x - pa.x, uy = pb.y - pa.y;
  int32_t onward = bestA;
  float bestTurn = -2.0f;
  for (int32_t c = 0; c < carNodes; ++c) {
    if (c == bestA || c == bestB || roads_.LinkBetween(bestB, c) < 0) continue;
    const Point3 pc = roads_.Position(c);
    const float vx = pc.x - pb.x, vy = pc.y - pb.y;
    const float cross = std::fabs(ux * vy - uy * vx) / (Length2(ux, uy) * Length2(vx, vy));
    if (cross > bestTurn) {
      bestTurn = cross;
      onward = c;
    }
  }
  Put<int32_t>(car + kPreviousNode, bestA);
  Put<int32_t>(car + kCurrentNode, bestA);
  Put<int32_t>(car + kNextNode, bestB);
  Put<int32_t>(car + kCurrentLink, roads_.LinkBetween(bestA, bestB));
  Put<int32_t>(car + kNextLink, roads_.LinkBetween(bestB, onward));
  Put<int8_t>(car + kCurrentDirection, static_cast<int8_t>(bestA < bestB ? 1 : -1));
  Put<int8_t>(car + kNextDirection, static_cast<int8_t>(bestB < onward ? 1 : -1));
  Put<int8_t>(car + kCurrentLane, 0);
  Put<int8_t>(car + kNextLane, 0);
  const float t = ((p.x - pa.x) * ux + (p.y - pa.y) * uy) / (ux * ux + uy * uy);
  if (!(t < 0.5f)) return;
  int32_t behind = -1;
  float bestStraight = 2.0f;
  for (int32_t c = 0; c < carNodes; ++c) {
    if (c == bestA || c == bestB || roads_.LinkBetween(c, bestA) < 0) continue;
    const Point3 pc = roads_.Position(c);
    const float vx = pa.x - pc.x, vy = pa.y - pc.y;
    const float cross = std::fabs(ux * vy - uy * vx) / (Length2(ux, uy) * Length2(vx, vy));
    if (cross < bestStraight) {
      bestStraight = cross;
      behind = c;
    }
  }
  if (behind < 0) return;
  Put<int32_t>(car + kPreviousNode, behind);
  Put<int32_t>(car + kCurrentLink, roads_.LinkBetween(behind, bestA));
  Put<int32_t>(car + kNextLink, roads_.LinkBetween(bestA, bestB));
  Put<int8_t>(car + kCurrentDirection, static_cast<int8_t>(behind < bestA ? 1 : -1));
  Put<int8_t>(car + kNextDirection, static_cast<int8_t>(bestA < bestB ? 1 : -1));
}

void CityPiece::PlaceOnRoad(uint32_t car) {
  Point3 p = GetPoint(car + kPos);
  float surface = 0.0f;
  if (SurfaceBelow(p.x, p.y, p.z + 2.0f, surface)) p.z = surface + kRideHeight;
  PutPoint(car + kPos, p);
  const Point3 up = GetPoint(car + kUp);
  const float length = Length2(up.x, up.y);
  if (length > 0.0f) Face(car, up.x / length, up.y / length);
}

// ---- the calls

uint32_t CityPiece::Answer(int local, uintptr_t self, const uintptr_t* args) {
  const auto object = static_cast<uint32_t>(self);
  const auto arg = [&](int i) { return static_cast<uint32_t>(args[i]); };
  switch (static_cast<Fake>(local)) {
    case kAddPed: {
      const uint32_t ped = NewPed(static_cast<int16_t>(arg(1)), GetPoint(args[2]), "walker" + std::to_string(++peds_));
      if (ped) Put<int32_t>(ped + kPedType, static_cast<int32_t>(arg(0)));
      return ped;
    }
    case kPedTypeOfModel: return static_cast<uint32_t>(static_cast<int32_t>(arg(0)) & 1);
    case kNearestNode:
      return static_cast<uint32_t>(
          roads_.Nearest({FloatOf(args[0]), FloatOf(args[1]), FloatOf(args[2])}, static_cast<int32_t>(arg(3)),
                         FloatOf(args[4])));
    case kZoneInfo: {
      const Point3 at = GetPoint(args[0]);
      const bool busy = at.x < kZoneEdgeX;
      Put<uint16_t>(args[1], busy ? kBusyCars : kQuietCars);
      Put<uint16_t>(args[1] + 44, busy ? kBusyPeds : kQuietPeds);
      return 0;
    }
    case kCurveScale: return Bits(1.0f);
    case kCurvePoint: {
      const Point3 a = GetPoint(args[0]), b = GetPoint(args[1]);
      const float t = FloatOf(args[4]);
      const auto timeMs = static_cast<int32_t>(arg(5));
      const float per = timeMs > 0 ? 1.0f / static_cast<float>(timeMs) : 0.0f;
      PutPoint(args[6], {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)});
      PutPoint(args[7], {(b.x - a.x) * per, (b.y - a.y) * per, (b.z - a.z) * per});
      return 0;
    }
    case kJoin: Join(arg(0)); return 0;
    case kAllocate: return pools().TakeVehicle();
    case kConstruct: {
      const uint32_t car = object;
      world_.Name(car, "cityCar" + std::to_string(++cars_));
      ModelInfoOf(static_cast<int32_t>(arg(0)));
      Put<uint32_t>(car, Image("vtable.CAutomobile"));
      Put<uint8_t>(car + kTypeStatus, static_cast<uint8_t>(kStatusPhysics << 3 | kTypeVehicle));
      Put<int16_t>(car + kModel, static_cast<int16_t>(arg(0)));
      Face(car, 0.0f, 1.0f);
      Put<float>(car + kVehicleHealth, 1000.0f);
      for (uint32_t field : {kCurrentNode, kNextNode, kPreviousNode, kCurrentLink, kNextLink})
        Put<int32_t>(car + field, -1);
      Put<uint32_t>(car + kRwObject, NewClump(world_.NameOf(car), GetPoint(car + kPos)));
      constructed_.push_back(car);
      return car;
    }
    case kFix: Put<float>(object + kVehicleHealth, 1000.0f); return 0;
    case kPlaceOnRoad: PlaceOnRoad(object); return 0;
    case kBaseOffset: return Bits(kModelBase);
    case kToPhysics: SetStatus(arg(0), kStatusPhysics); return 0;
    case kExtinguish: {
      // The fire goes out and lets go of what it burnt.
      const uint32_t burnt = Get<uint32_t>(object + kFireEntity);
      if (burnt && (Get<uint8_t>(burnt + kTypeStatus) & kTypeMask) == kTypePed &&
          Get<uint32_t>(burnt + kPedFire) == object)
        Put<uint32_t>(burnt + kPedFire, 0);
      Put<uint32_t>(object + kFireEntity, 0);
      return 0;
    }
    case kSeat: {
      // The seat is where the car stands.
      if (const uint32_t car = Get<uint32_t>(object + kPedVehicle)) PutPoint(object + kPos, GetPoint(car + kPos));
      return 0;
    }
    case kRemoveDriver: Put<uint32_t>(object + kDriver, 0); return 0;
    case kRemovePassenger: {
      for (uint32_t seat = 0; seat < 8; ++seat) {
        if (Get<uint32_t>(object + kPassengers + 4 * seat) != arg(0)) continue;
        Put<uint32_t>(object + kPassengers + 4 * seat, 0);
        const uint8_t count = Get<uint8_t>(object + kPassengerCount);
        if (count > 0) Put<uint8_t>(object + kPassengerCount, static_cast<uint8_t>(count - 1));
      }
      return 0;
    }
    case kSphereTest: {
      const Point3 c{FloatOf(args[0]), FloatOf(args[1]), FloatOf(args[2])};
      const float radius = FloatOf(args[3]);
      if (!(arg(5) & 0xFF)) return 0;
      for (const Box& b : blocks_) {
        const float dx = c.x - std::clamp(c.x, b.minX, b.maxX);
        const float dy = c.y - std::clamp(c.y, b.minY, b.maxY);
        const float dz = c.z - std::clamp(c.z, b.minZ, b.maxZ);
        if (dx * dx + dy * dy + dz * dz < radius * radius) return building_;
      }
      return 0;
    }
    case kFrustum: return InView(GetPoint(args[1]), Get<float>(args[1] + 12)) ? 1 : 0;
    case kProcessControl:
    case kVcmpHandler: Drive(object); return 0;
    case kGroundZ: {
      float surface = 0.0f;
      const bool any = SurfaceBelow(FloatOf(args[0]), FloatOf(args[1]), FloatOf(args[2]), surface);
      if (args[3]) Put<uint8_t>(args[3], any ? 1 : 0);
      return Bits(any ? surface : 0.0f);
    }
    case kCollisionLoaded: return 1;
    case kRequestModel: ModelInfoOf(static_cast<int32_t>(arg(0))); return 0;
    case kWorldAdd: inWorld_.insert(arg(0)); return 0;
    case kWorldRemove: inWorld_.erase(arg(0)); return 0;
    case kVisibility: return inWorld_.count(object) && InView(GetPoint(object + kPos), 3.0f) ? 1 : 0;
    case kAnimBlockIndex: return static_cast<uint32_t>(-1);
    case kRotateZ: {
      // The matrix turned about z by the heading (0 faces +y), its position
      // kept: forward (-sin, cos), right (cos, sin).
      double sine = 0.0, cosine = 1.0;
      SinCos(static_cast<double>(FloatOf(args[0])), sine, cosine);
      const auto s = static_cast<float>(sine), c = static_cast<float>(cosine);
      PutPoint(object, {c, s, 0.0f});
      PutPoint(object + (kUp - kRight), {-s, c, 0.0f});
      PutPoint(object + (kAt - kRight), {0.0f, 0.0f, 1.0f});
      return 0;
    }
    case kModelRwObject: return loadedObject_;
    case kHeightAboveRoad: return Bits(kRideHeight);
    case kBlowUpCar:
      SetStatus(object, kStatusWrecked);
      Put<float>(object + kVehicleHealth, 0.0f);
      Put<float>(object + kBlowUpTimer, 0.0f);
      // The blast kills whoever sits at the wheel and sets the body alight.
      if (const uint32_t driver = Get<uint32_t>(object + kDriver)) {
        Put<float>(driver + kPedHealth, 0.0f);
        SetAlight(driver);
      }
      return 0;
    default: return 0;  // recorded in the trace, nothing more
  }
}

// ---- the cars' control step

void CityPiece::ControlStep(uint32_t car) { world_.host().CallSlot(car, kProcessControlSlot, ObjectKind::Car); }

// The game's own control of a car, as a small autopilot: along the link
// between its current and next route node at its cruise speed (taken as
// m/s) in its lane, where the game's 5 m lanes lie (a lane change moves it
// across); at a node straight on, or where the street ends the next link in
// turn (back only where the road ends). It obeys the temporary actions wait
// and reverse while their time runs, and off its rails it brakes for a
// vehicle standing in its lane; a driver moves with the car.
void CityPiece::Drive(uint32_t car) {
  const Point3 before = GetPoint(car + kPos);
  // The physics starts each step without collision records of its own.
  Put<uint8_t>(car + kCollisionCount, 0);
  for (uint32_t k = 0; k < 6; ++k) Put<uint32_t>(car + kTouched + 4 * k, 0);
  // A wreck, a car falling through the road and a car whose driver was
  // knocked out of it or moved over go nowhere of their own.
  if (Status(car) == kStatusWrecked || fallen_.count(car) || (knockDone_ && car == flung_) || car == slipped_ ||
      car == movedOver_) {
    if (!fallen_.count(car)) PutPoint(car + kMoveSpeed, {});
    return;
  }
  if (!TemporaryAction(car)) FollowRoute(car);
  const uint32_t driver = Get<uint32_t>(car + kDriver);
  if (!driver || !Get<uint8_t>(driver + kInVehicle) || Get<uint32_t>(driver + kPedVehicle) != car) return;
  const Point3 after = GetPoint(car + kPos), p = GetPoint(driver + kPos);
  PutPoint(driver + kPos, {p.x + after.x - before.x, p.y + after.y - before.y, p.z + after.z - before.z});
}

bool CityPiece::TemporaryAction(uint32_t car) {
  const int8_t action = Get<int8_t>(car + kTempAction);
  if (action == 0) return false;
  if (static_cast<int32_t>(TimerMs() - Get<uint32_t>(car + kTempActionEnd)) >= 0) {
    Put<int8_t>(car + kTempAction, 0);  // its time is up: back to the route
    return false;
  }
  if (action == kTempActionWait) {
    PutPoint(car + kMoveSpeed, {});
    return true;
  }
  if (action != kTempActionReverse) return false;
  // The car rolls on at the speed its last step left it, then backs harder,
  // straight along its own axis.
  const Point3 speed = GetPoint(car + kMoveSpeed);
  Point3 pos = GetPoint(car + kPos);
  pos.x += speed.x * 50.0f * frameSeconds_;
  pos.y += speed.y * 50.0f * frameSeconds_;
  PutPoint(car + kPos, pos);
  const Point3 f = ForwardXY(car);
  float along = (speed.x * f.x + speed.y * f.y) * 50.0f;
  along = std::max(along - kReverseAccel * frameSeconds_, -kReverseSpeed);
  PutPoint(car + kMoveSpeed, {f.x * along / 50.0f, f.y * along / 50.0f, 0.0f});
  return true;
}

float CityPiece::RoomAhead(uint32_t car, Point3 lanePoint, float fx, float fy) const {
  float nearest = std::numeric_limits<float>::infinity();
  PoolsPiece& pools = *Pools(world_);
  for (int32_t i = 0; i < pools.vehicleSlots(); ++i) {
    const uint32_t other = pools.VehicleAt(i);
    if (!other || other == car) continue;
    const Point3 p = GetPoint(other + kPos);
    if (std::fabs(p.z - lanePoint.z) > kSameLevel) continue;
    const float dx = p.x - lanePoint.x, dy = p.y - lanePoint.y;
    const float ahead = dx * fx + dy * fy, lateral = dx * fy - dy * fx;
    if (ahead > 0.0f && ahead < kLookAhead && std::fabs(lateral) < kLaneHalfWidth) nearest = std::min(nearest, ahead);
  }
  return nearest;
}

int32_t CityPiece::PickNext(uint32_t car, int32_t from, int32_t at) {
  // A car with a round of its own takes the junction after this one.
  for (const Loop& loop : loops_) {
    if (loop.car != car) continue;
    const size_t n = loop.junctions.size();
    for (size_t k = 0; k < n; ++k)
      if (loop.junctions[k] == at && roads_.LinkBetween(at, loop.junctions[(k + 1) % n]) >= 0)
        return loop.junctions[(k + 1) % n];
  }
  std::vector<int32_t> choices;
  for (int32_t n = 0; n < roads_.CarNodeCount(); ++n)
    if (n != at && n != from && roads_.LinkBetween(at, n) >= 0) choices.push_back(n);
  if (choices.empty()) return from;  // the road ends: turn round
  // A car keeps to its street across a junction; it turns where it ends.
  const Point3 a = roads_.Position(from), b = roads_.Position(at);
  const float inX = b.x - a.x, inY = b.y - a.y, inLength = Length2(inX, inY);
  for (const int32_t n : choices) {
    const Point3 c = roads_.Position(n);
    const float outX = c.x - b.x, outY = c.y - b.y, outLength = Length2(outX, outY);
    if (inLength > 0.0f && outLength > 0.0f && (inX * outX + inY * outY) / (inLength * outLength) > kStraightOn)
      return n;
  }
  return choices[picks_++ % choices.size()];
}

// How far right of the link's line the car drives `along` metres into it:
// in its current lane, moving over to its next one.
float CityPiece::LaneSide(uint32_t car, int32_t from, int32_t to, float along) const {
  const auto lane = [&](uint32_t field) {
    return roads_.LaneOffset(from, to, std::clamp<int32_t>(Get<int8_t>(car + field), 0, kHighestLane));
  };
  const float start = lane(kCurrentLane), end = lane(kNextLane);
  const float t = std::clamp(along / kLaneChangeLength, 0.0f, 1.0f);
  return start + (end - start) * t * t * (3.0f - 2.0f * t);
}

void CityPiece::FollowRoute(uint32_t car) {
  int32_t from = Get<int32_t>(car + kCurrentNode), to = Get<int32_t>(car + kNextNode);
  const int32_t nodes = roads_.CarNodeCount();
  if (from < 0 || to < 0 || from >= nodes || to >= nodes || roads_.LinkBetween(from, to) < 0) return;
  Point3 a = roads_.Position(from), b = roads_.Position(to);
  float length = Length2(b.x - a.x, b.y - a.y);
  float fx = (b.x - a.x) / length, fy = (b.y - a.y) / length;
  const Point3 pos = GetPoint(car + kPos);
  float along = (pos.x - a.x) * fx + (pos.y - a.y) * fy;
  // The car keeps its ride height over the road between the nodes.
  const auto roadZ = [&](float at) { return a.z + (b.z - a.z) * std::clamp(at / length, 0.0f, 1.0f); };
  const float rise = pos.z - roadZ(along);
  float speed = static_cast<float>(Get<uint8_t>(car + kCruiseSpeed));
  // On its rails the car keeps to its lane (the city's supervision caps its
  // cruise); off them it brakes for whatever stands in its lane ahead.
  if (Status(car) == kStatusPhysics) {
    const float lane = std::max(along, 0.0f), side = LaneSide(car, from, to, lane);
    const Point3 lanePoint{a.x + fx * lane + fy * side, a.y + fy * lane - fx * side, pos.z};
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
    a = roads_.Position(from);
    b = roads_.Position(to);
    length = Length2(b.x - a.x, b.y - a.y);
    fx = (b.x - a.x) / length;
    fy = (b.y - a.y) / length;
    // The lane it was heading for is now its own, as far as the new link
    // has one.
    const int32_t lanes = std::max(roads_.LanesToward(from, to), 1);
    const auto lane = static_cast<int8_t>(std::clamp<int32_t>(Get<int8_t>(car + kNextLane), 0, lanes - 1));
    Put<int8_t>(car + kCurrentLane, lane);
    Put<int8_t>(car + kNextLane, lane);
  }
  // Each link is a curve the autopilot times: entered when the car came
  // onto it, to be spent at the speed it drives.
  if (entered || Get<int32_t>(car + kCurveTime) < 1) {
    const float ms = speed > 0.0f ? length / speed * 1000.0f : kIdleCurveMs;
    const auto curveTime = static_cast<int32_t>(std::min(ms, kIdleCurveMs));
    Put<int32_t>(car + kCurveTime, curveTime);
    Put<int32_t>(car + kCurveEntered,
                 static_cast<int32_t>(TimerMs()) -
                     static_cast<int32_t>(static_cast<float>(curveTime) * std::clamp(along / length, 0.0f, 1.0f)));
  }
  Put<int32_t>(car + kPreviousNode, Get<int32_t>(car + kCurrentNode));
  Put<int32_t>(car + kCurrentNode, from);
  Put<int32_t>(car + kNextNode, to);
  Put<int32_t>(car + kCurrentLink, roads_.LinkBetween(from, to));
  Put<int32_t>(car + kNextLink, roads_.LinkBetween(from, to));
  Put<int8_t>(car + kCurrentDirection, static_cast<int8_t>(from < to ? 1 : -1));
  Put<int8_t>(car + kNextDirection, static_cast<int8_t>(from < to ? 1 : -1));
  const float side = LaneSide(car, from, to, along);
  PutPoint(car + kPos, {a.x + fx * along + fy * side, a.y + fy * along - fx * side, roadZ(along) + rise});
  Face(car, fx, fy);
  PutPoint(car + kMoveSpeed, {fx * speed / 50.0f, fy * speed / 50.0f, 0.0f});
}

// The game's refresh of every live ped's near-ped list: the ten nearest
// other peds within 30 m.
void CityPiece::FillNearPedLists() {
  PoolsPiece& pools = this->pools();
  std::vector<uint32_t> live;
  for (int32_t i = 0; i < pools.pedSlots(); ++i)
    if (const uint32_t ped = pools.PedAt(i)) live.push_back(ped);
  for (const uint32_t ped : live) {
    const Point3 at = GetPoint(ped + kPos);
    std::vector<std::pair<float, uint32_t>> near;
    for (const uint32_t other : live) {
      if (other == ped) continue;
      const Point3 p = GetPoint(other + kPos);
      const float d = Length3(p.x - at.x, p.y - at.y, p.z - at.z);
      if (d <= kNearPedReach) near.push_back({d, other});
    }
    std::stable_sort(near.begin(), near.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    const size_t n = std::min<size_t>(near.size(), kNearPedSlots);
    for (size_t k = 0; k < static_cast<size_t>(kNearPedSlots); ++k)
      Put<uint32_t>(ped + kNearPeds + 4 * static_cast<uint32_t>(k), k < n ? near[k].second : 0);
    Put<uint16_t>(ped + kNearPedCount, static_cast<uint16_t>(n));
  }
}

// ---- the street's events

uint32_t CityPiece::WaitingCar(bool closingIn, float within) const {
  if (!parked_) return 0;
  const Point3 p = GetPoint(parked_ + kPos), forward = GetPoint(parked_ + kUp);
  const float length = Length2(forward.x, forward.y);
  if (!(length > 0.0f)) return 0;
  const float fx = forward.x / length, fy = forward.y / length;
  for (const uint32_t car : constructed_) {
    if (Pools(world_)->VehicleHandle(car) == kVehiclePoolHandleNone || !inWorld_.count(car)) continue;
    if (Status(car) == kStatusWrecked || Get<uint32_t>(car + kDriver) == 0) continue;
    const Point3 c = GetPoint(car + kPos);
    const float dx = p.x - c.x, dy = p.y - c.y;
    const float ahead = dx * fx + dy * fy, lateral = dx * fy - dy * fx;
    const Point3 speed = GetPoint(car + kMoveSpeed);
    if (ahead >= kWaitingFrom && ahead <= within && std::fabs(lateral) < kSameLane &&
        (closingIn || Length2(speed.x, speed.y) * 50.0f < 0.5f))
      return car;
  }
  return 0;
}

// Every car the game built for the plug-in stands on its four wheels from
// the frame after; once a city car waits behind the parked car, an ordinary
// car coming the other way clips it and stops in the street beside where it
// stands, then drives off.
void CityPiece::StreetScene(float seconds) {
  for (; equipped_ < constructed_.size(); ++equipped_) {
    const uint32_t car = constructed_[equipped_];
    if (!OnBrokenLink(car)) {
      Put<uint8_t>(car + kWheelsOnGround, 4);
      continue;
    }
    fallen_.insert(car);
    world_.Note("city car falls through the broken road: " + world_.NameOf(car));
  }
  for (const uint32_t car : fallen_)
    if (inWorld_.count(car)) Fall(car);
  // With the street blocked in nothing comes the other way past the parked car.
  if (!rammed_ && !blocked_) {
    // Only a car that has stood there a while: one that waits, not one that
    // is just slowing down (under early-clip, the first one to close in).
    const uint32_t waiting = WaitingCar(earlyClip_, kWaitingTo);
    waitingSeconds_ = waiting && waiting == waiting_ ? waitingSeconds_ + seconds : 0.0f;
    waiting_ = waiting;
    if (!waiting || (!earlyClip_ && waitingSeconds_ < kWaitBeforeRam)) return;
    const uint32_t car = waiting;
    const Point3 f = GetPoint(car + kUp), c = GetPoint(car + kPos), p = GetPoint(parked_ + kPos);
    rammer_ = AddCar(kRammerModel,
                     {p.x - f.x * kRammerShort - f.y * kRammerAside, p.y - f.y * kRammerShort + f.x * kRammerAside,
                      c.z},
                     -f.x, -f.y, "rammer");
    if (!rammer_) return;
    Put<uint8_t>(rammer_ + kWheelsOnGround, 4);
    // It is the car's last damaging entity and its first touch; the car loses
    // health and drops from its rails into physics.
    Put<uint32_t>(car + kLastHit, rammer_);
    Put<uint32_t>(car + kTouched, rammer_);
    Put<uint8_t>(car + kCollisionCount, 1);
    Put<float>(car + kVehicleHealth, Get<float>(car + kVehicleHealth) - kRamHealthLost);
    SetStatus(car, kStatusPhysics);
    rammed_ = car;
    world_.Note("city car rammed: " + world_.NameOf(car));
    return;
  }
  if (rammer_ && (tangled_ += seconds) >= kTangledSeconds) {
    inWorld_.erase(rammer_);
    pools().FreeVehicle(rammer_);
    rammer_ = 0;
    world_.Note("rammer gone");
  }
}

// The cab: waiting, driving east behind a city car it came up to, or gone.
// It comes up behind the first city car driving east between the chase
// marks, or under cab-at-wait behind the first that closes in on the parked
// car. Drawing level with the car, it notes how far right of its path the
// car is.
void CityPiece::MoveCab(float seconds) {
  if (!cab_ || cabDone_) return;
  if (!cabChasing_) {
    uint32_t chased = cabAtWait_ ? WaitingCar(true, kCabAtWait) : 0;
    for (size_t k = 0; !cabAtWait_ && !chased && k < constructed_.size(); ++k) {
      const uint32_t car = constructed_[k];
      if (!inWorld_.count(car) || !Get<uint32_t>(car + kDriver) || Status(car) == kStatusWrecked) continue;
      const Point3 c = GetPoint(car + kPos), f = GetPoint(car + kUp);
      if (f.x < 0.9f || std::fabs(c.y - kCabRest.y) > kEastbound || c.x < kChaseFromX || c.x > kChaseToX) continue;
      chased = car;
    }
    if (!chased) return;
    cabChasing_ = chased;
    const Point3 c = GetPoint(chased + kPos);
    PutPoint(cab_ + kPos, {c.x - (cabAtWait_ ? kCabBehindWaiting : kCabBehind), c.y, kCabRest.z});
    PutPoint(cab_ + kMoveSpeed, {kCabSpeed / 50.0f, 0.0f, 0.0f});
    world_.Note("cab comes up behind " + world_.NameOf(chased));
    return;
  }
  Point3 p = GetPoint(cab_ + kPos);
  p.x += kCabSpeed * seconds;
  const Point3 c = GetPoint(cabChasing_ + kPos);
  if (!cabLevel_ && p.x >= c.x) {
    cabLevel_ = true;
    world_.Note("cab level with " + world_.NameOf(cabChasing_) + ", " + F(p.y - c.y) + " m right of its path");
  }
  if (p.x < c.x + kCabGone) {
    PutPoint(cab_ + kPos, p);
    return;
  }
  PutPoint(cab_ + kPos, kCabRest);
  PutPoint(cab_ + kMoveSpeed, {});
  cabDone_ = true;
  world_.Note("cab turned off");
}

// The broken road: the car stands over the street north from the player's
// junction, within 8 m of its middle.
bool CityPiece::OnBrokenLink(uint32_t car) const {
  if (!brokenLink_) return false;
  const Point3 a = roads_.Position(roads_.Junction(2, 0)), b = roads_.Position(roads_.Junction(2, 1));
  const Point3 p = GetPoint(car + kPos);
  const float dx = b.x - a.x, dy = b.y - a.y, length = Length2(dx, dy);
  const float along = ((p.x - a.x) * dx + (p.y - a.y) * dy) / length;
  const float side = ((p.x - a.x) * dy - (p.y - a.y) * dx) / length;
  return along >= 0.0f && along <= length && std::fabs(side) <= 8.0f;
}

// The game's physics of a car whose wheels found no road: tipped over its
// side and dropping.
void CityPiece::Fall(uint32_t car) {
  const Point3 f = ForwardXY(car);
  PutPoint(car + kRight, {f.y * kTippedCos, -f.x * kTippedCos, -kTippedSin});
  PutPoint(car + kUp, {f.x, f.y, 0.0f});
  PutPoint(car + kAt, {f.y * kTippedSin, -f.x * kTippedSin, kTippedCos});
  Put<uint8_t>(car + kWheelsOnGround, 0);
  PutPoint(car + kMoveSpeed, {0.0f, 0.0f, kFallSpeed});
  Point3 p = GetPoint(car + kPos);
  p.z += kFallSpeed * 50.0f * frameSeconds_;
  PutPoint(car + kPos, p);
}

// A city car in the world whose driver sits in it driving, within reach of
// the player; 0 when there is none.
uint32_t CityPiece::SeatedCityCar(float within, uint32_t except) const {
  if (!player_) return 0;
  const Point3 me = GetPoint(player_ + kPos);
  for (const uint32_t car : constructed_) {
    if (car == except || Pools(world_)->VehicleHandle(car) == kVehiclePoolHandleNone || !inWorld_.count(car)) continue;
    if (Status(car) == kStatusWrecked || fallen_.count(car)) continue;
    const uint32_t driver = Get<uint32_t>(car + kDriver);
    if (!driver || !Get<uint8_t>(driver + kInVehicle) || Get<uint32_t>(driver + kPedVehicle) != car ||
        Get<int32_t>(driver + kPedState) != kPedStateDriving)
      continue;
    const Point3 c = GetPoint(car + kPos);
    if (Length2(c.x - me.x, c.y - me.y) <= within) return car;
  }
  return 0;
}

// What the options set off, after the cars' control steps: the game's
// physics and damage as the plug-in meets them in its frame.
void CityPiece::RareEvents(float seconds) {
  sinceBuilt_ += seconds;
  // A burning car's fire runs its blow-up timer on.
  for (const uint32_t car : constructed_)
    if (inWorld_.count(car) && Status(car) != kStatusWrecked && Get<float>(car + kVehicleHealth) < kBurningHealth)
      Put<float>(car + kBlowUpTimer, Get<float>(car + kBlowUpTimer) + seconds * 1000.0f);
  if (burnOut_ && !burnDone_ && sinceBuilt_ >= kEventsAfter)
    if (const uint32_t car = SeatedCityCar(kBurnWithin)) {
      Put<float>(car + kVehicleHealth, kBurntHealth);
      Put<uint32_t>(car + kFireCulprit, player_);
      burnDone_ = true;
      world_.Note("city car set burning: " + world_.NameOf(car));
    }
  // The clipped car's driver, shot dead in its seat a while after.
  if (driverShot_ && rammed_ && !shotDone_ && tangled_ >= kShotAfterRam)
    if (const uint32_t driver = Get<uint32_t>(rammed_ + kDriver)) {
      Put<float>(driver + kPedHealth, 0.0f);
      shotDone_ = true;
      world_.Note("city driver shot dead: " + world_.NameOf(driver));
    }
  if (driverLeaves_) DriversLeave();
  if (!driverKnocked_) return;
  if (!flung_ && sinceBuilt_ >= kEventsAfter) {
    flung_ = SeatedCityCar(kKnockWithin);
    flungDriver_ = flung_ ? Get<uint32_t>(flung_ + kDriver) : 0;
    if (flung_) world_.Note("city driver thrown from its seat: " + world_.NameOf(flungDriver_));
  }
  if (!flung_) return;
  flungSeconds_ += seconds;
  if (knockDone_) {
    // Another driver slips from its seat and stands beside its car, still
    // claiming it.
    if (slipped_ || flungSeconds_ < kSlipsAfter) return;
    slipped_ = SeatedCityCar(kKnockWithin);
    if (!slipped_) return;
    const uint32_t driver = Get<uint32_t>(slipped_ + kDriver);
    const Point3 at = GetPoint(slipped_ + kPos), side = GetPoint(slipped_ + kRight);
    Put<uint32_t>(slipped_ + kDriver, 0);
    PutPoint(driver + kPos, {at.x - side.x * kSlipsAside, at.y - side.y * kSlipsAside, at.z});
    world_.Note("city driver slips from its seat: " + world_.NameOf(driver));
    return;
  }
  const Point3 c = GetPoint(flung_ + kPos), right = GetPoint(flung_ + kRight);
  if (flungSeconds_ <= kThrownSeconds) {
    PutPoint(flungDriver_ + kPos, {c.x - right.x * kThrownAside, c.y - right.y * kThrownAside, c.z});
    return;
  }
  if (flungSeconds_ < kKnockedAfter) return;
  knockDone_ = true;
  if (Get<uint32_t>(flung_ + kDriver) != flungDriver_) return;
  Put<uint32_t>(flung_ + kDriver, 0);
  PutPoint(flungDriver_ + kPos, {c.x - right.x * kKnockedAside, c.y - right.y * kKnockedAside, c.z});
  world_.Note("city driver knocked out of its car: " + world_.NameOf(flungDriver_));
}

// Drivers that want out of their cars, as the game's AI gives a ped the
// leave-car objective: first one at the wheel, then one the game has moved
// over to the front passenger seat, its car standing.
void CityPiece::DriversLeave() {
  if (!leaver_) {
    if (sinceBuilt_ < kLeavesAfter || !(leaver_ = SeatedCityCar(kKnockWithin))) return;
    const uint32_t driver = Get<uint32_t>(leaver_ + kDriver);
    Put<int32_t>(driver + kObjective, kObjectiveLeaveCar);
    world_.Note("city driver wants out of its car: " + world_.NameOf(driver));
    return;
  }
  if (movedOver_ || sinceBuilt_ < kMovesOverAfter || !(movedOver_ = SeatedCityCar(kKnockWithin, leaver_))) return;
  const uint32_t driver = Get<uint32_t>(movedOver_ + kDriver);
  Put<uint32_t>(movedOver_ + kDriver, 0);
  Put<uint32_t>(movedOver_ + kPassengers, driver);
  Put<uint8_t>(movedOver_ + kPassengerCount, static_cast<uint8_t>(Get<uint8_t>(movedOver_ + kPassengerCount) + 1));
  Put<int32_t>(driver + kObjective, kObjectiveLeaveCar);
  world_.Note("city driver moved over to the passenger seat, wants out: " + world_.NameOf(driver));
}

// A fire of the game's burning the ped: the fire's target the ped, the ped's
// fire field the fire.
void CityPiece::SetAlight(uint32_t ped) {
  if (Get<uint32_t>(ped + kPedFire)) return;
  const uint32_t fire = world_.New(kFireSize, world_.NameOf(ped) + ".fire");
  Put<uint32_t>(fire + kFireEntity, ped);
  Put<uint32_t>(ped + kPedFire, fire);
  world_.Note("city ped set alight: " + world_.NameOf(ped));
}

void CityPiece::BeforeEvents(uint64_t, float seconds) {
  frameSeconds_ = seconds;
  // The game's world update: the control step of every automobile (on a
  // build whose ProcessControl the golden list names).
  PoolsPiece& pools = this->pools();
  const uint32_t automobile = Image("vtable.CAutomobile");
  for (int32_t i = 0; Image("CAutomobile::ProcessControl") && i < pools.vehicleSlots(); ++i) {
    const uint32_t car = pools.VehicleAt(i);
    if (!car || Get<int32_t>(car + kVehicleType) != 0) continue;
    const uint32_t vtable = Get<uint32_t>(car);
    if (vtable != 0 && vtable != automobile) continue;
    ControlStep(car);
  }
  sinceLists_ += seconds;
  if (sinceLists_ >= 1.0f) {
    sinceLists_ = 0.0f;
    FillNearPedLists();
  }
  StreetScene(seconds);
  RareEvents(seconds);
  if (positions_) NotePositions(seconds);
}

// Once a game second, where each city car on the street stands: a long run
// reads from the trace how long a car has stood still.
void CityPiece::NotePositions(float seconds) {
  sincePositions_ += seconds;
  if (sincePositions_ < 1.0f) return;
  sincePositions_ -= 1.0f;
  for (const uint32_t car : constructed_) {
    if (Pools(world_)->VehicleHandle(car) == kVehiclePoolHandleNone || !inWorld_.count(car)) continue;
    const Point3 at = GetPoint(car + kPos);
    world_.Note("city car at " + world_.NameOf(car) + " " + F(at.x) + " " + F(at.y));
  }
}

void CityPiece::AfterFrame(uint64_t, float seconds) {
  // The game's timer moves by the frame's whole milliseconds.
  timerRemainder_ += static_cast<double>(seconds) * 1000.0;
  const double whole = std::floor(timerRemainder_);
  timerRemainder_ -= whole;
  WriteImageU32(Image("data.CTimer::m_snTimeInMilliseconds"), TimerMs() + static_cast<uint32_t>(whole));
  MoveCab(seconds);
  TurnPlayer();
}

// A player who stepped on foot since the last frame turns the way he went,
// as the game's ped faces where it walks; the view turns with him. A longer
// move is a jump (a teleport), after which he faces as before.
void CityPiece::TurnPlayer() {
  if (!player_) return;
  const Point3 p = GetPoint(player_ + kPos);
  if (playerSeen_ && !Get<uint8_t>(player_ + kInVehicle)) {
    const float dx = p.x - lastPlayer_.x, dy = p.y - lastPlayer_.y, d = Length2(dx, dy);
    if (d > 0.01f && d < kLongestStep) Face(player_, dx / d, dy / d);
  }
  lastPlayer_ = p;
  playerSeen_ = true;
}

}  // namespace scenario
