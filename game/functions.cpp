/*
 * Wraps each game function the plug-in uses in a typed C++ call: At looks up the running build's
 * address for a symbol, and CallGame or CallGameThis calls it with the argument list spelled out
 * in the template signature. CallGameThis is used for the thiscall routines, with the object as
 * the first argument. Most wrappers pass their arguments straight through. A few copy inputs into
 * locals before handing the game writable pointers, unpack flag structs into separate bools, or
 * read results out of a buffer the game fills. Reads of game globals first check for a nonzero,
 * readable address and return 0 or NaN otherwise.
 */
#include "game/functions.h"

#include <cmath>

#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/code.h"
#include "game/stack_safe_call.h"

namespace game {

namespace {
// Turns the resolved address of a symbol into the GameAddr the call helpers take.
// HasAutomobileConstructor below treats a zero result as a build without that routine.
GameAddr At(Sym s) { return static_cast<GameAddr>(Resolve(s)); }
}  // namespace

namespace font {
// The font wrappers only forward their arguments. Text drawn through them follows whatever font
// state the game already holds, so callers set scale, colour and style before PrintString.
void PrintString(float x, float y, const char16_t* text) {
  CallGame<void(float, float, const char16_t*)>(At(Sym::FontPrintString), x, y, text);
}
void SetScale(float x, float y) { CallGame<void(float, float)>(At(Sym::FontSetScale), x, y); }
// The game's setter takes a pointer, so the caller's colour is passed by address. It only has to
// live for the duration of the call.
void SetColor(const CRGBA& colour) { CallGame<void(const CRGBA*)>(At(Sym::FontSetColor), &colour); }
void SetFontStyle(int16_t style) { CallGame<void(int16_t)>(At(Sym::FontSetFontStyle), style); }
void SetJustifyOff() { CallGame<void()>(At(Sym::FontSetJustifyOff)); }
void SetRightJustifyOff() { CallGame<void()>(At(Sym::FontSetRightJustifyOff)); }
void SetCentreOff() { CallGame<void()>(At(Sym::FontSetCentreOff)); }
void SetBackgroundOff() { CallGame<void()>(At(Sym::FontSetBackgroundOff)); }
void SetPropOn() { CallGame<void()>(At(Sym::FontSetPropOn)); }
void SetWrapx(float x) { CallGame<void(float)>(At(Sym::FontSetWrapx), x); }
void SetDropShadowPosition(int16_t position) { CallGame<void(int16_t)>(At(Sym::FontSetDropShadowPosition), position); }
void SetDropColor(const CRGBA& colour) { CallGame<void(const CRGBA*)>(At(Sym::FontSetDropColor), &colour); }
void DrawFonts() { CallGame<void()>(At(Sym::FontDrawFonts)); }
void CentreOn() { CallGame<void()>(At(Sym::FontCentreOn)); }
void SetCentreSize(float width) { CallGame<void(float)>(At(Sym::FontSetCentreSize), width); }
}  // namespace font

namespace sprite2d {
// Both the rectangle and the colour go to the game by address, in the order rectangle then colour.
void DrawRect(const CRect& rect, const CRGBA& colour) {
  CallGame<void(const CRect*, const CRGBA*)>(At(Sym::Sprite2dDrawRect), &rect, &colour);
}
}  // namespace sprite2d

namespace hud {
void SetHelpMessage(const char16_t* text, bool quick, bool permanent) {
  CallGame<void(const char16_t*, bool, bool)>(At(Sym::HudSetHelpMessage), text, quick, permanent);
}
}  // namespace hud

// The pad comes back untyped; the pad queries further down take it as CPad*.
void* GetPad(int32_t number) { return CallGame<void*(int32_t)>(At(Sym::PadGetPad), number); }
CPed* FindPlayerPed() { return static_cast<CPed*>(CallGame<void*()>(At(Sym::FindPlayerPed))); }

namespace rw {
RwFrame* FrameUpdateObjects(RwFrame* frame) {
  return CallGame<RwFrame*(RwFrame*)>(At(Sym::RwFrameUpdateObjects), frame);
}
RwMatrix* FrameGetLTM(RwFrame* frame) { return CallGame<RwMatrix*(RwFrame*)>(At(Sym::RwFrameGetLTM), frame); }
SkinHierarchy* SkinClumpHierarchy(RwObjectHeader* clump) {
  return CallGame<SkinHierarchy*(RwObjectHeader*)>(At(Sym::SkinClumpHierarchyGetter), clump);
}
int32_t SkinBoneIndex(SkinHierarchy* hierarchy, int32_t boneId) {
  return CallGame<int32_t(SkinHierarchy*, int32_t)>(At(Sym::SkinBoneIndex), hierarchy, boneId);
}
// The game writes the state's value through the pointer, and its own return code is dropped.
// Because value starts at 0, a state the game does not write reads as 0.
uint32_t RenderStateGet(int32_t state) {
  uint32_t value = 0;
  CallGame<int32_t(int32_t, uint32_t*)>(At(Sym::RwRenderStateGet), state, &value);
  return value;
}
void RenderStateSet(int32_t state, uint32_t value) {
  CallGame<int32_t(int32_t, uint32_t)>(At(Sym::RwRenderStateSet), state, value);
}
// The game's result is returned unchanged so callers can test it for null before calling
// Im3DRenderLine and Im3DEnd. The line indices passed there refer to this vertex array.
void* Im3DTransform(RwIm3DVertex* vertices, int32_t count, RwMatrix* matrix, uint32_t flags) {
  return CallGame<void*(RwIm3DVertex*, int32_t, RwMatrix*, uint32_t)>(At(Sym::RwIm3DTransform), vertices, count,
                                                                       matrix, flags);
}
void Im3DRenderLine(int32_t first, int32_t second) {
  CallGame<int32_t(int32_t, int32_t)>(At(Sym::RwIm3DRenderLine), first, second);
}
void Im3DEnd() { CallGame<int32_t()>(At(Sym::RwIm3DEnd)); }
}  // namespace rw

namespace particle {
// Vectors go to the game by address and its returned pointer is dropped, so callers get no handle
// to the particle.
void Add(int32_t type, const RwV3d& position, const RwV3d& velocity, CEntity* entity, float size,
         int32_t rotationSpeed, int32_t rotation, int32_t startFrame, int32_t lifespanMs) {
  CallGame<void*(int32_t, const RwV3d*, const RwV3d*, CEntity*, float, int32_t, int32_t, int32_t, int32_t)>(
      At(Sym::ParticleAdd), type, &position, &velocity, entity, size, rotationSpeed, rotation, startFrame, lifespanMs);
}
}  // namespace particle

namespace scene {
void Begin() { CallGame<void()>(At(Sym::ScenePassBegin)); }
// The game's routine takes a second integer argument, and it is always passed as 0 here.
void FullFirst(const RwV3d& point) { CallGame<void(const RwV3d*, int32_t)>(At(Sym::ScenePassFullFirst), &point, 0); }
void FullSecond(const RwV3d& point) { CallGame<void(const RwV3d*)>(At(Sym::ScenePassFullSecond), &point); }
// As with FullFirst, the game's only argument is fixed at 0.
void Light() { CallGame<void(int32_t)>(At(Sym::ScenePassLight), 0); }
void Last(const RwV3d& point) { CallGame<void(const RwV3d*)>(At(Sym::ScenePassLast), &point); }
void End() { CallGame<void()>(At(Sym::ScenePassEnd)); }
// The two-float array decays to a pointer to x, with y right after it.
bool IsCollisionLoaded(const float (&point)[2]) {
  return CallGame<bool(const float*)>(At(Sym::CollisionLoadedTest), point);
}
}  // namespace scene

namespace anim {
CAnimBlendAssociation* Blend(RwObjectHeader* clump, int32_t group, int32_t animation, float blendSpeed) {
  return CallGame<CAnimBlendAssociation*(RwObjectHeader*, int32_t, int32_t, float)>(At(Sym::AnimBlend), clump, group,
                                                                                    animation, blendSpeed);
}
CAnimBlendAssociation* FirstAssociation(RwObjectHeader* clump) {
  return CallGame<CAnimBlendAssociation*(RwObjectHeader*)>(At(Sym::AnimFirstAssociation), clump);
}
int32_t BlockIndex(const char* name) { return CallGame<int32_t(const char*)>(At(Sym::AnimBlockIndex), name); }
CAnimBlendAssociation* GroupAssociation(int32_t group, int32_t animation) {
  return CallGame<CAnimBlendAssociation*(int32_t, int32_t)>(At(Sym::AnimGroupAssociation), group, animation);
}
}  // namespace anim

void RemoveFromWorld(CEntity* entity) { CallGame<void(CEntity*)>(At(Sym::WorldRemove), entity); }
void AddToWorld(CEntity* entity) { CallGame<void(CEntity*)>(At(Sym::WorldAdd), entity); }
bool IsEntityVisible(CEntity* entity) { return CallGameThis<bool(CEntity*)>(At(Sym::EntityIsVisible), entity); }
void ExtinguishVehicleFire(CVehicle* vehicle) { CallGameThis<void(CVehicle*)>(At(Sym::VehicleFireRoutine), vehicle); }
// The game fills a caller-owned record of 100 bytes, zeroed first so fields it leaves alone read
// 0. The position is copied because the game takes a non-const pointer. Both densities are 16-bit
// words, at bytes 0 and 44, widened into int32.
ZoneDensities QueryZoneDensities(const RwV3d& position) {
  uint8_t record[100] = {};
  RwV3d at = position;
  CallGame<void(RwV3d*, uint8_t*)>(At(Sym::ZoneInfoQuery), &at, record);
  return {ReadGame<uint16_t>(reinterpret_cast<uintptr_t>(record)),
          ReadGame<uint16_t>(reinterpret_cast<uintptr_t>(record) + 44)};
}
// The end points are copied into locals because the game takes them as writable pointers, so the
// caller's vectors stay as they were. The directions go by value as separate x and y floats.
float CurveSpeedScale(const RwV3d& start, const RwV3d& end, float startDirX, float startDirY, float endDirX,
                      float endDirY) {
  RwV3d a = start, b = end;
  return CallGame<float(RwV3d*, RwV3d*, float, float, float, float)>(At(Sym::CurveSpeedScale), &a, &b, startDirX,
                                                                     startDirY, endDirX, endDirY);
}
// All four inputs are copied for the same reason as above. The game writes point and speed
// straight into the caller's vectors.
void CurvePoint(const RwV3d& start, const RwV3d& end, const RwV3d& startDir, const RwV3d& endDir, float t,
                int32_t timeMs, RwV3d& point, RwV3d& speed) {
  RwV3d a = start, b = end, da = startDir, db = endDir;
  CallGame<void(RwV3d*, RwV3d*, RwV3d*, RwV3d*, float, int32_t, RwV3d*, RwV3d*)>(At(Sym::CurvePoint), &a, &b, &da, &db,
                                                                                 t, timeMs, &point, &speed);
}
// The object the member is called on is the resolved PathNodes address itself; no pointer is read
// from it. The position is split into three floats, and the four trailing arguments are fixed at
// 1, 0, 0, 0.
int32_t FindNearestPathNode(const RwV3d& position, int32_t nodeType, float maxDistance) {
  void* pathFinder = reinterpret_cast<void*>(Resolve(Sym::PathNodes));
  return CallGameThis<int32_t(void*, float, float, float, int32_t, float, int32_t, int32_t, int32_t, int32_t)>(
      At(Sym::NearestPathNode), pathFinder, position.x, position.y, position.z, nodeType, maxDistance, 1, 0, 0, 0);
}
void JoinCarWithRoadSystem(CVehicle* car) { CallGame<void(CVehicle*)>(At(Sym::JoinRoadSystem), car); }
// Reads the 4-byte timer only after checking that the address is nonzero and readable. A 0 result
// therefore means either "no timer" or a timer that really reads 0.
uint32_t GameTimeMs() {
  const uintptr_t at = Resolve(Sym::TimerTimeInMs);
  if (!at || !IsMemoryRangeReadable(reinterpret_cast<const void*>(at), 4)) return 0;
  return ReadGame<uint32_t>(at);
}
CPed* AddPed(int32_t pedType, int32_t model, const RwV3d& position, int32_t flags) {
  return CallGame<CPed*(int32_t, int32_t, const RwV3d*, int32_t)>(At(Sym::PopulationAddPed), pedType, model, &position,
                                                                  flags);
}
// The setter comes from the caller, who read it from the entity's vtable; this only performs the
// thiscall.
void SetEntityModelIndex(GameAddr setter, CEntity* entity, int32_t model) {
  CallGameThis<void(CEntity*, int32_t)>(setter, entity, model);
}
void* ModelInfoRwObject(GameAddr getter, CModelInfo* info) { return CallGameThis<void*(CModelInfo*)>(getter, info); }

namespace ped {
// The point goes by value, so its three floats travel on the stack as part of the call.
void SetObjective(CPed* ped, int32_t objective, RwV3d point) {
  CallGameThis<void(CPed*, int32_t, RwV3d)>(At(Sym::PedSetObjective), ped, objective, point);
}
void SetSeek(CPed* ped, RwV3d point, float arriveWithin) {
  CallGameThis<void(CPed*, RwV3d, float)>(At(Sym::PedSetSeek), ped, point, arriveWithin);
}
void SetMoveState(CPed* ped, int32_t moveState) {
  CallGameThis<void(CPed*, int32_t)>(At(Sym::PedSetMoveState), ped, moveState);
}
}  // namespace ped

void SetRotateZOnly(RwMatrix* matrix, float heading) {
  CallGameThis<void(RwMatrix*, float)>(At(Sym::MatrixSetRotateZOnly), matrix, heading);
}

// The flags are unpacked into seven separate bools, in the order the game expects: buildings,
// vehicles, peds, objects, dummies, ignore see-through, ignore some objects.
bool IsLineOfSightClear(const RwV3d& from, const RwV3d& to, const LineOfSightFlags& f) {
  return CallGame<bool(const RwV3d*, const RwV3d*, bool, bool, bool, bool, bool, bool, bool)>(
      At(Sym::WorldLineOfSight), &from, &to, f.buildings, f.vehicles, f.peds, f.objects, f.dummies, f.ignoreSeeThrough,
      f.ignoreSomeObjects);
}

namespace streaming {
void RequestModel(int32_t streamingId, int32_t flags) {
  CallGame<void(int32_t, int32_t)>(At(Sym::StreamingRequestModel), streamingId, flags);
}
void RequestSpecialChar(int32_t slot, const char* name, int32_t flags) {
  CallGame<void(int32_t, const char*, int32_t)>(At(Sym::StreamingRequestSpecialChar), slot, name, flags);
}
}  // namespace streaming

void PedIdleRoutine1(CPed* ped) { CallGameThis<void(CPed*)>(At(Sym::PedIdleRoutine1), ped); }
void PedIdleRoutine2(CPed* ped) { CallGameThis<void(CPed*)>(At(Sym::PedIdleRoutine2), ped); }
void PedIdleRoutine3(CPed* ped) { CallGameThis<void(CPed*)>(At(Sym::PedIdleRoutine3), ped); }

// The pointer the destructor returns is dropped. With flags 1 the entity must not be touched after
// this call.
void CallDeletingDestructor(GameAddr destructor, CEntity* entity, uint32_t flags) {
  CallGameThis<void*(CEntity*, uint32_t)>(destructor, entity, flags);
}

namespace pad {
// Each pad query hands back the game's raw 32-bit result, so callers compare it with zero rather
// than with true.
uint32_t ExitPress(CPad* pad) { return CallGameThis<uint32_t(CPad*)>(At(Sym::PadExitPress), pad); }
uint32_t ExitState(CPad* pad) { return CallGameThis<uint32_t(CPad*)>(At(Sym::PadExitState), pad); }
uint32_t GetWeapon(CPad* pad) { return CallGameThis<uint32_t(CPad*)>(At(Sym::PadGetWeapon), pad); }
uint32_t QueryA(CPad* pad) { return CallGameThis<uint32_t(CPad*)>(At(Sym::PadQueryA), pad); }
uint32_t QueryB(CPad* pad) { return CallGameThis<uint32_t(CPad*)>(At(Sym::PadQueryB), pad); }
uint32_t JumpJustDown(CPad* pad) { return CallGameThis<uint32_t(CPad*)>(At(Sym::PadJumpJustDown), pad); }
}  // namespace pad

namespace ped {
bool InflictDamage(CPed* victim, CEntity* attacker, uint32_t weapon, float damage, uint32_t piece, uint32_t direction) {
  return CallGameThis<bool(CPed*, CEntity*, uint32_t, float, uint32_t, uint32_t)>(
      At(Sym::PedInflictDamage), victim, attacker, weapon, damage, piece, direction);
}
uint32_t SetObjectiveTarget(CPed* ped, uint32_t objective, void* target) {
  return CallGameThis<uint32_t(CPed*, uint32_t, void*)>(At(Sym::PedSetObjectiveTarget), ped, objective, target);
}
void TargetCall(CPed* ped, CPed* target) { CallGameThis<void(CPed*, CPed*)>(At(Sym::PedTargetCall), ped, target); }
}  // namespace ped

bool FireMelee(void* weapon, CPed* shooter, uint32_t source) {
  return CallGameThis<bool(void*, CPed*, uint32_t)>(At(Sym::WeaponFireMelee), weapon, shooter, source);
}

void TeleportEntity(GameAddr teleport, CEntity* entity, RwV3d point) {
  CallGameThis<void(CEntity*, RwV3d)>(teleport, entity, point);
}

float FindGroundZ(float x, float y, float z, bool* found) {
  return CallGame<float(float, float, float, bool*)>(At(Sym::WorldGroundZ), x, y, z, found);
}

void UpdateMatrixRw(void* matrix) { CallGameThis<void(void*)>(At(Sym::MatrixUpdateRw), matrix); }
void UpdateEntityRwFrame(CEntity* entity) { CallGameThis<void(CEntity*)>(At(Sym::EntityUpdateRwFrame), entity); }
void EntityAfterMove(CEntity* entity) { CallGameThis<void(CEntity*)>(At(Sym::EntityAfterMove), entity); }
void PedSetUpInCarAnims(CPed* ped, CVehicle* car, int32_t asDriver) {
  CallGameThis<void(CPed*, CVehicle*, int32_t)>(At(Sym::PedSetUpInCarAnims), ped, car, asDriver);
}
void PedSetWanderDirection(CPed* ped, int32_t direction) {
  CallGameThis<void(CPed*, int32_t)>(At(Sym::PedSetWanderDirection), ped, direction);
}
void VehicleToPhysics(CVehicle* car) { CallGame<void(CVehicle*)>(At(Sym::VehicleToPhysics), car); }
void RegisterEntityReference(CEntity* entity, CEntity** holder) {
  CallGameThis<void(CEntity*, CEntity**)>(At(Sym::EntityRegisterReference), entity, holder);
}

void AnimUpdateClump(RwObjectHeader* clump, float seconds, bool flag) {
  CallGame<void(RwObjectHeader*, float, bool)>(At(Sym::AnimClumpUpdate), clump, seconds, flag);
}

void EntityPreRender(CEntity* entity) { CallGameThis<void(CEntity*)>(At(Sym::EntityPreRender), entity); }

void AutomobileProcessControl(CVehicle* car) {
  CallGameThis<void(CVehicle*)>(At(Sym::AutomobileProcessControl), car);
}

void SetMusicVolume(void* audio, uint8_t volume) {
  CallGameThis<void(void*, uint8_t)>(At(Sym::MusicVolumeSetter), audio, volume);
}

void PedPlaceInSeat(CPed* ped) { CallGameThis<void(CPed*)>(At(Sym::PedPlaceInSeat), ped); }
// Goes through the stack-safe helper, which is keyed on the symbol as a template argument instead
// of a resolved address. PedOutOfCarRoutine1 is the only other wrapper here called this way.
void VehicleRemoveDriver(CVehicle* car) { CallGameThisStackSafe<Sym::VehicleRemoveDriver, void(CVehicle*)>(car); }
void VehicleRemovePassenger(CVehicle* car, CPed* ped) {
  CallGameThis<void(CVehicle*, CPed*)>(At(Sym::VehicleRemovePassenger), car, ped);
}
void PedOutOfCarRoutine1(CPed* ped, int32_t value) {
  CallGameThisStackSafe<Sym::PedOutOfCarRoutine1, void(CPed*, int32_t)>(ped, value);
}
void PedOutOfCarRoutine2(CPed* ped) { CallGameThis<void(CPed*)>(At(Sym::PedOutOfCarRoutine2), ped); }

void* AllocateVehicle(uint32_t bytes) { return CallGame<void*(uint32_t)>(At(Sym::VehicleAllocate), bytes); }
// A zero resolved address counts as having no constructor on this build.
bool HasAutomobileConstructor() { return At(Sym::AutomobileConstructor) != 0; }
// The check is repeated here so that a caller who skips HasAutomobileConstructor gets null back.
// In that case the memory is not passed to the game.
CVehicle* ConstructAutomobile(void* memory, int32_t model, uint8_t createdBy) {
  if (!HasAutomobileConstructor()) return nullptr;
  return CallGameThis<CVehicle*(void*, int32_t, uint8_t)>(At(Sym::AutomobileConstructor), memory, model, createdBy);
}
uint8_t PedTypeOffsetOfModel(int32_t model) {
  return CallGame<uint8_t(int32_t)>(At(Sym::PedTypeOfModel), model);
}
void RepairAutomobile(CVehicle* car) { CallGameThis<void(CVehicle*)>(At(Sym::AutomobileFix), car); }
void PlaceAutomobileOnRoad(CVehicle* car) { CallGameThis<void(CVehicle*)>(At(Sym::AutomobilePlaceOnRoad), car); }
float EntityBaseOffset(CEntity* entity) { return CallGameThis<float(CEntity*)>(At(Sym::EntityBaseOffset), entity); }
// The getter is found in the vehicle's own vtable at slot 0x94 / 4 = 37. It returns NaN if the
// vtable word is 0, if the slot's 4 bytes cannot be read, or if the entry is null. Since NaN
// compares false with every height, callers must test for it with std::isnan.
float VehicleHeightAboveRoad(CVehicle* car) {
  const uint32_t vtable = car->entity.vtable;
  const uintptr_t slot = VtableSlotAddress(vtable, kVehicleHeightAboveRoadSlot);
  if (!vtable || !IsReadableMemory(reinterpret_cast<const void*>(slot), 4)) return std::nanf("");
  const GameAddr getter = ReadVtableSlot(vtable, kVehicleHeightAboveRoadSlot);
  if (!getter) return std::nanf("");
  return CallGameThis<float(CVehicle*)>(getter, car);
}
void ExtinguishFire(CFire* fire) { CallGameThis<void(CFire*)>(At(Sym::FireExtinguish), fire); }

// The game writes the hit entity as a 32-bit pointer into found, which starts out null. It is then
// converted to a native pointer, so entity is overwritten on every call and stays null when
// nothing was hit.
bool VerticalLineTest(const RwV3d& start, float endZ, LineHit& hit, CEntity*& entity, const WorldTestFlags& f) {
  Ptr32<CEntity> found{};
  // The game's last argument is a pointer the city never uses: a zero word.
  const bool any = CallGame<VerticalLineSignature>(At(Sym::GroundTrace), &start, endZ, &hit, &found, f.buildings,
                                                   f.vehicles, f.peds, f.objects, f.dummies, f.seeThrough, uint32_t{0});
  entity = found.get();
  return any;
}

// Unlike the other world tests, the centre goes to the game by value rather than by address. The
// six flags follow in the order of WorldTestFlags.
CEntity* SphereTestWorld(const RwV3d& centre, float radius, const CEntity* ignore, const WorldTestFlags& f) {
  return CallGame<CEntity*(RwV3d, float, const CEntity*, bool, bool, bool, bool, bool, bool)>(
      At(Sym::WorldSphereTest), centre, radius, ignore, f.buildings, f.vehicles, f.peds, f.objects, f.dummies,
      f.seeThrough);
}

// Reads the 32-bit camera pointer stored at the resolved address, again only after the address is
// found nonzero and readable.
GameAddr SceneCamera() {
  const uintptr_t at = Resolve(Sym::RwCameraPointer);
  if (!at || !IsReadableMemory(reinterpret_cast<const void*>(at), 4)) return 0;
  return ReadGame<uint32_t>(at);
}

// The game answers with an integer; any nonzero value means the sphere is at least partly inside
// the frustum.
bool IsSphereInFrustum(GameAddr camera, const RwSphere& sphere) {
  return CallGame<int32_t(GameAddr, const RwSphere*)>(At(Sym::CameraFrustumSphere), camera, &sphere) != 0;
}

// The routine comes from the caller's read of the vehicle's vtable. The culprit may be null.
void BlowUpVehicle(GameAddr blowUpCar, CVehicle* car, CEntity* culprit) {
  CallGameThis<void(CVehicle*, CEntity*)>(blowUpCar, car, culprit);
}

}  // namespace game
