/*
 * Holds the screen black while the player arrives and decides when to fade it back in, using no
 * game calls. StepJoinFadeArrival is the per-update entry point. It tracks death and respawn, runs
 * the shared teleport detector, and then acts on the state: it moves a Hold to Loading on arrival,
 * ends a FadeIn after kFadeInMs, and sends Loading to Load. Load checks readiness and asks for
 * full or light scene passes. All progress lives in one FadeTimeline that the caller keeps between
 * calls. JoinFadeAlpha reads that timeline to give the draw its opacity.
 */
#include "club/join_fade_timeline.h"

#include <algorithm>

#include "club/club_room.h"
#include "core/vec.h"

namespace club {

namespace {

// Range that JoinFadeMaxMs is clamped into.
constexpr uint32_t kMinMaxMs = 1000;
constexpr uint32_t kMaxMaxMs = 15000;
constexpr uint32_t kMaxBootMs = 60000;
// 150 squared, so the door test reaches 150 units across.
constexpr float kNearDoorSquared = 22500.0f;
// 20 squared: a move of at least 20 units counts as a jump.
constexpr float kTeleportSquared = 400.0f;
constexpr uint64_t kSettleAfterArrivalMs = 250;
constexpr uint64_t kRespawnGraceMs = 2500;
constexpr uint64_t kReadyRunMs = 300;
// A full pass stays valid while the player is within 10 units of where it was made, in the same
// area.
constexpr float kPassReachSquared = 100.0f;
constexpr uint64_t kLightPassEveryMs = 100;

// Goes straight to FadeIn, so the alpha starts falling from now.
void TimeOut(FadeTimeline& t, JoinFadeStep& step, uint64_t now) {
  step.timedOut = true;
  t.timedOut = true;
  t.state = kFadeIn;
  t.fadeStart = now;
}

void ResetReadiness(FadeTimeline& t) {
  t.passCount = 0;
  t.passArea = -1;
  t.lastPassAt = 0;
  t.readySince = 0;
  t.firstReadyAt = 0;
}

// The scene and crowd wait of an arrived hold, and the pass it asks for.
void Load(FadeTimeline& t, const PlayerSnapshot& p, JoinFadeStep& step) {
  // The deadline is checked before readiness, so a hold never outlasts it even on a ready frame.
  const uint64_t now = p.tick;
  if (now >= t.deadline) {
    TimeOut(t, step, now);
    return;
  }
  // The scene is ready only after a full pass in the current area, with collision loaded and 250
  // ms since arrival. For example, with arrival at 1000, it cannot be ready before 1250.
  const bool sceneReady =
      t.passCount > 0 && p.area == t.passArea && p.collisionLoaded && now - t.arrival >= kSettleAfterArrivalMs;
  // With the local crowd off, the crowd never blocks the fade.
  const bool crowdReady = !p.localCrowd || (p.crowdListNonEmpty && p.crowdSpawned >= p.crowdConsidered);
  if (sceneReady && crowdReady) {
    if (t.firstReadyAt == 0) t.firstReadyAt = now;
    const bool respawnedInClub = p.spawnCount != t.startSpawnCount && p.inClub;
    // While a respawn is awaited, readiness is held off if the player respawned outside the club.
    // It is also held off for 2500 ms after the first ready frame if no respawn has come. Example:
    // first ready at 5000 with no respawn, the ready run starts at 7500 and the fade-in at 7800.
    if (t.waitRespawn && !respawnedInClub &&
        (p.spawnCount != t.startSpawnCount || now - t.firstReadyAt < kRespawnGraceMs)) {
      t.readySince = 0;
    } else {
      if (t.readySince == 0) t.readySince = now;
      if (now - t.readySince >= kReadyRunMs) {
        step.clubReady = true;
        // A pending respawn is cleared only when it landed in the club or was never awaited.
        if (respawnedInClub || !t.waitRespawn) t.respawnPending = false;
        t.state = kFadeIn;
        t.fadeStart = now;
        return;
      }
    }
  } else {
    // Any frame that is not ready restarts both the run and the grace.
    t.readySince = 0;
    t.firstReadyAt = 0;
  }

  if (!p.present) return;
  const float dx = p.pos.x - t.passX;
  const float dy = p.pos.y - t.passY;
  // Example: a full pass at (0,0). At (6,8) the squared distance is 100, so only light passes
  // follow, every 100 ms at most, and none once ready. At (6,9) it is 117, so a new full pass
  // re-anchors.
  if (t.passCount > 0 && p.area == t.passArea && dx * dx + dy * dy <= kPassReachSquared) {
    if (sceneReady && crowdReady) return;
    if (now - t.lastPassAt < kLightPassEveryMs) return;
    step.pass = 2;
    t.lastPassAt = now;
    return;
  }
  step.pass = 1;
  ++t.passCount;
  t.passArea = p.area;
  t.passX = p.pos.x;
  t.passY = p.pos.y;
  t.lastPassAt = now;
}

}  // namespace

JoinFadeState JoinFadeSettingsFrom(uint32_t joinFade, uint32_t maxMs, uint32_t bootMaxMs) {
  JoinFadeState s;
  s.enabled = joinFade != 0;
  // Example: 500 becomes 1000 and 20000 becomes 15000. bootMaxMs of 0 stays 0.
  s.maxMs = std::clamp(maxMs, kMinMaxMs, kMaxMaxMs);
  s.bootMaxMs = std::min(bootMaxMs, kMaxBootMs);
  return s;
}

bool IsNearClubDoor(Vec3 p) {
  // Horizontal only, so the player's height never matters.
  return core::HorizontalDistanceSquared(p, {kClubDoorPoint.x, kClubDoorPoint.y, 0.0f}) < kNearDoorSquared;
}

void StartFadeTimeline(FadeTimeline& t, const JoinFadeState& s, int32_t reason, uint64_t now, bool arrived,
                       uint32_t spawnCount) {
  const bool boot = reason == kFadeReasonBoot;
  t.state = kFadeHold;
  t.reason = reason;
  t.start = now;
  t.timedOut = false;
  t.arrivals = 0;
  ResetReadiness(t);
  // A boot hold, or one started while a death is unconfirmed, waits for an authoritative respawn.
  t.waitRespawn = boot || t.respawnPending;
  t.startSpawnCount = spawnCount;
  t.deadline = now + (boot ? s.bootMaxMs : s.maxMs);
  // Example with maxMs 6000 and boot 15000: the deadline is now+15000 and the hard limit
  // now+27000. For a teleport they are now+6000 and now+12000.
  t.hardDeadline = now + 2 * s.maxMs + (boot ? s.bootMaxMs : 0);
  if (!arrived) return;
  t.state = kFadeLoading;
  t.arrival = now;
  t.arrivals = 1;
  t.deadline = std::min(now + s.maxMs, t.hardDeadline);
}

void SetFadeTimeline(FadeTimeline& t, const JoinFadeState& s, uint64_t now, uint32_t spawnCount) {
  t.arrival = now;
  t.state = kFadeLoading;
  t.readySince = 0;
  t.firstReadyAt = 0;
  t.passCount = 0;
  t.passArea = -1;
  // The first arrival fixes the spawn count that respawns are compared against. Later arrivals
  // only push the deadline out.
  if (t.arrivals == 0) {
    t.deadline = now + s.maxMs;
    t.startSpawnCount = spawnCount;
  } else {
    t.deadline = std::max(t.deadline, now + s.maxMs);
  }
  ++t.arrivals;
  t.deadline = std::min(t.deadline, t.hardDeadline);
}

bool TrackClubArrival(FadeTimeline& t, const JoinFadeState& s, uint64_t now, bool present, Vec3 pos,
                      uint32_t spawnCount, JoinFadeStep* step) {
  if (!s.enabled || !present) return false;
  // The first present sample only sets the reference, so spawning in never counts as a jump.
  if (!t.trackerArmed) {
    t.trackerArmed = true;
    t.trackerPos = pos;
    return false;
  }
  const float dx = pos.x - t.trackerPos.x, dy = pos.y - t.trackerPos.y, dz = pos.z - t.trackerPos.z;
  if (dx * dx + dy * dy + dz * dz < kTeleportSquared) return false;
  // The reference moves only here, so the distance is measured from the last jump or arming point,
  // not from the previous frame.
  t.trackerPos = pos;
  if (!IsNearClubDoor(pos)) return false;
  // A jump during a hold extends it. From Idle or FadeIn it starts a fresh teleport hold with no
  // boot time.
  if (t.state == kFadeHold || t.state == kFadeLoading) {
    SetFadeTimeline(t, s, now, spawnCount);
    if (step) step->arrived = true;
    return true;
  }
  t.state = kFadeLoading;
  t.reason = kFadeReasonTeleport;
  t.waitRespawn = t.respawnPending;
  t.startSpawnCount = spawnCount;
  t.start = now;
  t.arrival = now;
  t.timedOut = false;
  ResetReadiness(t);
  t.arrivals = 1;
  t.hardDeadline = now + 2 * s.maxMs;
  t.deadline = std::min(now + s.maxMs, t.hardDeadline);
  if (step) {
    step->holdStarted = true;
    step->arrived = true;
  }
  return true;
}

JoinFadeStep StepJoinFadeArrival(FadeTimeline& t, const JoinFadeState& s, const PlayerSnapshot& p) {
  JoinFadeStep step;
  const uint64_t now = p.tick;
  if (!s.enabled) {
    t.state = kFadeIdle;
    return step;
  }
  // A death is recorded once, with the spawn count at that moment.
  if (p.present && p.notAlive && !t.respawnPending) {
    t.respawnPending = true;
    t.pendingSpawnCount = p.spawnCount;
  }
  // A hold keeps a pending respawn for Load to judge. Otherwise it ends once the spawn count has
  // changed and the player is not dead.
  if (t.respawnPending && t.state != kFadeHold && t.state != kFadeLoading && p.spawnCount != t.pendingSpawnCount &&
      !(p.present && p.notAlive))
    t.respawnPending = false;
  // Runs before the state switch, so a jump this update can reach Load in the same call.
  TrackClubArrival(t, s, now, p.present, p.pos, p.spawnCount, &step);
  switch (t.state) {
    case kFadeIdle: return step;
    case kFadeHold:
      // Reaching the door also ends a hold without a jump, for example a boot where the player
      // starts near the club. The break continues into Load.
      if (p.present && IsNearClubDoor(p.pos)) {
        SetFadeTimeline(t, s, now, p.spawnCount);
        step.arrived = true;
        break;
      }
      if (now >= t.deadline) TimeOut(t, step, now);
      return step;
    case kFadeIn:
      if (now - t.fadeStart >= kFadeInMs) {
        t.state = kFadeIdle;
        step.visible = true;
      }
      return step;
    default: break;
  }
  Load(t, p, step);
  return step;
}

int32_t JoinFadeAlpha(const FadeTimeline& t, uint64_t now) {
  if (t.state == kFadeHold || t.state == kFadeLoading) return 255;
  if (t.state != kFadeIn) return 0;
  // Guards against a tick earlier than fadeStart.
  const uint64_t elapsed = now > t.fadeStart ? now - t.fadeStart : 0;
  if (elapsed >= kFadeInMs) return 0;
  // Example: 225 ms into the 450 ms fade gives 255*225/450 = 127.
  const int32_t alpha = static_cast<int32_t>(255 * (kFadeInMs - elapsed) / kFadeInMs);
  return alpha < 1 ? 0 : alpha;
}

}  // namespace club
