#pragma once
// A street of the synthetic 1.0 EN game for the private taxi: the game's
// vehicle and ped pools at their addresses (slots, flag bytes, handles), the
// player on foot, a cab of model 188 without a driver, traffic (vehicles of
// any model, bikes, drivers, peds on foot, in vehicles or dead), and fakes of
// the game's answers the taxi asks for: the ground (flat at height 0, with
// ramps and holes), the line of sight (against boxes, each face with its
// normal or one normal for the whole box), the entity visibility (the
// entity's visible bit), the ped objective setter (17 seats the ped in the
// target, 16 puts it out) and the pad's exit button. Shared by the tests
// and the simulator; made-up data only.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/vec.h"
#include "game/entity.h"
#include "game/pool.h"
#include "sim/synthetic_game.h"

namespace sim {

using core::Vec2;
using core::Vec3;

class TaxiStreet {
 public:
  // The pools, the player at (0, -8, 0) facing +y and the cab at the origin
  // facing +y; the fakes registered (FindPlayerPed answers the player).
  TaxiStreet(SyntheticGame& game, int32_t vehicleSlots = 32, int32_t pedSlots = 32);
  TaxiStreet(const TaxiStreet&) = delete;
  TaxiStreet& operator=(const TaxiStreet&) = delete;

  CPed* player() const { return player_; }
  CVehicle* cab() const { return cab_; }

  // ---- vehicles: visible and collidable, no driver, at rest. Null when
  // the pool is full.
  CVehicle* AddVehicle(int16_t model, Vec3 position, Vec2 forward = {0, 1}, int32_t vehicleType = 0);
  int32_t IndexOf(const CVehicle* vehicle) const;
  // The slot is free (its vehicle gone); then taken by a new vehicle.
  void FreeVehicle(const CVehicle* vehicle);
  void ReuseVehicleSlot(const CVehicle* vehicle);
  game::Pool& vehiclePool() { return *vehiclePool_; }
  int32_t vehicleSlots() const { return vehicleSlots_; }

  // The street the simulator's bridge runs on: the cab's lane along +x at
  // y = 0 and a free lane to its left at y = 3.5; a slow car 40 m ahead in
  // the cab's lane driven by a ped of the game, a car parked on the right
  // at x = 120, a ped walking across the street at x = 30.
  struct BridgeStreet {
    CVehicle* slowCar;
    CVehicle* parkedCar;
    CPed* slowDriver;
    CPed* crossingPed;
  };
  BridgeStreet AddBridgeStreet();

  // Traffic round the cab, the same every time: a car driven by a ped of the
  // game and one driven by nobody, a bike, a parked car that is invisible
  // but collidable and one that is neither (gone from the world), a van far
  // away; a walker, a ped sitting in the driven car and a dead ped.
  struct Traffic {
    CVehicle* drivenCar;
    CVehicle* parkedCar;
    CVehicle* bike;
    CVehicle* invisibleCar;
    CVehicle* goneCar;
    CVehicle* farVan;
    CPed* driver;
    CPed* walker;
    CPed* deadPed;
  };
  Traffic AddTraffic();

  // ---- peds: alive (health 100 at the stock layout), standing idle.
  CPed* AddPed(int16_t model, Vec3 position, int32_t pedType = 4);
  int32_t IndexOf(const CPed* ped) const;
  void FreePed(const CPed* ped);
  // No player: FindPlayerPed answers null and the player's slot is free.
  void RemovePlayer();

  // ---- fields by their game offsets.
  static void Place(void* entity, Vec3 position, Vec2 forward = {0, 1});
  static Vec3 PositionOf(const void* entity);
  // Game units per 1/50 s.
  static void SetMoveSpeed(void* entity, Vec2 perStep);
  static void SetVisible(void* entity, bool visible);
  static void SetCollidable(void* entity, bool collidable);
  static void SetDriver(CVehicle* vehicle, const CPed* driver);
  static void SeatIn(CPed* ped, CVehicle* vehicle, int32_t pedState = 50);
  static void PutOut(CPed* ped, int32_t pedState = 1);
  static void SetPedState(CPed* ped, int32_t state);
  static int32_t Objective(const CPed* ped);
  static void SetObjective(CPed* ped, int32_t objective);
  static void SetDoor(CPed* ped, uint16_t door);
  static uint8_t CabByte(const CVehicle* vehicle, int32_t i);  // 0x1CD + i
  static Vec2 MoveSpeedOf(const void* entity);                 // game units per 1/50 s
  static Vec2 ForwardOf(const void* entity);
  // Radians per 1/50 s about the vertical.
  static void SetTurnSpeed(void* entity, float perStep);
  static float TurnSpeedOf(const void* entity);
  static void SetDamageEntity(CVehicle* vehicle, const void* entity);
  static uint8_t Flags51(const void* entity);

  // ---- the game's frame: its time step (in 1/50 s) and a kinematic stand-in
  // for the physics.
  void SetTimeStep(float step);
  // Over `seconds` every vehicle of the pool moves by its move speed and
  // turns by its turn speed times turnEfficiency (its right, forward and up
  // axes about the vertical); the peds seated in it move with it, peds on
  // foot by their own move speed. The game's time step becomes `seconds`.
  void Step(float seconds);
  float turnEfficiency = 1.0f;
  int32_t matrixUpdates = 0;  // calls of the matrix update and the frame
  int32_t frameUpdates = 0;   // update, on any entity but the pool's peds

