#include "taxi/native_drive.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "club/club_ped.h"
#include "club/local_player.h"
#include "core/log.h"
#include "game/functions.h"
#include "taxi/agents.h"
#include "taxi/footprint.h"
#include "taxi/game_layout.h"
#include "taxi/look_ahead_steering.h"
#include "taxi/motion_decision.h"
#include "taxi/route_probe.h"
#include "taxi/state.h"
#include "taxi/taxi_game.h"
#include "taxi/taxi_math.h"

namespace taxi {

namespace {

constexpr uint64_t kFullControlMs = 700;
constexpr uint64_t kDriveTimeoutMs = 3000;
constexpr uint64_t kCabFreshMs = 3000;
constexpr float kGameSpeedScale = 50.0f;  // game units per 1/50 s to m/s
constexpr int32_t kDriveLogLines = 300;
constexpr float kMaxMakeUp = 0.03f;  // rad per frame
constexpr uint64_t kContactRepeatMs = 1500;
constexpr size_t kContactTableSize = 64;
constexpr float kContactReach = 12.0f;  // m, horizontal
constexpr uint8_t kFlags51DriveClearedBit = 0x04;

bool Finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// A cab the drive may steer: nobody at the wheel, the cab's model.
CVehicle* Steerable(CVehicle* vehicle) {
  if (!vehicle || layout::DriverOf(vehicle) != 0 || layout::ModelOf(vehicle) != layout::kCabModel) return nullptr;
  return vehicle;
}

// The vehicle a pool handle names, while its slot holds it, when the drive
// may steer it.
CVehicle* SteerableByHandle(const std::optional<game::PoolView>& pool, int32_t handle) {
  return pool ? Steerable(reinterpret_cast<CVehicle*>(pool->Resolve(handle))) : nullptr;
}

// The cab the last routed step found, while that was at most 3000 ms ago.
CVehicle* FoundCab(const std::optional<game::PoolView>& pool, const LocalCab& cab, uint64_t now) {
  if (now < cab.tick || now - cab.tick > kCabFreshMs) return nullptr;
  return SteerableByHandle(pool, cab.handle);
}

// The three axes of the placement matrix turned about the vertical; false
// (and nothing written) when a turned value is not finite.
bool TurnMatrix(CVehicle* cab, float angle) {
  const float c = Cos(angle);
  const float s = Sin(angle);
  Vec2 turned[3];
  const uint32_t axes[3] = {layout::kRight, layout::kForward, layout::kUp};
  for (int i = 0; i < 3; ++i) {
    const float x = layout::Field<float>(cab, axes[i]);
    const float y = layout::Field<float>(cab, axes[i] + 4);
    turned[i] = {x * c - y * s, y * c + x * s};
    if (!Finite(turned[i])) return false;
  }
  for (int i = 0; i < 3; ++i) {
    layout::SetField<float>(cab, axes[i], turned[i].x);
    layout::SetField<float>(cab, axes[i] + 4, turned[i].y);
  }
  game::UpdateMatrixRw(reinterpret_cast<uint8_t*>(cab) + layout::kRight);
  game::UpdateEntityRwFrame(reinterpret_cast<CEntity*>(cab));
  return true;
}

void WriteMotion(CVehicle* cab, float speed, float yawRate, Vec2 f) {
  layout::SetField<uint8_t>(
      cab, layout::kFlags51,
      static_cast<uint8_t>(layout::Field<uint8_t>(cab, layout::kFlags51) & ~kFlags51DriveClearedBit));
  layout::SetField<float>(cab, layout::kMoveSpeed, speed * f.x / kGameSpeedScale);
  layout::SetField<float>(cab, layout::kMoveSpeed + 4, speed * f.y / kGameSpeedScale);
  layout::SetField<float>(cab, layout::kTurnSpeedZ, yawRate / kGameSpeedScale);
}

bool TakeDriveLogLine(TaxiDriveState& drive) {
  if (drive.driveLogLines >= kDriveLogLines) return false;
  ++drive.driveLogLines;
  return true;
}

void LogReverseEvent(TaxiDriveState& drive, const TaxiMotionResult& r) {
  if (r.reverseEvent == kReverseEventNone || !TakeDriveLogLine(drive)) return;
  const TaxiPassState& p = drive.pass;
  const int reasonLength = static_cast<int>(r.reason.size());
  switch (r.reverseEvent) {
    case kReverseEventStart:
      core::LogLine(
          "Taxi drive: reverse start (%.*s, model=%d gap=%.1f, clear behind); backing off up to %.0f m at %.1f m/s "
          "(#%d)",
          reasonLength, r.reason.data(), p.reverseBlockerModel, static_cast<double>(p.reverseStartGap), 5.0, 1.5,
          p.reverseCount);
      break;
    case kReverseEventRefused:
      core::LogLine("Taxi drive: reverse refused (%.*s); blocked front and back, waiting (refusals %d)", reasonLength,
                    r.reason.data(), p.reverseRefusalCount);
      break;
    default:
      core::LogLine("Taxi drive: reverse %s (%.*s) after %.1f m speed=%.1f (aborts %d)",
                    r.reverseEvent == kReverseEventStop ? "stop" : "abort", reasonLength, r.reason.data(),
                    static_cast<double>(p.metresReversed), static_cast<double>(r.speed), p.reverseAbortCount);
      break;
  }
}

void LogWaiting(TaxiDriveState& drive, uint64_t now) {
  const TaxiPassState& p = drive.pass;
  if (p.state != kPassWait || p.waitTime < 1.5f || p.reason == drive.lastWaitingReason ||
      now - drive.lastWaitingTick <= 1000 || !TakeDriveLogLine(drive))
    return;
  drive.lastWaitingReason = p.reason;
  drive.lastWaitingTick = now;
  core::LogLine("Taxi pass: waiting behind model=%d gap=%.1f (%.*s) speed=%.1f", p.blockerModel,
                static_cast<double>(drive.yieldSnapshot.gap), static_cast<int>(p.reason.size()), p.reason.data(),
                static_cast<double>(drive.currentSpeed));
}

void LogSummary(TaxiDriveState& drive, const TaxiMotionResult& r, float target, uint64_t now) {
  if (now - drive.lastSummaryTick <= 2000) return;
  drive.lastSummaryTick = now;
  const float yawEff = drive.commandedTurnSum > 0.05f ? drive.achievedTurnSum / drive.commandedTurnSum : -1.0f;
  core::LogLine(
      "Taxi drive: agents=%d vehicles=%d nearest ahead model=%d ahead=%.1f lateral=%.1f speed=%.1f target=%.1f "
      "pass=%s lat=%.1f offLine=%.1f yawEff=%.2f makeup=%.2f",
      drive.agentCount, drive.vehicleCount, r.routeScan.nearestModel, static_cast<double>(r.routeScan.nearestAhead),
      static_cast<double>(r.routeScan.nearestLateral), static_cast<double>(drive.currentSpeed),
      static_cast<double>(target), TaxiPassStateName(drive.pass.state).data(),
      static_cast<double>(drive.pass.lateralOffset), static_cast<double>(r.offLineDistance),
      static_cast<double>(yawEff), static_cast<double>(drive.makeUpSum));
  drive.commandedTurnSum = drive.achievedTurnSum = drive.makeUpSum = 0.0f;
}

void LogYield(TaxiDriveState& drive, uint64_t now) {
  if (!drive.yielding) {
    drive.lastLoggedYieldModel = -2;
    return;
  }
  const RouteScanResult& y = drive.yieldSnapshot;
  const char* kind = y.ped ? "ped" : "vehicle";
  if (y.model != drive.lastLoggedYieldModel || now - drive.lastYieldLogTick > 3000) {
    drive.lastLoggedYieldModel = y.model;
    drive.lastYieldLogTick = now;
    core::LogLine(
        "Taxi drive: yielding to %s model=%d dist=%.1f%s%s speed=%.1f limit=%.1f", kind, y.model,
        static_cast<double>(y.gap), y.stationary ? " (stationary)" : (y.beside ? " (beside, side clearance)" : ""),
        y.predicted ? " (predicted path)" : "", static_cast<double>(drive.currentSpeed), static_cast<double>(y.cap));
  }
  if (y.gap < 1.0f && drive.currentSpeed > 3.0f && now - drive.lastNearMissTick > 1000) {
    drive.lastNearMissTick = now;
    core::LogLine("Taxi drive: near miss %s model=%d gap=%.1f speed=%.1f", kind, y.model, static_cast<double>(y.gap),
                  static_cast<double>(drive.currentSpeed));
  }
}

// An agent touching the cab counts again only 1500 ms after it last did; the
// table forgets the oldest beyond 64.
bool TakeContact(std::vector<TaxiContactEntry>& table, int32_t agentId, uint64_t now) {
  for (TaxiContactEntry& e : table) {
    if (e.agentId != agentId) continue;
    if (now - e.tick < kContactRepeatMs) return false;
    e.tick = now;
    return true;
  }
  table.push_back({agentId, now});
  if (table.size() > kContactTableSize) table.erase(table.begin());
  return true;
}

void LogBoxContacts(TaxiState& t, CVehicle* cab, Vec3 position, Vec2 f, uint64_t now) {
  for (size_t i = 0; i < t.driveAgents.size(); ++i) {
    const TaxiAgent& a = t.driveAgents[i];
    if (a.ped || std::fabs(a.position.z - position.z) > 4.0f ||
        core::HorizontalDistanceSquared(a.position, position) > kContactReach * kContactReach)
      continue;
    const float gap = TaxiFootprintGap(position, f, a);
    if (!(gap < 0.25f) || !TakeContact(t.contactTable, a.agentId, now)) continue;
    LogTaxiContact("box", cab, t.driveObjects[i], gap, t.routeCopy, t.driveAgents, t.driveObjects);
  }
}

void LogDamageContact(TaxiState& t, CVehicle* cab, Vec3 position) {
  TaxiDriveState& drive = t.drive;
  const uint32_t entity = layout::Field<uint32_t>(cab, layout::kDamageEntity);
  if (entity == 0 || entity == drive.lastHit) {
    drive.lastHit = entity;
    return;
  }
  drive.lastHit = entity;
  const void* pointer = reinterpret_cast<const void*>(static_cast<uintptr_t>(entity));
  const CVehicle* other = IsVehicleInPool(pointer);
  if (!other || core::HorizontalDistanceSquared(layout::PositionOf(other), position) > kContactReach * kContactReach)
    return;
  LogTaxiContact("damage-entity", cab, pointer, -1.0f, t.routeCopy, t.driveAgents, t.driveObjects);
}

// Turns the cab by what the physics fell short of last frame, a little at a
// time, and keeps the figures of the summary line. False when the turned
// matrix would not be finite.
bool MakeUpYaw(TaxiDriveState& drive, CVehicle* cab, float heading, Vec2& f) {
  const float achieved = WrapAngle(heading - drive.previousHeading);
  const float expected = drive.previousYawRate * drive.previousFrameStep;
  drive.commandedTurnSum += std::fabs(expected);
  drive.achievedTurnSum += std::fabs(achieved) * (expected * achieved > 0.0f ? 1.0f : -1.0f);
  // Below walking pace, for a barely turning cab or after an odd frame the
  // physics' shortfall says nothing.
  const Vec2 move = layout::MoveSpeedOf(cab);
  const float cabSpeed = std::sqrt(move.x * move.x + move.y * move.y) * kGameSpeedScale;
  const bool apply = drive.previousFrameStep > 0.0f && drive.previousFrameStep <= 0.1f && cabSpeed >= 1.0f &&
                     std::fabs(drive.previousYawRate) >= 0.02f;
  if (!apply) return true;
  const float makeUp = std::clamp(expected - achieved, -kMaxMakeUp, kMaxMakeUp);
  if (makeUp == 0.0f) return true;
  if (!std::isfinite(makeUp) || !TurnMatrix(cab, makeUp)) return false;
  drive.makeUpSum += std::fabs(makeUp);
  const float c = Cos(makeUp);
  const float s = Sin(makeUp);
  f = {f.x * c - f.y * s, f.y * c + f.x * s};
  return true;
}

// A frame whose figures are not finite stops the cab rather than hand the
// game a speed it cannot use.
void StopOnNonFinite(TaxiDriveState& drive, CVehicle* cab, Vec2 f, float heading, float dt) {
  WriteMotion(cab, 0.0f, 0.0f, f);
  drive.currentSpeed = 0.0f;
  drive.previousYawRate = 0.0f;
  drive.previousFrameStep = dt;
  drive.previousHeading = heading;
  core::LogOnce(drive.nonFiniteLogged, "Taxi drive: non-finite decision; cab stopped");
}

}  // namespace

void LogTaxiPassEvent(int32_t event, const TaxiPassState& pass, float speed) {
  if (!TakeDriveLogLine(Taxi().drive)) return;
  const std::string line = FormatTaxiPassEvent(event, pass, speed);
  if (!line.empty()) core::WriteLogLine(line);
}

bool IsPassPathDrivable(std::span<const Vec3> path, std::span<const Vec3> base) {
  CPed* player = club::GetLocalPlayerPed();
  auto probe = [player](std::span<const Vec3> p) { return ProbeTaxiRoute(p, player); };
  auto ground = [](Vec3 from) { return GroundHeightAt(from); };
  return IsPassPathDrivable(path, base, probe, ground);
}

DriveHold ChooseDriveHold(const DriveHoldSituation& s) {
  const bool found = s.cabFound && !s.switchedOff && !s.overdue;
  if (found && (s.foundIsHeld || !s.heldMoving))
    return s.foundIsHeld ? DriveHold::kDriveFound : DriveHold::kDriveNewCab;
  return s.heldMoving ? DriveHold::kBrakeHeld : DriveHold::kLetGo;
}

const char* DriveBrakeReason(const DriveHoldSituation& s) {
  if (s.switchedOff) return "taxi-off";
  if (s.overdue) return "no-drive-step";
  return s.cabFound ? "other-cab" : "cab-not-found";
}

namespace {

// One frame of the drive on this cab towards the target speed, along the
// latest drive step's route; a cab braked to a stop as the drive lets go of
// it keeps the route it was last driven along. False when nothing could be
// written: the cab lies on its side or upside down.
bool DriveFrame(TaxiState& t, CVehicle* cab, uint64_t now, float target, bool braking) {
  TaxiDriveState& drive = t.drive;
  const float dt = std::clamp(club::GameFrameStep() / 50.0f, 0.001f, 0.1f);
  Vec2 f = layout::ForwardOf(cab);
  const float forwardLength = std::sqrt(f.x * f.x + f.y * f.y);
  if (!(forwardLength >= 0.2f) || !std::isfinite(forwardLength)) return false;
  f = {f.x / forwardLength, f.y / forwardLength};
  const float heading = Atan2(-f.x, f.y);

  const uint32_t cabAddress = game::AddrOf(cab);
  if (drive.previousCab == cabAddress && drive.started && !MakeUpYaw(drive, cab, heading, f)) {
    StopOnNonFinite(drive, cab, f, heading, dt);
    return true;
  }
  drive.previousCab = cabAddress;
  if (!drive.started) {
    drive.started = true;
    const Vec2 move = layout::MoveSpeedOf(cab);
    const float measured = kGameSpeedScale * (f.x * move.x + f.y * move.y);
    drive.currentSpeed = std::isfinite(measured) ? std::max(0.0f, measured) : 0.0f;
  }

  CollectTaxiAgents(cab, t.driveAgents, t.driveObjects, drive.vehicleCount);
  // The steps that come while the cab is braked hand the drive routes that
  // no longer find it: another cab's, or one that starts too far from it.
  // Steered by them it would swerve off its lane as it stops.
  if (!braking) {
    t.routeCopy.assign(drive.route.begin(), drive.route.end());
    t.windowsCopy.assign(drive.offsetWindows.begin(), drive.offsetWindows.end());
  }
  drive.agentCount = static_cast<int32_t>(t.driveAgents.size());

  const Vec3 position = layout::PositionOf(cab);
  auto pathCheck = [](std::span<const Vec3> path, std::span<const Vec3> base) {
    return IsPassPathDrivable(path, base);
  };
  const TaxiMotionResult r = DecideTaxiMotion(t.routeCopy, t.windowsCopy, position, f.x, f.y, drive.currentSpeed,
                                              target, t.driveAgents, dt, drive.pass, pathCheck, t.motionScratch);

  drive.yieldSnapshot = r.yieldSnapshot;
  drive.yielding = r.yield;
  drive.yieldTargetDrivenByAiPed = false;
  if (r.yield && !r.yieldSnapshot.ped)
    if (const TaxiAgent* a = FindAgent(t.driveAgents, r.yieldSnapshot.agentId))
      drive.yieldTargetDrivenByAiPed = a->drivenByAiPed;

  if (r.passEvent != kPassEventNone) LogTaxiPassEvent(r.passEvent, drive.pass, drive.currentSpeed);
  LogReverseEvent(drive, r);
  LogWaiting(drive, now);
  LogSummary(drive, r, target, now);
  LogYield(drive, now);
  LogBoxContacts(t, cab, position, f, now);
  LogDamageContact(t, cab, position);

  if (!std::isfinite(r.speed) || !std::isfinite(r.yawRate)) {
    StopOnNonFinite(drive, cab, f, heading, dt);
    return true;
  }
  drive.currentSpeed = r.speed;
  drive.previousYawRate = r.yawRate;
  drive.previousFrameStep = dt;
  drive.previousHeading = Atan2(-f.x, f.y);
  WriteMotion(cab, r.speed, r.yawRate, f);
  return true;
}

// The drive's frame, holding the cab it moves by its pool handle, so a cab
// the game deleted or gave a driver is let go at once.
void RunDrive(uint64_t now, bool switchedOff) {
  TaxiState& t = Taxi();
  TaxiDriveState& drive = t.drive;
  if (drive.lastDriveStepTick == 0) return;
  const uint64_t sinceStep = now >= drive.lastDriveStepTick ? now - drive.lastDriveStepTick : 0;
  const bool overdue = sinceStep > kDriveTimeoutMs;
  const std::optional<game::PoolView> pool = ReadTaxiVehiclePool();
  CVehicle* found = switchedOff || overdue ? nullptr : FoundCab(pool, t.localCab, now);
  CVehicle* held = SteerableByHandle(pool, drive.cabHandle);
  const DriveHoldSituation situation{switchedOff, overdue, found != nullptr, found && found == held,
                                     held && drive.started && drive.currentSpeed != 0.0f && t.routeCopy.size() >= 2};
  const DriveHold hold = ChooseDriveHold(situation);

  if (hold == DriveHold::kDriveFound || hold == DriveHold::kDriveNewCab) {
    drive.stopping = false;
    if (drive.route.size() < 2) return;
    if (hold == DriveHold::kDriveNewCab) {
      drive.cabHandle = t.localCab.handle;
      drive.started = false;
    }
    DriveFrame(t, found, now, sinceStep <= kFullControlMs ? drive.driveSpeed : 0.0f, false);
    return;
  }
  if (hold == DriveHold::kBrakeHeld) {
    if (!drive.stopping) {
      drive.stopping = true;
      core::LogLine("Taxi drive: braking the cab to a stop reason=%s speed=%.1f", DriveBrakeReason(situation),
                    static_cast<double>(drive.currentSpeed));
    }
    // A cab that cannot be written to any more is not waited for.
    if (DriveFrame(t, held, now, 0.0f, true)) return;
    drive.started = false;
  }
  drive.stopping = false;
  if (overdue) drive = TaxiDriveState{};
}

}  // namespace

void DriveTaxi(uint64_t now) { RunDrive(now, false); }

void StopTaxiDrive(uint64_t now) { RunDrive(now, true); }

}  // namespace taxi
