/*
 * Keeps a cosmetic driver ped on the driver seat of the tracked cab. It also turns the cab's front
 * wheels and that driver's arms to match how the cab is actually turning, and gathers wheel
 * figures for the answers. UpdateCosmeticDriver runs the driver's life: it creates one through
 * AddPed when a fresh cab with an empty driver seat is near the player. It removes the driver
 * through RemoveCosmeticDriver once the cab, its seat, the tracking, the distance or the cab's
 * visibility stop fitting. SeatCosmeticDriver copies the cab's placement onto the ped, both from
 * that update and at render time from WriteTaxiSteering. WriteTaxiSteering also writes a smoothed
 * steer angle and feeds CountTaxiWheelStates, and TakeTaxiAnswerTail formats and resets what both
 * gathered, all in the one record that Taxi() returns.
 */
#include "taxi/cab_presentation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <optional>

#include "bounce/render_restore.h"
#include "club/club_ped.h"
#include "club/crowd_game.h"
#include "club/dance_associations.h"
#include "club/local_player.h"
#include "club/owned_ped.h"
#include "club/ped_memory.h"
#include "core/log.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/functions.h"
#include "game/pool.h"
#include "platform/clock.h"
#include "taxi/game_layout.h"
#include "taxi/look_ahead_steering.h"
#include "taxi/state.h"
#include "taxi/taxi_game.h"
#include "taxi/taxi_math.h"

