#include "sim/scenario/taxi_world.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

#include "sim/scenario/angles.h"
#include "sim/scenario/memory.h"
#include "sim/scenario/pools_world.h"
#include "sim/scenario/taxi_roads.h"

namespace scenario {
namespace {

// Entities (1.0 EN): the placement's rows, the RW object, type, flags and
// model, the move and turn speeds.
constexpr uint32_t kRight = 0x04, kForward = 0x14, kUp = 0x24, kPosition = 0x34;
constexpr uint32_t kRwObject = 0x4C, kType = 0x50, kFlags51 = 0x51, kFlags52 = 0x52, kModel = 0x5C;
constexpr uint32_t kMoveSpeed = 0x70, kTurnSpeedZ = 0x84;
constexpr uint8_t kCollidable = 0x01, kVisible = 0x04;
constexpr uint8_t kTypeBuilding = 1, kTypeVehicle = 2, kTypePed = 3;
// Vehicles (CAutomobile).
constexpr uint32_t kDriver = 0x1A8, kSteerAngle = 0x1EC, kVehicleType = 0x29C, kRightFrontWheel = 0x398,
                   kHeading = 0x4D0, kWheelsOnGround = 0x5C4;
// Peds.
constexpr uint32_t kObjective = 0x164, kPedState = 0x244, kHealth = 0x354, kPedVehicle = 0x3A8, kInVehicle = 0x3AC,
                   kPedType = 0x3D4;
constexpr int32_t kPedStateIdle = 1, kPedStateDriving = 50;
constexpr uint32_t kObjectiveLeaveCar = 16, kObjectiveEnterAsPassenger = 17;
// RenderWare frames: the parent and the modelling matrix.
constexpr uint32_t kFrameParent = 0x04, kFrameModelling = 0x10, kFrameObjects = 0x90, kFrameSize = 0xA0;
constexpr uint8_t kRwClump = 2;
// Model infos: the RW object query's vtable slot and the front seat.
constexpr uint32_t kModelInfoSize = 0x80, kRwObjectSlot = 5, kFrontSeat = 0x68;
constexpr uint32_t kDeletingDestructorSlot = 2;
// At one address on both hosts, beside the club's (sim/scenario/club_world.cpp):
// the plug-in logs it when it removes an owned ped.
constexpr uint32_t kPedDeletingDestructorAt = 0xBFFE10;
// The game's data the street lays out, by the address table's names: the
// frame's time step, the ped fields' offsets inside the game's code, the
// streaming code's operand naming the model info table and the radar's
// blips.
constexpr const char* kTimeStep = "CTimer::ms_fTimeStep";
constexpr const char* kHealthOperand = "ped health offset operand";
constexpr const char* kFireOperands[] = {"ped fire offset operand", "second ped fire offset operand"};
constexpr const char* kModelInfoTableOperand = "model info table operand";
constexpr const char* kBlips = "CRadar::ms_RadarTrace";
constexpr uint32_t kStockHealth = 0x354, kStockFire = 0x524;
constexpr uint32_t kBlipCount = 75, kBlipSize = 56;

constexpr int16_t kCabModel = 188, kDriverModel = 28;
constexpr float kSecondCabX = 12.0f;
// The overtaking car: 35 m behind the cab at 15 m/s, along the kerb side of
// its lane, close enough to brush a cab keeping to the middle of it.
constexpr float kOvertakingX = -35.0f, kOvertakingY = -2.2f, kOvertakingSpeed = 15.0f;

// The game's player code (1.0 EN): its E8 calls of the pad's exit-button
// queries, of the objective setter with the leave-car objective, and with
// the enter-as-driver objective, which the taxi's hooks take over.
constexpr uint32_t kExitPressSite = 0x4BD730, kExitStateSite = 0x4BD743, kLeaveCarSite = 0x4BD8A8,
                   kEnterAsDriverSite = 0x4BDC14;
constexpr uint32_t kObjectiveEnterAsDriver = 18;
// The street's pad: the scenario's F key is the game's enter-and-exit
// button; a car within this reach of the player on foot is the one he
// enters.
constexpr int32_t kEnterExitKey = 0x46;
constexpr float kEnterReach = 10.0f;

void Place(uint32_t entity, float x, float y, float z, float fx, float fy) {
  Put<float>(entity + kRight, fy);
  Put<float>(entity + kRight + 4, -fx);
  Put<float>(entity + kForward, fx);
  Put<float>(entity + kForward + 4, fy);
  Put<float>(entity + kUp + 8, 1.0f);
  Put<float>(entity + kPosition, x);
  Put<float>(entity + kPosition + 4, y);
  Put<float>(entity + kPosition + 8, z);
}

void SeatIn(uint32_t ped, uint32_t vehicle) {
  Put<uint32_t>(ped + kPedVehicle, vehicle);
  Put<uint8_t>(ped + kInVehicle, 1);
  Put<int32_t>(ped + kPedState, kPedStateDriving);
}

}  // namespace

TaxiPiece::TaxiPiece(World& world, const std::vector<std::string>& options) : Piece(world) {
  for (const std::string& o : options) {
    secondCab_ = secondCab_ || o == "second-cab";
    overtakingCar_ = overtakingCar_ || o == "overtaking-car";
  }
}

namespace {

std::vector<std::string> Options() { return {"second-cab", "overtaking-car"}; }

const std::vector<FakeSpec>& Fakes() {
  static const std::vector<FakeSpec> fakes = {
      {"clump animation update", false, "ofb", 'v'},
      // The street's own routines behind its vtables.
      {"taxi model info RW object", true, ""},
      {"taxi ped deleting destructor", true, "u"},
  };
  return fakes;
}

std::vector<std::string> DataNames() {
  std::vector<std::string> names = {kTimeStep, kHealthOperand, kModelInfoTableOperand, kBlips};
  names.insert(names.end(), std::begin(kFireOperands), std::end(kFireOperands));
  for (const char* n : TaxiRoads::DataNames()) names.push_back(n);
  return names;
}

Piece* Make(World& world, const std::vector<std::string>& options) { return new TaxiPiece(world, options); }

}  // namespace

const PieceKind& TaxiPiece::Kind() {
  static const PieceKind kind{"taxi", Options, Fakes, Make, "pools", DataNames};
  return kind;
}

void TaxiPiece::Prepare() {
  pools_ = Pools(world_);
  // The street is the 1.0 EN game's: another build's table lacks its data.
  for (const std::string& name : DataNames())
    if (!world_.DataAddress(name.c_str())) {
      world_.Note("taxi: no street on this build (no " + name + ")");
      return;
    }
  street_ = true;
  Host& host = world_.host();
  const float step = static_cast<float>(50.0 / world_.scenario().fps);
  host.WriteImage(world_.DataAddress(kTimeStep), &step, 4);
  // The stock ped layout as the game's code shows it.
  host.WriteImage(world_.DataAddress(kHealthOperand), &kStockHealth, 4);
  for (const char* fire : kFireOperands) host.WriteImage(world_.DataAddress(fire), &kStockFire, 4);
  const uint32_t table = world_.AddressOf("data.CModelInfo::ms_modelInfoPtrs");
  host.WriteImage(world_.DataAddress(kModelInfoTableOperand), &table, 4);
  const std::vector<uint8_t> blips(kBlipCount * kBlipSize, 0);
  host.WriteImage(world_.DataAddress(kBlips), blips.data(), blips.size());
  // Junctions 100 m apart round the street.
  TaxiRoads roads(world_);
  roads.AddGrid(8, 8, -300.0f, -300.0f, 100.0f);
  roads.Write();
}

uint32_t TaxiPiece::Clump(uint32_t entity, const std::string& name) {
  const uint32_t frame = world_.New(kFrameSize, name + ".body");
  Put<uint32_t>(frame + kFrameObjects, frame + kFrameObjects);
  Put<uint32_t>(frame + kFrameObjects + 4, frame + kFrameObjects);
  const uint32_t clump = world_.New(0x40, name + ".clump");
  Put<uint8_t>(clump, kRwClump);
  Put<uint32_t>(clump + 4, frame);
  Put<uint32_t>(entity + kRwObject, clump);
  return frame;
}

uint32_t TaxiPiece::AddVehicle(int16_t model, const std::string& name, float x, float y, float fx, float fy) {
  const uint32_t v = pools_->TakeVehicle();
  world_.Name(v, name);
  Put<uint32_t>(v, world_.AddressOf("vtable.CAutomobile"));
  Put<uint8_t>(v + kType, kTypeVehicle);
  Put<uint8_t>(v + kFlags51, kCollidable);
  Put<uint8_t>(v + kFlags52, kVisible);
  Put<int16_t>(v + kModel, model);
  Put<int32_t>(v + kVehicleType, 0);
  Put<uint8_t>(v + kWheelsOnGround, 4);
  Place(v, x, y, 0.0f, fx, fy);
  vehicles_.push_back(v);
  return v;
}

uint32_t TaxiPiece::AddPed(int16_t model, const std::string& name, float x, float y, float z, int32_t pedType) {
  const uint32_t ped = pools_->TakePed();
  if (!ped) return 0;
  world_.Name(ped, name);
  Put<uint32_t>(ped, pedVtable_);
  Put<uint8_t>(ped + kType, kTypePed);
  Put<uint8_t>(ped + kFlags51, kCollidable);
  Put<uint8_t>(ped + kFlags52, kVisible);
  Put<int16_t>(ped + kModel, model);
  Put<int32_t>(ped + kPedType, pedType);
  Put<float>(ped + kHealth, 100.0f);
  Put<int32_t>(ped + kPedState, kPedStateIdle);
  Place(ped, x, y, z, 1.0f, 0.0f);
  Clump(ped, name);
  peds_.push_back(ped);
  return ped;
}

uint32_t TaxiPiece::ModelInfo(int32_t model, uint32_t vtable) {
  const uint32_t info = world_.New(kModelInfoSize, "model" + std::to_string(model));
  Put<uint32_t>(info, vtable);
  const uint32_t table = world_.AddressOf("data.CModelInfo::ms_modelInfoPtrs");
  world_.host().WriteImage(table + 4u * static_cast<uint32_t>(model), &info, 4);
  return info;
}

// A cab without a driver, with its body and right-front wheel frames,
// drawn every frame.
uint32_t TaxiPiece::AddCab(const std::string& name, float x, float y, float fx, float fy) {
  const uint32_t cab = AddVehicle(kCabModel, name, x, y, fx, fy);
  Clump(cab, name);
  SyncBody(cab);
  const uint32_t wheel = world_.New(kFrameSize, name + ".wheel RF");
  Put<uint32_t>(wheel + kFrameParent, Get<uint32_t>(Get<uint32_t>(cab + kRwObject) + 4));
  Put<float>(wheel + kFrameModelling, 1.0f);
  Put<float>(wheel + kFrameModelling + 0x14, 1.0f);
  Put<float>(wheel + kFrameModelling + 0x28, 1.0f);
  Put<uint32_t>(cab + kRightFrontWheel, wheel);
  world_.DrawVehicle(cab, ObjectKind::Car);
  cabs_.push_back(cab);
  return cab;
}

void TaxiPiece::AddBox(float x0, float y0, float x1, float y1, float height, int16_t model, const std::string& name) {
  const uint32_t e = world_.New(0x80, name);
  Put<uint8_t>(e + kType, kTypeBuilding);
  Put<int16_t>(e + kModel, model);
  boxes_.push_back({{x0, y0, 0.0f}, {x1, y1, height}, e});
}

void TaxiPiece::SetBlip(uint32_t index, int32_t type, int32_t handle, float x, float y) {
  uint8_t entry[kBlipSize] = {};
  std::memcpy(entry + 0x04, &type, 4);
  std::memcpy(entry + 0x08, &handle, 4);
  std::memcpy(entry + 0x18, &x, 4);
  std::memcpy(entry + 0x1C, &y, 4);
  entry[0x27] = 1;
  world_.host().WriteImage(world_.DataAddress(kBlips) + index * kBlipSize, entry, kBlipSize);
}

void TaxiPiece::Build() {
  if (!street_) return;
  // Models 28 (the cosmetic driver) and 188 (the cab), both loaded.
  const uint32_t infoVtable = world_.New(8 * 4, "model info vtable");
  Put<uint32_t>(infoVtable + 4 * kRwObjectSlot, world_.NewFunction("taxi model info RW object"));
  rwObject_ = world_.New(0x40, "model rw object");
  Put<uint8_t>(rwObject_, kRwClump);
  ModelInfo(kDriverModel, infoVtable);
  const uint32_t cabInfo = ModelInfo(kCabModel, infoVtable);
  Put<float>(cabInfo + kFrontSeat, 0.42f);
  Put<float>(cabInfo + kFrontSeat + 4, -0.1f);
  Put<float>(cabInfo + kFrontSeat + 8, 0.08f);
  pedVtable_ = world_.New(8 * 4, "ped vtable");
  Put<uint32_t>(pedVtable_ + 4 * kDeletingDestructorSlot,
                world_.NewFunction("taxi ped deleting destructor", kPedDeletingDestructorAt));

  // The cab's lane runs along +x at y = 0, the free lane to its left at
  // y = 3.5; the player waits on the pavement beside the cab.
  if (!world_.player()) {
    player_ = AddPed(0, "player", 0.0f, -6.0f, 0.0f, 0);
    world_.SetPlayer(player_);
  }
  cab_ = AddCab("cab", 0.0f, 0.0f, 1.0f, 0.0f);
  // The second cab stands in the free lane facing the other way, where the
  // first draws level with it about two seconds into a drive at 12 m/s.
  if (secondCab_) AddCab("second cab", kSecondCabX, 3.5f, -1.0f, 0.0f);
  if (overtakingCar_) {
    const uint32_t car = AddVehicle(141, "overtaking car", kOvertakingX, kOvertakingY, 1.0f, 0.0f);
    Put<float>(car + kMoveSpeed, kOvertakingSpeed / 50.0f);
  }

  // 40 m ahead a car of 5 m/s driven by a ped of the game; a car parked on
  // the right at x = 120; a ped crossing towards the street at 1.5 m/s.
  const uint32_t slow = AddVehicle(150, "slow car", 40.0f, 0.0f, 1.0f, 0.0f);
  Put<float>(slow + kMoveSpeed, 0.1f);
  const uint32_t driver = AddPed(30, "slow car driver", 40.0f, 0.0f, 0.0f, 4);
  Put<uint32_t>(slow + kDriver, driver);
  SeatIn(driver, slow);
  AddVehicle(141, "parked car", 120.0f, -3.5f, 1.0f, 0.0f);
  const uint32_t crossing = AddPed(9, "crossing ped", 30.0f, -6.0f, 0.0f, 4);
  Put<float>(crossing + kMoveSpeed + 4, 0.03f);
  // Houses behind the pavements on both sides.
  AddBox(-60.0f, 10.0f, 300.0f, 30.0f, 9.0f, 600, "north houses");
  AddBox(-60.0f, -30.0f, 300.0f, -10.0f, 9.0f, 600, "south houses");
  // The radar shows the cab and the crossing ped.
  SetBlip(0, 1, pools_->VehicleHandle(cab_), 0.0f, 0.0f);
  SetBlip(1, 2, pools_->PedHandle(crossing), 30.0f, -6.0f);
}

void TaxiPiece::SyncBody(uint32_t vehicle) {
  // The game's frame follows the placement once the physics moved it.
  const uint32_t clump = Get<uint32_t>(vehicle + kRwObject);
  const uint32_t frame = clump ? Get<uint32_t>(clump + 4) : 0;
  if (frame) std::memcpy(P(frame + kFrameModelling), P(vehicle + kRight), 64);
}

void TaxiPiece::Step(float seconds) {
  const float steps = seconds * 50.0f;
  world_.host().WriteImage(world_.DataAddress(kTimeStep), &steps, 4);
  for (uint32_t v : vehicles_) {
    const float x = Get<float>(v + kPosition) + Get<float>(v + kMoveSpeed) * steps;
    const float y = Get<float>(v + kPosition + 4) + Get<float>(v + kMoveSpeed + 4) * steps;
    const float z = Get<float>(v + kPosition + 8) + Get<float>(v + kMoveSpeed + 8) * steps;
    Put<float>(v + kPosition, x);
    Put<float>(v + kPosition + 4, y);
    Put<float>(v + kPosition + 8, z);
    const float turn = Get<float>(v + kTurnSpeedZ) * steps;
    if (turn != 0.0f) {
      double s, c;
      SinCos(turn, s, c);
      for (uint32_t axis : {kRight, kForward, kUp}) {
        const double ax = Get<float>(v + axis), ay = Get<float>(v + axis + 4);
        Put<float>(v + axis, static_cast<float>(ax * c - ay * s));
        Put<float>(v + axis + 4, static_cast<float>(ay * c + ax * s));
      }
    }
    Put<float>(v + kHeading, static_cast<float>(Atan2(-Get<float>(v + kForward), Get<float>(v + kForward + 4))));
    for (uint32_t ped : peds_) {
      if (!Get<uint8_t>(ped + kInVehicle) || Get<uint32_t>(ped + kPedVehicle) != v) continue;
      Put<float>(ped + kPosition, x);
      Put<float>(ped + kPosition + 4, y);
      Put<float>(ped + kPosition + 8, z);
    }
    SyncBody(v);
  }
  for (uint32_t ped : peds_) {
    if (Get<uint8_t>(ped + kInVehicle)) continue;
    Put<float>(ped + kPosition, Get<float>(ped + kPosition) + Get<float>(ped + kMoveSpeed) * steps);
    Put<float>(ped + kPosition + 4, Get<float>(ped + kPosition + 4) + Get<float>(ped + kMoveSpeed + 4) * steps);
  }
}

// The enter-and-exit button as the scenario's key inputs leave it this
// frame: held, and pressed since the last frame.
void TaxiPiece::ReadButton() {
  const std::vector<Input>& inputs = world_.scenario().inputs;
  pressed_ = false;
  for (; nextInput_ < inputs.size() && inputs[nextInput_].frame <= world_.frame(); ++nextInput_) {
    const Input& in = inputs[nextInput_];
    if (in.key != kEnterExitKey) continue;
    switch (in.kind) {
      case InputKind::KeyDown:
        pressed_ = pressed_ || !held_;
        held_ = true;
        break;
      case InputKind::KeyTap:  // down and up again between two frames
        pressed_ = true;
        held_ = false;
        break;
      case InputKind::KeyUp: held_ = false; break;
      default: break;
    }
  }
}

// What the game's player code asks each frame: in a vehicle, the exit
// button's state and press, and the leave-car objective on a press; on
// foot, the enter-as-driver objective on a press near a car.
void TaxiPiece::PlayerCode() {
  const uint32_t player = world_.player();
  if (!player) return;
  const uint32_t pad = world_.pad();
  if (Get<uint8_t>(player + kInVehicle)) {
    const uint32_t vehicle = Get<uint32_t>(player + kPedVehicle);
    RunCall(kExitStateSite, "pad exit-button state query", pad, {});
    if (RunCall(kExitPressSite, "pad exit-button press query", pad, {}) & 0xFF)
      RunCall(kLeaveCarSite, "ped objective setter", player, {kObjectiveLeaveCar, vehicle});
    return;
  }
  if (!pressed_) return;
  uint32_t nearest = 0;
  float best = kEnterReach * kEnterReach;
  for (uint32_t v : vehicles_) {
    const float dx = Get<float>(v + kPosition) - Get<float>(player + kPosition);
    const float dy = Get<float>(v + kPosition + 4) - Get<float>(player + kPosition + 4);
    if (dx * dx + dy * dy < best) {
      best = dx * dx + dy * dy;
      nearest = v;
    }
  }
  if (nearest) RunCall(kEnterAsDriverSite, "ped objective setter", player, {kObjectiveEnterAsDriver, nearest});
}

// The game's E8 call at the site, to whatever it calls now (the game's
// function, or the plug-in's hook written over the call).
uint32_t TaxiPiece::RunCall(uint32_t site, const char* fake, uint32_t self, const std::vector<uint32_t>& args) {
  if (Get<uint8_t>(site) != 0xE8) return 0;
  const uint32_t target = site + 5 + Get<uint32_t>(site + 1);
  return world_.host().CallGameCode(target, FakeSpecs()[static_cast<size_t>(FindFake(fake))], self, args.data());
}

void TaxiPiece::Draw() {
  if (!street_) return;
  // What the game's pre-render of a cab does with its steer angle: the
  // right-front wheel turns about the vertical.
  for (uint32_t cab : cabs_) {
    double s, c;
    SinCos(Get<float>(cab + kSteerAngle), s, c);
    const uint32_t wheel = Get<uint32_t>(cab + kRightFrontWheel);
    Put<float>(wheel + kFrameModelling, static_cast<float>(c));
    Put<float>(wheel + kFrameModelling + 4, static_cast<float>(s));
  }
}

// The nearest block the segment enters (one that starts inside a block
// does not hit it), by slabs; the hit carries the normal of the face it
// entered through.
bool TaxiPiece::LineOfSight(const float (&from)[3], const float (&to)[3], float (&point)[3], float (&normal)[3],
                            uint32_t& entity) const {
  const float d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
  float best = 2.0f;
  for (const Box& box : boxes_) {
    float enter = -1e30f, leave = 1e30f;
    int axis = -1;
    bool missed = false;
    for (int a = 0; a < 3 && !missed; ++a) {
      if (std::fabs(d[a]) < 1e-9f) {
        missed = from[a] < box.lo[a] || from[a] > box.hi[a];
        continue;
      }
      float t0 = (box.lo[a] - from[a]) / d[a], t1 = (box.hi[a] - from[a]) / d[a];
      if (t0 > t1) std::swap(t0, t1);
      if (t0 > enter) {
        enter = t0;
        axis = a;
      }
      leave = std::min(leave, t1);
      missed = enter > leave;
    }
    if (missed || axis < 0 || enter < 0.0f || enter > 1.0f || enter >= best) continue;
    best = enter;
    entity = box.entity;
    for (int a = 0; a < 3; ++a) {
      normal[a] = a == axis ? (d[a] > 0 ? -1.0f : 1.0f) : 0.0f;
      point[a] = from[a] + enter * d[a];
    }
  }
  return best <= 1.0f;
}

uint32_t TaxiPiece::Answer(int local, uintptr_t self, const uintptr_t*) {
  switch (local) {
    case 1: return rwObject_;
    case 2: {
      const auto ped = static_cast<uint32_t>(self);
      pools_->FreePed(ped);
      for (size_t i = 0; i < peds_.size(); ++i)
        if (peds_[i] == ped) peds_.erase(peds_.begin() + static_cast<std::ptrdiff_t>(i));
      return ped;
    }
    default: return 0;
  }
}

bool TaxiPiece::AnswerShared(std::string_view name, uintptr_t self, const uintptr_t* args, uint32_t& result) {
  if (!street_) return false;
  if (name == "CGame::Process") {
    // The game's world moves inside its process step, after the plug-in's
    // handler in front of it; the stock answer stands.
    Step(static_cast<float>(1.0 / world_.scenario().fps));
    ReadButton();
    PlayerCode();
    return false;
  }
  if (name == "ground-height probe") {
    // Flat ground at 0, found from any point above it.
    const bool found = FloatOf(args[2]) >= 0.0f;
    Put<uint8_t>(args[3], found ? 1 : 0);
    result = Bits(0.0f);
    return true;
  }
  if (name == "line-of-sight query") {
    // (from, to, hit out, entity out, buildings, vehicles, peds, objects, ...)
    if (!(args[4] & 0xFF) && !(args[7] & 0xFF)) {
      result = 0;
      return true;
    }
    float from[3], to[3], point[3], normal[3];
    std::memcpy(from, P(args[0]), 12);
    std::memcpy(to, P(args[1]), 12);
    uint32_t entity = 0;
    result = LineOfSight(from, to, point, normal, entity) ? 1 : 0;
    if (result) {
      std::memcpy(P(args[2]), point, 12);
      std::memcpy(P(args[2] + 0x10), normal, 12);
      Put<uint32_t>(args[3], entity);
    }
    return true;
  }
  if ((name == "pad exit-button press query" || name == "pad exit-button state query") && self == world_.pad()) {
    // The query answers in al; the rest of eax is what the game left there.
    result = (name == "pad exit-button press query" ? pressed_ : held_ || pressed_) ? 1 : 0;
    return true;
  }
  if (name == "entity visibility test") {
    result = (Get<uint8_t>(self + kFlags52) & kVisible) ? 1 : 0;
    return true;
  }
  if (name == "ped objective setter") {
    const auto ped = static_cast<uint32_t>(self);
    const auto objective = static_cast<uint32_t>(args[0]);
    const auto target = static_cast<uint32_t>(args[1]);
    Put<uint32_t>(ped + kObjective, objective);
    if (objective == kObjectiveEnterAsPassenger && target) SeatIn(ped, target);
    if (objective == kObjectiveLeaveCar) {
      Put<uint32_t>(ped + kPedVehicle, 0);
      Put<uint8_t>(ped + kInVehicle, 0);
      Put<int32_t>(ped + kPedState, kPedStateIdle);
    }
    result = 0;
    return true;
  }
  if (name == "CPopulation::AddPed") {
    const auto model = static_cast<int16_t>(args[1]);
    float at[3];
    std::memcpy(at, P(args[2]), 12);
    result =
        AddPed(model, "added ped" + std::to_string(peds_.size()), at[0], at[1], at[2], static_cast<int32_t>(args[0]));
    return true;
  }
  return false;
}

}  // namespace scenario