  // ---- the world the fakes answer from.
  // The ground rises linearly along y from z0 at y0 to z1 at y1 between x0
  // and x1; in between and outside, the flat ground is 0.
  void AddRamp(float x0, float x1, float y0, float y1, float z0, float z1);
  // No ground at all inside the rectangle.
  void AddHole(float x0, float x1, float y0, float y1);
  // A solid box; a line of sight that enters it hits the face it enters
  // through, reported with that face's normal unless the box has one
  // normal for every face.
  void AddBox(Vec3 lo, Vec3 hi, int16_t model, std::optional<Vec3> normal = std::nullopt);
  // The ground height under (x, y) as the fake answers it; nothing in a hole.
  std::optional<float> GroundAt(float x, float y) const;

  // ---- the cab's presentation. Model infos 28 (the cosmetic driver's
  // model) and 188 (the cab, with its front seat), both loaded; the game's
  // AddPed makes a ped in the street's pool with a clump, a vtable whose
  // deleting destructor frees its slot, and an empty animation list; the
  // in-car animation set-up, the after-move routine and the clump animation
  // update are counted.
  void SetModelLoaded(int32_t model, bool loaded);
  void SetCabFrontSeat(Vec3 seat);  // the floats of model 188's front seat
  bool addPedFails = false;
  struct AddPedCall {
    int32_t pedType;
    int32_t model;
    Vec3 position;
    int32_t flags;
    CPed* ped;
  };
  std::vector<AddPedCall> addPedCalls;
  std::vector<int32_t> modelRequests;
  int32_t inCarAnimSetUps = 0;
  int32_t afterMoves = 0;
  int32_t clumpUpdates = 0;
  int32_t worldRemovals = 0;
  int32_t deletions = 0;
  // An animation association on the ped's clump (the game's association
  // vtable; the newest first).
  CAnimBlendAssociation* AddAssociation(CPed* ped, int16_t animation);
  // The association of the animation on the ped's clump, or null.
  CAnimBlendAssociation* AssociationOf(const CPed* ped, int16_t animation) const;
  // The vehicle's right-front wheel frame, turned by the angle (rad).
  void SetRightFrontWheel(CVehicle* vehicle, float angle);
  // The pool handle of an entity of the street's pools.
  int32_t HandleOf(const CVehicle* vehicle) const;
  int32_t HandleOf(const CPed* ped) const;
  static float SteerAngleOf(const CVehicle* vehicle);  // m_fSteerAngle
  static void SetSteerAngle(CVehicle* vehicle, float angle);

  // Draws the cab as the game draws an automobile: through the PreRender
  // slot of the game's CAutomobile vtable (the plug-in's hook once it
  // patched the slot), with ecx the cab. The game's own PreRender behind it
  // must have a fake.
  void PreRenderCab();

  // ---- the radar blip table: 75 entries, all free.
  void SetBlip(int32_t index, int32_t type, int32_t handle, int16_t sprite, Vec2 at);
  void ClearBlip(int32_t index);

  // Pad 0's exit button as both pad queries answer it (press and state).
  uint8_t exitButton = 0;
  // What the objective setter answers in eax.
  uint32_t objectiveAnswer = 0;
  struct ObjectiveCall {
    CPed* ped;
    int32_t objective;
    void* target;
  };
  std::vector<ObjectiveCall> objectiveCalls;
  int32_t groundQueries = 0;
  int32_t sightQueries = 0;
  int32_t padQueries = 0;

 private:
  struct Ramp {
    float x0, x1, y0, y1, z0, z1;
  };
  struct Hole {
    float x0, x1, y0, y1;
  };
  struct Box {
    Vec3 lo, hi;
    CEntity* entity;
    std::optional<Vec3> normal;
  };
  void RegisterFakes();
  void RegisterPresentationFakes();
  bool LineOfSight(Vec3 from, Vec3 to, Vec3& point, Vec3& normal, CEntity*& entity) const;

  SyntheticGame& game_;
  game::Pool* vehiclePool_ = nullptr;
  uint8_t* vehicleEntries_ = nullptr;
  uint8_t* vehicleFlags_ = nullptr;
  int32_t vehicleSlots_ = 0;
  game::Pool* pedPool_ = nullptr;
  uint8_t* pedEntries_ = nullptr;
  uint8_t* pedFlags_ = nullptr;
  int32_t pedSlots_ = 0;
  void* pad_ = nullptr;
  CPed* player_ = nullptr;
  CVehicle* cab_ = nullptr;
  std::vector<Ramp> ramps_;
  std::vector<Hole> holes_;
  std::vector<Box> boxes_;
  uint8_t* modelInfos_ = nullptr;  // models 28 and 188
  bool modelLoaded_[2] = {true, true};
  uint32_t* pedVtable_ = nullptr;
  std::vector<std::pair<const void*, CAnimBlendAssociation*>> associations_;  // clump, association
};

}  // namespace sim