namespace taxi {

namespace {

constexpr int32_t kDriverModel = 28;
constexpr int32_t kDriverPedType = 4;
constexpr int32_t kStreamFlags = 2;
// A new driver needs a cab tracked within the last 1500 ms, while the looser 3000 ms bounds the
// checks made once a driver exists and while steering.
constexpr uint64_t kCabFreshForNewDriverMs = 1500;
constexpr uint64_t kCabFreshMs = 3000;
// Creation attempts are spaced 500 ms while the model streams in, 3000 ms after AddPed yields no
// pooled ped, and 1000 ms after the record is emptied.
constexpr uint64_t kAttemptSpacingMs = 500;
constexpr uint64_t kAddPedRetryMs = 3000;
constexpr uint64_t kRecreateAfterMs = 1000;
constexpr uint64_t kGlueStaleMs = 1000;
// Creation needs the player within 200 m but removal waits for 250 m, so a player hovering near
// one bound does not make the driver appear and vanish on alternate frames.
constexpr float kCreateWithin = 200.0f;  // m, horizontal
constexpr float kKeepWithin = 250.0f;    // m, horizontal
constexpr float kSpawnLift = 1.5f;       // m above the cab

// The ped's fields the driver's set-up writes, by their 1.0 EN offsets.
constexpr uint32_t kCreatedBy = 0x160;
// The value CreateDriver writes into the ped's kCreatedBy byte.
constexpr uint8_t kCreatedByPlugin = 3;
constexpr uint32_t kFlags53 = 0x53;
constexpr uint8_t kFlags52DriverBit = 0x02;
constexpr uint8_t kFlags53DriverBits = 0x1E;
constexpr uint32_t kPedByte5DC = 0x5DC;
constexpr uint32_t kTurnSpeed = 0x7C;
constexpr uint32_t kCurrentAnimation = 0xE0;
constexpr uint32_t kRwObject = 0x4C;

// The cab's fields (CAutomobile of 1.0 EN).
constexpr uint32_t kSteerAngle = 0x1EC;
constexpr uint32_t kRightFrontWheelFrame = 0x398;
constexpr uint32_t kWheelsOnGround = 0x5C4;
constexpr uint32_t kSuspension = 0x484;
constexpr uint32_t kWheelStates = 0x5CC;
constexpr uint32_t kHeadingField = 0x4D0;
constexpr int32_t kAutomobile = 0;

// The driver seat of the cab's model info.
constexpr uint32_t kFrontSeat = 0x68;
// Used whenever the model info cannot be read or holds implausible numbers; its negative x puts
// the seat on the cab's left, against its right axis.
constexpr Vec3 kDefaultSeat{-0.45f, -0.05f, 0.05f};

// The steering law.
constexpr float kWheelbase = 2.8f;  // m
// The geometric angle is scaled by this gain before the clamp, so the clamp is reached at a
// geometric angle of 0.61 / 2.2, about 0.28 rad.
constexpr float kSteerGain = 2.2f;
constexpr float kMaxSteer = 0.61f;      // rad
// Each call moves the written angle 35% of the way to the target: toward 0.5 rad from 0 it goes
// 0.175, 0.289, 0.363 on three calls.
constexpr float kSmoothing = 0.35f;     // of the remaining difference per call
// Below this forward speed the yaw rate is not divided by the speed, since the quotient grows
// without bound near standstill; the target stays straight.
constexpr float kStraightBelow = 0.8f;  // m/s
// Radians to degrees, used only in log lines and the answer tail.
constexpr float kDegrees = 57.29578f;
constexpr uint64_t kSteerLogSpacingMs = 1000;
constexpr int32_t kSteerLogCap = 400;

// The arms: the animations of the two steering hands, and the one whose
// presence on the clump picks the other pair.
constexpr int32_t kAltArmsMarker = 103;
constexpr int16_t kLeftArm = 106;
constexpr int16_t kRightArm = 107;
constexpr int16_t kAltLeftArm = 108;
constexpr int16_t kAltRightArm = 109;

uintptr_t AddressOf(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// The square root of the sum rather than hypot: the DLL's C runtime
// import list stays as it is.
float Length(float x, float y) { return std::sqrt(x * x + y * y); }
// Ignores height, so a cab on a bridge above the player counts by its plan distance.
float Horizontal(Vec3 a, Vec3 b) { return Length(a.x - b.x, a.y - b.y); }

// A tick later than now fails the now >= tick test rather than wrapping the unsigned difference
// into a huge value; an empty vehicle is never fresh.
bool Fresh(const LocalCab& cab, uint64_t now, uint64_t withinMs) {
  return cab.vehicle != 0 && now >= cab.tick && now - cab.tick <= withinMs;
}

// Converts the stored address without a pool check; callers check IsCosmeticDriverValid first.
CPed* DriverPed() { return game::PtrAt<CPed>(Taxi().cosmeticDriver.ped); }

// The model info entry of a model, from the table the game's streaming code
// addresses; 0 when a read on the way does not check out.
uint32_t ModelInfoEntry(int32_t model) {
  // The resolved symbol holds the table's address as a 4-byte value; the entry for model m sits at
  // table + 4 * m, e.g. model 10 at table + 40.
  const uintptr_t operand = game::Resolve(game::Sym::ModelInfoTableOperand);
  if (!operand || !game::IsReadableMemory(reinterpret_cast<const void*>(operand), 4)) return 0;
  const uint32_t table = game::ReadGame<uint32_t>(operand);
  const uintptr_t slot = static_cast<uintptr_t>(table) + 4u * static_cast<uint32_t>(model);
  if (!table || !game::IsReadableMemory(reinterpret_cast<const void*>(slot), 4)) return 0;
  return game::ReadGame<uint32_t>(slot);
}

// The driver-side seat of the cab's model, or the built-in one when the
// model info has none that makes sense.
Vec3 DriverSeatOffset() {
  // Reads three floats at 0x68 of the cab's model info. The x sign is forced negative so the seat
  // is always on the left: a stored 0.45 becomes -0.45. Values with |x| outside (0.1, 1.5), |y| of
  // 3 or more, or |z| of 2 or more fall back to kDefaultSeat.
  const uint32_t info = ModelInfoEntry(layout::kCabModel);
  if (!info || !game::IsReadableMemory(game::PtrAt<void>(info + kFrontSeat), 12)) return kDefaultSeat;
  const float x = game::ReadGame<float>(info + kFrontSeat);
  const float y = game::ReadGame<float>(info + kFrontSeat + 4);
  const float z = game::ReadGame<float>(info + kFrontSeat + 8);
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return kDefaultSeat;
  const float ax = std::fabs(x);
  if (ax <= 0.1f || ax >= 1.5f || std::fabs(y) >= 3.0f || std::fabs(z) >= 2.0f) return kDefaultSeat;
  return {-ax, y, z};
}

Vec3 ReadVec(const void* object, uint32_t offset) {
  return {layout::Field<float>(object, offset), layout::Field<float>(object, offset + 4),
          layout::Field<float>(object, offset + 8)};
}
void WriteVec(void* object, uint32_t offset, Vec3 v) {
  layout::SetField<float>(object, offset, v.x);
  layout::SetField<float>(object, offset + 4, v.y);
  layout::SetField<float>(object, offset + 8, v.z);
}

game::RwObjectHeader* RwObjectOf(const void* entity) {
  return game::PtrAt<game::RwObjectHeader>(layout::Field<uint32_t>(entity, kRwObject));
}

// The bounce has saved the ped's frame in this frame: a placement written
// now would be undone by the restore.
bool FrameSavedByBounce(const void* ped) {
  // An object header that cannot be read counts as not saved, so the glue goes ahead.
  game::RwObjectHeader* rw = RwObjectOf(ped);
  if (!rw || !game::IsMemoryRangeReadable(rw, sizeof(game::RwObjectHeader))) return false;
  const game::RwFrame* frame = rw->parent.get();
  return frame && bounce::FindFrameRestoreRecord(frame) != nullptr;
}

// Resets every field, ped and handle included, and only then sets the next attempt, so no creation
// happens for 1000 ms after any removal or loss.
void EmptyRecord(uint64_t now) {
  CosmeticDriver& d = Taxi().cosmeticDriver;
  const uint64_t next = now + kRecreateAfterMs;
  d = CosmeticDriver{};
  d.nextAttemptTick = next;
}

void CreateDriver(CVehicle* cab, uint64_t now) {
  CosmeticDriver& d = Taxi().cosmeticDriver;
  // The spacing is set before the model check, so a call that returns while the model is still
  // streaming retries after 500 ms and requests the model again.
  d.nextAttemptTick = now + kAttemptSpacingMs;
  game::streaming::RequestModel(kDriverModel, kStreamFlags);
  if (!club::IsModelLoaded(kDriverModel)) return;

  const Vec3 at = layout::PositionOf(cab);
  // The ped is spawned 1.5 m above the cab's origin and only reaches the seat through
  // SeatCosmeticDriver at the end of this function.
  CPed* ped = game::AddPed(kDriverPedType, kDriverModel, {at.x, at.y, at.z + kSpawnLift}, 0);
  const std::optional<game::PoolView> pool = game::ReadPedPool();
  // A ped outside the pool could never be told apart from a freed slot;
  // it counts as no ped.
  const int32_t handle = ped && pool ? pool->HandleOf(AddressOf(ped)) : -1;
  if (handle < 0) {
    core::WriteLogLine("Taxi driver: AddPed failed");
    d.nextAttemptTick = now + kAddPedRetryMs;
    return;
  }

  // The ped is fully set up before the record points at it: it is marked as created by the plug-in
  // and idled with 100 health. Its collision bit is cleared, the driver bits are set in flag bytes
  // 0x52 and 0x53, byte 0x5DC and its speed are zeroed, and then it gets the cab's in-car
  // animations.
  layout::SetField<uint8_t>(ped, kCreatedBy, kCreatedByPlugin);
  club::MakePedIdle(ped);
  *club::GetPedHealthPtr(ped) = 100.0f;
  layout::SetField<uint8_t>(
      ped, layout::kFlags51,
      static_cast<uint8_t>(layout::Field<uint8_t>(ped, layout::kFlags51) & ~layout::kCollisionBit));
  layout::SetField<uint8_t>(ped, layout::kFlags52,
                            static_cast<uint8_t>(layout::Field<uint8_t>(ped, layout::kFlags52) | kFlags52DriverBit));
  layout::SetField<uint8_t>(ped, kFlags53,
                            static_cast<uint8_t>(layout::Field<uint8_t>(ped, kFlags53) | kFlags53DriverBits));
  layout::SetField<uint8_t>(ped, kPedByte5DC, 0);
  WriteVec(ped, layout::kMoveSpeed, {0, 0, 0});
  game::PedSetUpInCarAnims(ped, cab, 1);

  // The handle is kept beside the address so that IsCosmeticDriverValid can tell when the game has
  // freed the slot. A lastGlueTick of 0 makes the 1 s stale check wait for the first glue.
  d.ped = static_cast<uint32_t>(AddressOf(ped));
  d.handle = handle;
  d.cab = static_cast<uint32_t>(AddressOf(cab));
  d.seatedLogged = false;
  d.lastGlueTick = 0;
  SeatCosmeticDriver(cab);
}

// The clump's association of an animation, or null; null too when the
// walk met an association it could not check.
CAnimBlendAssociation* FindAssociation(game::RwObjectHeader* clump, int16_t animation) {
  // The walk stops at the first association with a matching id, because the callback returns true.
  CAnimBlendAssociation* found = nullptr;
  club::WalkCheckedAssociations(clump, [&](CAnimBlendAssociation& a) {
    if (a.animId != animation) return false;
    found = &a;
    return true;
  });
  return found;
}

void SetArm(game::RwObjectHeader* clump, int16_t animation, float weight) {
  if (CAnimBlendAssociation* a = FindAssociation(clump, animation)) {
    // Zeroing the delta keeps the written weight as it is instead of letting it move by a blend
    // rate.
    a->blendAmount = weight;
    a->blendDelta = 0.0f;
    return;
  }
  // The game's routine that adds an animation to a clump is not among the
  // addresses the plug-in knows, so a missing arm stays missing.
  if (weight > 0.01f)
    core::LogOnce(Taxi().steering.noAnimationAddLogged,
                  "Taxi driver: steering arm animation %d is not on the driver and is not added", animation);
}

// Only the arm on the side of the turn gets weight, from the smoothed angle scaled so the 0.61 rad
// clamp is full weight. A smoothed 0.305 rad gives left 0.5 and right 0; -0.61 gives left 0 and
// right 1.
void PoseArms(CVehicle* vehicle, float smoothed) {
  const CosmeticDriver& d = Taxi().cosmeticDriver;
  // Poses only the driver of this very cab, and only while the game still holds that ped.
  if (d.ped == 0 || d.cab != AddressOf(vehicle) || !IsCosmeticDriverValid()) return;
  game::RwObjectHeader* clump = RwObjectOf(DriverPed());
  if (!clump) return;
  const bool alt = FindAssociation(clump, kAltArmsMarker) != nullptr;
  const float left = smoothed > 0.0f ? std::clamp(smoothed * 100.0f / 61.0f, 0.0f, 1.0f) : 0.0f;
  const float right = smoothed < 0.0f ? std::clamp(-smoothed * 100.0f / 61.0f, 0.0f, 1.0f) : 0.0f;
  SetArm(clump, alt ? kAltLeftArm : kLeftArm, left);
  SetArm(clump, alt ? kAltRightArm : kRightArm, right);
}

// The right-front wheel's angle as rendered: its frame's right vector.
float RenderedWheelAngle(const void* vehicle) {
  // NaN stands for unknown: the vehicle is not an automobile, its wheel frame cannot be read, or
  // the angle is not finite. The angle is taken from the wheel frame's modelling matrix, which is
  // relative to its parent frame.
  constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
  if (layout::Field<int32_t>(vehicle, layout::kVehicleType) != kAutomobile) return kNone;
  const uint32_t frame = layout::Field<uint32_t>(vehicle, kRightFrontWheelFrame);
  if (!frame || !game::IsMemoryRangeReadable(game::PtrAt<void>(frame), sizeof(game::RwFrame))) return kNone;
  const auto* f = game::PtrAt<game::RwFrame>(frame);
  const float angle = Atan2(f->modelling.right.y, f->modelling.right.x);
  return std::isfinite(angle) ? angle : kNone;
}

// The game's frame step is in fiftieths of a second: a step of 1.0 gives 0.02 s.
float FrameSeconds() { return club::GameFrameStep() / 50.0f; }

}  // namespace

bool IsFiniteVector(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool IsCosmeticDriverValid() {
  const CosmeticDriver& d = Taxi().cosmeticDriver;
  if (d.ped == 0 || d.handle < 0) return false;
  const std::optional<game::PoolView> pool = game::ReadPedPool();
  // A handle whose slot the game has freed no longer resolves to d.ped, so a driver the game
  // deleted reads as invalid.
  return pool && pool->Resolve(d.handle) == d.ped;
}

bool IsLiveCab(const void* vehicle) {
  const CVehicle* live = IsVehicleInPool(vehicle);
  return live && layout::ModelOf(live) == layout::kCabModel;
}

void UpdateCosmeticDriver() {
  TaxiState& t = Taxi();
  CosmeticDriver& d = t.cosmeticDriver;
  const uint64_t now = platform::TickCount64();
  CPed* player = club::GetLocalPlayerPed();

  // Without a driver, one is created only when the cab was tracked within 1.5 s, the spacing has
  // passed, and the cab is live with an empty driver seat. The player must also exist within 200
  // m.
  if (d.ped == 0) {
    if (!Fresh(t.localCab, now, kCabFreshForNewDriverMs) || now < d.nextAttemptTick) return;
    auto* cab = game::PtrAt<CVehicle>(t.localCab.vehicle);
    if (!IsLiveCab(cab) || layout::DriverOf(cab) != 0 || !player) return;
    if (Horizontal(layout::PositionOf(player), layout::PositionOf(cab)) > kCreateWithin) return;
    CreateDriver(cab, now);
    return;
  }

  // The ped is already gone from the pool, so the record is emptied without RemoveOwnedPed.
  if (!IsCosmeticDriverValid()) {
    core::WriteLogLine("Taxi driver: cosmetic driver lost (removed by the game)");
    EmptyRecord(now);
    return;
  }

  // The checks run in order and the first that fails names the reason logged.
  auto* cab = game::PtrAt<CVehicle>(d.cab);
  if (!IsLiveCab(cab)) return RemoveCosmeticDriver("cab gone");
  if (layout::DriverOf(cab) != 0) return RemoveCosmeticDriver("driver seat taken");
  // Another vehicle only displaces the driver while its tracking is fresh; a stale entry for
  // another cab leaves this one's driver in place.
  if (t.localCab.vehicle != d.cab && Fresh(t.localCab, now, kCabFreshMs))
    return RemoveCosmeticDriver("another cab tracked");
  if (!player || Horizontal(layout::PositionOf(player), layout::PositionOf(cab)) > kKeepWithin)
    return RemoveCosmeticDriver("player far away");
  // A cab with its visible bit cleared or without an RW object takes the driver away.
  if (!(layout::Field<uint8_t>(cab, layout::kFlags52) & layout::kVisibleBit) || !RwObjectOf(cab))
    return RemoveCosmeticDriver("cab hidden");
  // Each successful glue stamps lastGlueTick. If every glue fails for over 1 s, the driver is
  // removed, for example when the cab's matrix stays non-finite.
  SeatCosmeticDriver(cab);
  if (d.lastGlueTick != 0 && now > d.lastGlueTick && now - d.lastGlueTick > kGlueStaleMs)
    RemoveCosmeticDriver("not glued for 1 s");
}

void RemoveCosmeticDriver(std::string_view reason) {
  // The ped is removed and the removal logged only while it is still valid. The record is emptied
  // either way, which holds off the next creation for 1000 ms.
  if (IsCosmeticDriverValid()) {
    club::RemoveOwnedPed(DriverPed());
    core::LogLine("Taxi driver: cosmetic driver removed (%.*s)", static_cast<int>(reason.size()), reason.data());
  }
  EmptyRecord(platform::TickCount64());
}

void SeatCosmeticDriver(CVehicle* cab, bool atRenderTime) {
  CosmeticDriver& d = Taxi().cosmeticDriver;
  if (d.ped == 0 || !cab || d.cab != AddressOf(cab) || !IsCosmeticDriverValid()) return;
  CPed* ped = DriverPed();
  // Only the render-time call skips a driver whose frame the bounce has saved.
  if (atRenderTime && FrameSavedByBounce(ped)) return;

  const Vec3 seat = DriverSeatOffset();
  const Vec3 right = ReadVec(cab, layout::kRight);
  const Vec3 forward = ReadVec(cab, layout::kForward);
  const Vec3 up = ReadVec(cab, layout::kUp);
  const Vec3 at = layout::PositionOf(cab);
  // The seat is mapped through the cab's axes. For seat (-0.45, -0.05, 0.05) and a cab at (100,
  // 200, 10) with right (1,0,0), forward (0,1,0) and up (0,0,1), the result is (99.55, 199.95,
  // 10.05).
  const Vec3 seated{at.x + seat.x * right.x + seat.y * forward.x + seat.z * up.x,
                    at.y + seat.x * right.y + seat.y * forward.y + seat.z * up.y,
                    at.z + seat.x * right.z + seat.y * forward.z + seat.z * up.z};
  // A cab whose placement the game lost gives the driver none: the ped keeps
  // its last good one rather than carrying a NaN into the game's world.
  if (!IsFiniteVector(right) || !IsFiniteVector(forward) || !IsFiniteVector(up) || !IsFiniteVector(seated)) return;
  // The ped takes the cab's three axes as its own orientation, and both its move and turn speed
  // are zeroed.
  WriteVec(ped, layout::kRight, right);
  WriteVec(ped, layout::kForward, forward);
  WriteVec(ped, layout::kUp, up);
  WriteVec(ped, layout::kPosition, seated);
  WriteVec(ped, layout::kMoveSpeed, {0, 0, 0});
  WriteVec(ped, kTurnSpeed, {0, 0, 0});

  // After the matrix writes, the RW matrix, the entity's RW frame and the game's after-move step
  // are run in that order so the new placement reaches what is rendered.
  game::UpdateMatrixRw(reinterpret_cast<uint8_t*>(ped) + layout::kRight);
  game::UpdateEntityRwFrame(reinterpret_cast<CEntity*>(ped));
  game::EntityAfterMove(reinterpret_cast<CEntity*>(ped));
  d.lastGlueTick = platform::TickCount64();

  // A ped with no current animation has its clump advanced by one frame's seconds.
  if (layout::Field<uint32_t>(ped, kCurrentAnimation) == 0)
    if (game::RwObjectHeader* clump = RwObjectOf(ped)) game::AnimUpdateClump(clump, FrameSeconds(), true);

  // Logged once per driver; CreateDriver clears the flag for each new one.
  if (!d.seatedLogged) {
    d.seatedLogged = true;
    core::LogLine("Taxi driver: cosmetic driver seated model=%d seat=%.2f,%.2f,%.2f driverSeatEmpty=%d", kDriverModel,
                  static_cast<double>(seat.x), static_cast<double>(seat.y), static_cast<double>(seat.z),
                  layout::DriverOf(cab) == 0 ? 1 : 0);
  }
}

SteerTarget TaxiSteerTarget(float yawRate, float forward) {
  SteerTarget s;
  // At 0.5 rad/s and 10 m/s, atan(0.14) is 0.139 rad and the target 0.306. At 2 m/s, atan(0.7) is
  // 0.611 and 2.2 times that is clamped to 0.61. Reversing flips the sign.
  if (std::fabs(forward) > kStraightBelow) s.geometric = Atan(yawRate * kWheelbase / forward);
  if (!std::isfinite(s.geometric)) s.geometric = 0.0f;
  s.target = std::clamp(s.geometric * kSteerGain, -kMaxSteer, kMaxSteer);
  return s;
}

void WriteTaxiSteering(CVehicle* vehicle) {
  if (!vehicle) return;
  // The seat is glued at render time for whatever vehicle is passed; SeatCosmeticDriver itself
  // ignores any vehicle that is not the driver's cab.
  SeatCosmeticDriver(vehicle, true);

  TaxiState& t = Taxi();
  if (t.localCab.vehicle != AddressOf(vehicle)) return;
  const uint64_t now = platform::TickCount64();
  if (!Fresh(t.localCab, now, kCabFreshMs)) return;
  // Steering is written only for the tracked, fresh cab with the cab model and no driver of its
  // own.
  if (layout::ModelOf(vehicle) != layout::kCabModel || layout::DriverOf(vehicle) != 0) return;
  TaxiSteering& s = t.steering;
  // Read before this call's write, so it shows what the game kept of the previous frame's angle.
  const float gameKept = layout::Field<float>(vehicle, kSteerAngle);
  const float rendered = RenderedWheelAngle(vehicle);

  const Vec2 axis = layout::ForwardOf(vehicle);
  const Vec2 move = layout::MoveSpeedOf(vehicle);
  // The game's speeds are per step of a fiftieth of a second; times 50 they become per second,
  // e.g. a turn speed of 0.01 is 0.5 rad/s.
  float yawRate = layout::Field<float>(vehicle, layout::kTurnSpeedZ) * 50.0f;
  const float forward = (axis.x * move.x + axis.y * move.y) * 50.0f;

  // When the forward axis is nearly vertical its heading is meaningless, so the previous one is
  // reused.
  const float heading = Length(axis.x, axis.y) > 0.2f ? Atan2(-axis.x, axis.y) : s.previousHeading;
  const float dt = FrameSeconds();
  // The yaw rate is also measured from the heading change, but only for the same vehicle as the
  // last call with a frame time in (0.001, 0.1] s. The measurement replaces the field when it is
  // finite, under 3 rad/s and larger: 0.01 rad over 0.02 s gives 0.5, which replaces a field of
  // 0.2.
  if (s.previousVehicle == AddressOf(vehicle) && dt > 0.001f && dt <= 0.1f) {
    const float measured = WrapAngle(heading - s.previousHeading) / dt;
    if (std::isfinite(measured) && std::fabs(measured) < 3.0f && std::fabs(yawRate) < std::fabs(measured))
      yawRate = measured;
  }
  if (std::isfinite(heading)) s.previousHeading = heading;
  s.previousVehicle = static_cast<uint32_t>(AddressOf(vehicle));

  // The wheel figures are gathered only on the frames that get steering written.
  CountTaxiWheelStates(vehicle, forward);

  const SteerTarget target =
      TaxiSteerTarget(std::isfinite(yawRate) ? yawRate : 0.0f, std::isfinite(forward) ? forward : 0.0f);
  s.smoothed += (target.target - s.smoothed) * kSmoothing;
  if (!std::isfinite(s.smoothed)) s.smoothed = 0.0f;
  // The smoothed angle, not the raw target, is written, so the wheels swing over several frames
  // instead of jumping.
  layout::SetField<float>(vehicle, kSteerAngle, s.smoothed);

  PoseArms(vehicle, s.smoothed);

  // The largest angles since the last answer, read and reset by TakeTaxiAnswerTail.
  s.gathered = true;
  s.largestSteer = std::max(s.largestSteer, std::fabs(s.smoothed));
  if (std::isfinite(rendered)) s.largestWheel = std::max(s.largestWheel, std::fabs(rendered));

  // The log runs only when the previous write or the yaw rate is noticeable, at most once a
  // second, and never beyond 400 lines, since logCount is not reset here.
  const bool noticeable = std::fabs(s.lastWritten) > 0.03f || std::fabs(yawRate) > 0.15f;
  const bool spaced = s.lastLogTick == 0 || now - s.lastLogTick >= kSteerLogSpacingMs;
  if (noticeable && spaced && s.logCount < kSteerLogCap) {
    s.lastLogTick = now;
    ++s.logCount;
    core::LogLine(
        "Taxi steer: yawRate=%.2f rad/s forward=%.1f m/s geometric=%.1f wrote=%.1f deg; previous frame wrote=%.1f, "
        "game kept m_fSteerAngle=%.1f, rendered wheel RF=%.1f deg",
        static_cast<double>(yawRate), static_cast<double>(forward), static_cast<double>(target.geometric * kDegrees),
        static_cast<double>(s.smoothed * kDegrees), static_cast<double>(s.lastWritten * kDegrees),
        static_cast<double>(gameKept * kDegrees),
        std::isfinite(rendered) ? static_cast<double>(rendered * kDegrees) : -999.0);
  }
  // Kept for the next log line's previous-frame figure.
  s.lastWritten = s.smoothed;
}

void CountTaxiWheelStates(CVehicle* cab, float forward) {
  if (layout::Field<int32_t>(cab, layout::kVehicleType) != kAutomobile) return;
  TaxiWheelStats& w = Taxi().wheels;
  ++w.frames;
  // A frame with fewer than four wheels on the ground counts as one air frame. Wheel states count
  // per wheel per frame, so four skidding wheels over one frame add 4.
  if (layout::Field<uint8_t>(cab, kWheelsOnGround) < 4) ++w.airFrames;
  for (uint32_t i = 0; i < 4; ++i) {
    const int32_t state = layout::Field<int32_t>(cab, kWheelStates + 4 * i);
    if (state == 1 || state == 2) ++w.skidWheelFrames;
    if (state == 3) ++w.fixedWheelFrames;
    const float suspension = layout::Field<float>(cab, kSuspension + 4 * i);
    if (std::isfinite(suspension)) {
      w.suspensionMin = std::min(w.suspensionMin, suspension);
      w.suspensionMax = std::max(w.suspensionMax, suspension);
    }
  }

  const float heading = layout::Field<float>(cab, kHeadingField);
  const float dt = FrameSeconds();
  if (w.headingKnown && dt > 0.0f && std::fabs(forward) > 2.0f) {
    // Curvature is the heading change rate over forward speed, in rad per metre, and is taken only
    // above 2 m/s. For 0.02 rad over 0.02 s at 10 m/s it is 0.1, a 10 m radius.
    const float k = WrapAngle(heading - w.previousHeading) / dt / forward;
    if (std::isfinite(k)) {
      w.curvatureMin = std::min(w.curvatureMin, k);
      w.curvatureMax = std::max(w.curvatureMax, k);
    }
  }
  // The heading is always stored, but a non-finite one marks it unknown so that the next frame
  // takes no curvature from it.
  w.previousHeading = heading;
  w.headingKnown = std::isfinite(heading);

  const Vec2 move = layout::MoveSpeedOf(cab);
  const Vec2 axis = layout::ForwardOf(cab);
  const float moveLength = Length(move.x, move.y);
  const float axisLength = Length(axis.x, axis.y);
  // The crab angle is the angle between the direction of motion and the forward axis, from 0
  // rolling straight to pi/2 sliding sideways. It is only taken above 2 m/s; the clamp keeps
  // rounding errors inside Acos's domain.
  if (moveLength * 50.0f > 2.0f && axisLength > 0.1f) {
    const float cosine = std::clamp((move.x * axis.x + move.y * axis.y) / (moveLength * axisLength), -1.0f, 1.0f);
    const float angle = Acos(cosine);
    if (std::isfinite(angle)) w.crabMax = std::max(w.crabMax, angle);
  }
}

std::string TakeTaxiAnswerTail() {
  TaxiState& t = Taxi();
  std::string tail;
  char buffer[192];
  TaxiWheelStats& w = t.wheels;
  if (w.frames != 0) {
    // Bounds still at or beyond 1e8 mean no curvature was gathered and are reported as 0.
    const float kMin = w.curvatureMin >= 1e8f ? 0.0f : w.curvatureMin;
    const float kMax = w.curvatureMax <= -1e8f ? 0.0f : w.curvatureMax;
    std::snprintf(buffer, sizeof(buffer), " f=%d air=%d skid=%d fixed=%d k=%.2f..%.2f sus=%.2f..%.2f crab=%.1f",
                  static_cast<int>(w.frames), static_cast<int>(w.airFrames), static_cast<int>(w.skidWheelFrames),
                  static_cast<int>(w.fixedWheelFrames), static_cast<double>(kMin), static_cast<double>(kMax),
                  static_cast<double>(w.suspensionMin), static_cast<double>(w.suspensionMax),
                  static_cast<double>(w.crabMax * kDegrees));
    tail += buffer;
    // The figures restart, but the last heading carries over so that the next frame's curvature
    // still has a base.
    TaxiWheelStats fresh;
    fresh.previousHeading = w.previousHeading;
    fresh.headingKnown = w.headingKnown;
    w = fresh;
  }
  TaxiSteering& s = t.steering;
  // Largest written steer angle and largest rendered wheel angle, in degrees.
  if (s.gathered) {
    std::snprintf(buffer, sizeof(buffer), " steer=%.1f,%.1f", static_cast<double>(s.largestSteer * kDegrees),
                  static_cast<double>(s.largestWheel * kDegrees));
    tail += buffer;
    s.gathered = false;
    s.largestSteer = 0.0f;
    s.largestWheel = 0.0f;
  }
  return tail;
}

}  // namespace taxi
