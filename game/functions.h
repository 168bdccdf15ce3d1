#pragma once
// The game's own functions the plug-in calls, by name, each at the running
// build's address from the address table. Callers decide whether the game
// may be called (a verified build, a verified menu binding); these only call.
#include <cstddef>
#include <cstdint>

#include "game/entity.h"
#include "game/hud.h"
#include "game/pad.h"
#include "game/rw_types.h"

namespace game {

namespace font {
void PrintString(float x, float y, const char16_t* text);
void SetScale(float x, float y);
void SetColor(const CRGBA& colour);
void SetFontStyle(int16_t style);
void SetJustifyOff();
void SetRightJustifyOff();
void SetCentreOff();
void SetBackgroundOff();
void SetPropOn();
void SetWrapx(float x);
void SetDropShadowPosition(int16_t position);
void SetDropColor(const CRGBA& colour);
void DrawFonts();
// The two calls that centre the text on its x within a width.
void CentreOn();
void SetCentreSize(float width);
}  // namespace font

namespace sprite2d {
void DrawRect(const CRect& rect, const CRGBA& colour);
}  // namespace sprite2d

namespace hud {
// The game may keep the pointer until its next message: pass lasting storage.
void SetHelpMessage(const char16_t* text, bool quick, bool permanent);
}  // namespace hud

// CPad::GetPad(number).
void* GetPad(int32_t number);
CPed* FindPlayerPed();

namespace rw {
RwFrame* FrameUpdateObjects(RwFrame* frame);
RwMatrix* FrameGetLTM(RwFrame* frame);
SkinHierarchy* SkinClumpHierarchy(RwObjectHeader* clump);
// The hierarchy's node index of a bone id; negative when it has none.
int32_t SkinBoneIndex(SkinHierarchy* hierarchy, int32_t boneId);
// A render state's value (as a 32-bit word) and its setter.
uint32_t RenderStateGet(int32_t state);
void RenderStateSet(int32_t state, uint32_t value);
// Immediate-mode 3D lines over vertices in world space: the transform
// answers null when the game could not take the vertices.
void* Im3DTransform(RwIm3DVertex* vertices, int32_t count, RwMatrix* matrix, uint32_t flags);
void Im3DRenderLine(int32_t first, int32_t second);
void Im3DEnd();
}  // namespace rw

namespace particle {
// A particle of the type at the position moving with the velocity, its
// lifespan in ms.
void Add(int32_t type, const RwV3d& position, const RwV3d& velocity, CEntity* entity, float size,
         int32_t rotationSpeed, int32_t rotation, int32_t startFrame, int32_t lifespanMs);
}  // namespace particle

// A scene pass of the game's streaming: bracketed by Begin and End, a full
// pass loads the scene around the point (First then Second), a light one
// services what is pending; Last asks for what lies around the point.
namespace scene {
void Begin();
void FullFirst(const RwV3d& point);
void FullSecond(const RwV3d& point);
void Light();
void Last(const RwV3d& point);
void End();
// The game's own answer whether collision is loaded at the point (x, y).
bool IsCollisionLoaded(const float (&point)[2]);
}  // namespace scene

namespace anim {
// Blends an animation of a group onto a ped's clump at a blend speed; the
// association that plays it, or null.
CAnimBlendAssociation* Blend(RwObjectHeader* clump, int32_t group, int32_t animation, float blendSpeed);
// The first of the clump's associations, or null.
CAnimBlendAssociation* FirstAssociation(RwObjectHeader* clump);
// The index of the animation block of that name in the block table;
// negative when there is none.
int32_t BlockIndex(const char* name);
// The group's own association of an animation (its template), or null.
CAnimBlendAssociation* GroupAssociation(int32_t group, int32_t animation);
}  // namespace anim

// Takes an entity out of the game world; it stays allocated.
void RemoveFromWorld(CEntity* entity);
// Puts an entity (back) into the game world.
void AddToWorld(CEntity* entity);
// The game's own test whether an entity is being seen (thiscall).
bool IsEntityVisible(CEntity* entity);
// The vehicle's routine that puts out a fire burning it (thiscall); it
// follows the vehicle's fire pointer.
void ExtinguishVehicleFire(CVehicle* vehicle);
// The densities of the zone at a position, from the game's zone query: the
// record's two 16-bit values (cars at 0, peds at 44).
struct ZoneDensities {
  int32_t car = 0;
  int32_t ped = 0;
};
ZoneDensities QueryZoneDensities(const RwV3d& position);
// The game's curve code (cdecl): the speed factor of the curve between two
// points and directions, and the point and speed at a time fraction of a
// curve that takes timeMs.
float CurveSpeedScale(const RwV3d& start, const RwV3d& end, float startDirX, float startDirY, float endDirX,
                      float endDirY);
void CurvePoint(const RwV3d& start, const RwV3d& end, const RwV3d& startDir, const RwV3d& endDir, float t,
                int32_t timeMs, RwV3d& point, RwV3d& speed);
// The game's nearest path node of a type within maxDistance of the
// position (a member of the path finder, whose object starts the node
// table); the node index, or 9650 and above for none.
int32_t FindNearestPathNode(const RwV3d& position, int32_t nodeType, float maxDistance);
// Puts the car's autopilot on the road system where it stands (cdecl).
void JoinCarWithRoadSystem(CVehicle* car);
// The game's own millisecond timer (CTimer::m_snTimeInMilliseconds); 0
// when the running build has none or it is not readable.
uint32_t GameTimeMs();
// Makes a ped of the type and model at the position (flags 0); null when
// the game could not.
CPed* AddPed(int32_t pedType, int32_t model, const RwV3d& position, int32_t flags);
// Calls the setter in the entity's vtable slot; the caller has checked that
// the vtable is readable.
void SetEntityModelIndex(GameAddr setter, CEntity* entity, int32_t model);
// Calls a model info entry's RW object getter from its vtable slot: the
// loaded model's RW object, or null.
void* ModelInfoRwObject(GameAddr getter, CModelInfo* info);

namespace ped {
// The ped's objective towards a point (24 walk there, 25 run there).
void SetObjective(CPed* ped, int32_t objective, RwV3d point);
// The point the ped heads for and how near counts as there.
void SetSeek(CPed* ped, RwV3d point, float arriveWithin);
// 1 still, 2 walking, 4 running.
void SetMoveState(CPed* ped, int32_t moveState);
}  // namespace ped

// Turns a matrix about z to the heading, keeping its position (thiscall).
void SetRotateZOnly(RwMatrix* matrix, float heading);

// The game's line-of-sight test between two points, with what it may hit.
struct LineOfSightFlags {
  bool buildings = true;
  bool vehicles = false;
  bool peds = false;
  bool objects = true;
  bool dummies = true;
  bool ignoreSeeThrough = false;
  bool ignoreSomeObjects = false;
};
bool IsLineOfSightClear(const RwV3d& from, const RwV3d& to, const LineOfSightFlags& flags);

namespace streaming {
void RequestModel(int32_t streamingId, int32_t flags);
// A special character: the model of slot (model - 109) loaded by name.
void RequestSpecialChar(int32_t slot, const char* name, int32_t flags);
}  // namespace streaming

// The three ped routines (thiscall, no argument) that stopping a ped where it
// stands runs, in this order.
void PedIdleRoutine1(CPed* ped);
void PedIdleRoutine2(CPed* ped);
void PedIdleRoutine3(CPed* ped);

// An entity's deleting destructor, the entry of its vtable slot 2 (thiscall;
// flags 1 frees the memory).
void CallDeletingDestructor(GameAddr destructor, CEntity* entity, uint32_t flags);

// The pad queries the club's and the taxi's call-site hooks stand in front
// of (thiscall, the pad as the object). Each answers the whole eax the game's
// query leaves, whether its result is a truth value or a number.
namespace pad {
uint32_t ExitPress(CPad* pad);
uint32_t ExitState(CPad* pad);
uint32_t GetWeapon(CPad* pad);
uint32_t QueryA(CPad* pad);
uint32_t QueryB(CPad* pad);
uint32_t JumpJustDown(CPad* pad);
}  // namespace pad

namespace ped {
// The game's ped damage routine (thiscall, the victim as the object), its
// five arguments as the game passes them.
bool InflictDamage(CPed* victim, CEntity* attacker, uint32_t weapon, float damage, uint32_t piece, uint32_t direction);
// The ped objective routine with a target (objective 8 attacks it).
uint32_t SetObjectiveTarget(CPed* ped, uint32_t objective, void* target);
// The ped call the club makes right after an attack objective, with the target.
void TargetCall(CPed* ped, CPed* target);
}  // namespace ped

// The game's melee fire routine (thiscall on its own object).
bool FireMelee(void* weapon, CPed* shooter, uint32_t source);

// Moves an entity to a point through the entry of its vtable slot 11
// (thiscall); the caller has read the entry from a readable vtable.
void TeleportEntity(GameAddr teleport, CEntity* entity, RwV3d point);
constexpr uint32_t kEntityTeleportSlot = 11;

// The ground height below (x, y) searched from z; found is set when there is
// ground.
float FindGroundZ(float x, float y, float z, bool* found);

// Pushes a changed placement matrix (the entity's, at offset 4) to its
// RenderWare matrix (thiscall on the matrix).
void UpdateMatrixRw(void* matrix);
// Pushes the entity's RenderWare matrix to its frame (thiscall).
void UpdateEntityRwFrame(CEntity* entity);
// The game's routine that follows a moved entity's matrix and frame updates.
void EntityAfterMove(CEntity* entity);
// The game sets up the ped's in-car animations for the car (1: as driver).
void PedSetUpInCarAnims(CPed* ped, CVehicle* car, int32_t asDriver);
// Gives a ped on foot one of the eight wander directions (0..7).
void PedSetWanderDirection(CPed* ped, int32_t direction);
// Switches a vehicle from its rails to real physics (cdecl, the vehicle).
void VehicleToPhysics(CVehicle* car);
// Registers the holder as a reference to the entity, so the game clears it
// when the entity goes (thiscall on the referenced entity).
void RegisterEntityReference(CEntity* entity, CEntity** holder);

// Advances the clump's animations by a step in seconds (cdecl), with the
// game's flag as its last argument.
void AnimUpdateClump(RwObjectHeader* clump, float seconds, bool flag);

// The stock CEntity::PreRender (thiscall).
void EntityPreRender(CEntity* entity);

// The game's own CAutomobile::ProcessControl, whatever the vtable's slot
// holds now (thiscall).
void AutomobileProcessControl(CVehicle* car);
// The automobile vtable's ProcessControl slot (the ninth entry).
constexpr uint32_t kAutomobileProcessControlSlot = 8;
// The game's music volume setter on its audio object (thiscall).
void SetMusicVolume(void* audio, uint8_t volume);

// The city drivers' seat and exit routines, all thiscall.
// Sets a seated ped's matrix onto its vehicle's seat (the first of the four
// steps that end with UpdateMatrixRw, UpdateEntityRwFrame, EntityAfterMove).
void PedPlaceInSeat(CPed* ped);
// Takes the vehicle's driver out of it (in the stack-safe form,
// game/stack_safe_call.h).
void VehicleRemoveDriver(CVehicle* car);
// Takes that passenger out of the vehicle.
void VehicleRemovePassenger(CVehicle* car, CPed* ped);
// The two ped routines that set a ped out of a car on its feet: the first
// with 0 (in the stack-safe form, game/stack_safe_call.h), the second
// without argument.
void PedOutOfCarRoutine1(CPed* ped, int32_t value);
void PedOutOfCarRoutine2(CPed* ped);

// ---- what the city's spawners ask of the game
// A vehicle's memory from the game's vehicle pool (cdecl); null when the
// pool is full.
void* AllocateVehicle(uint32_t bytes);
// Builds an automobile of the model in memory from AllocateVehicle
// (thiscall); false, with nothing called, when the running build has no
// known constructor.
bool HasAutomobileConstructor();
CVehicle* ConstructAutomobile(void* memory, int32_t model, uint8_t createdBy);
// The offset the game adds to 4 for a ped of the model's type (cdecl).
uint8_t PedTypeOffsetOfModel(int32_t model);
// CAutomobile::Fix (thiscall).
void RepairAutomobile(CVehicle* car);
// The automobile's own placement on the road surface below it (thiscall).
void PlaceAutomobileOnRoad(CVehicle* car);
// How far the entity's model reaches below its centre (thiscall).
float EntityBaseOffset(CEntity* entity);
// The vehicle's own answer how high its centre rides above the road, from
// the entry of its vtable at byte 0x94 (thiscall); NaN when the entry cannot
// be read.
constexpr uint32_t kVehicleHeightAboveRoadSlot = 0x94 / 4;
float VehicleHeightAboveRoad(CVehicle* car);
// Puts out a fire object (thiscall on the fire).
void ExtinguishFire(CFire* fire);

// What a world test may hit.
struct WorldTestFlags {
  bool buildings = true;
  bool vehicles = false;
  bool peds = false;
  bool objects = false;
  bool dummies = true;
  bool seeThrough = false;
};
// The collision point the vertical line test fills (the game writes a record
// of its own size; the buffer is larger).
struct LineHit {
  RwV3d position;
  uint32_t unused0C;
  RwV3d normal;
  uint8_t unused1C[0x80 - 0x1C];
};
static_assert(offsetof(LineHit, normal) == 0x10);
// The game's line of sight (start, end, collision point out, entity out,
// buildings, vehicles, peds, objects, dummies, see-through, ignore camera,
// shoot-through): whether anything was hit.
using LineOfSightSignature = bool(const RwV3d*, const RwV3d*, LineHit*, Ptr32<CEntity>*, bool, bool, bool, bool, bool,
                                  bool, bool, bool);
// The game's call: (point x, y, start height), lowest height, collision point
// out, hit entity out, then the flags buildings, vehicles, peds, objects,
// dummies and see-through, and a last argument passed as a whole 32-bit zero;
// whether anything was hit.
using VerticalLineSignature = bool(const RwV3d*, float, LineHit*, Ptr32<CEntity>*, bool, bool, bool, bool, bool, bool,
                                   uint32_t);
// The vertical line from the start point to the height endZ: whether it hit,
// where (hit.position) and what (entity, may stay null).
bool VerticalLineTest(const RwV3d& start, float endZ, LineHit& hit, CEntity*& entity, const WorldTestFlags& flags);
// The first entity a sphere touches, ignoring one; null when none.
CEntity* SphereTestWorld(const RwV3d& centre, float radius, const CEntity* ignore, const WorldTestFlags& flags);
// The RW camera the scene draws with; 0 while the game has none or the
// pointer cannot be read.
GameAddr SceneCamera();
// False when the sphere lies wholly outside the camera's view frustum.
struct RwSphere {
  RwV3d centre;
  float radius;
};
bool IsSphereInFrustum(GameAddr camera, const RwSphere& sphere);

// A vehicle's own BlowUpCar, as read from its vtable (thiscall, the culprit
// entity or null as its only argument).
void BlowUpVehicle(GameAddr blowUpCar, CVehicle* car, CEntity* culprit);

}  // namespace game
