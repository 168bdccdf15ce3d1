#pragma once
// The join fade's timeline, apart from the game: when the screen is held
// black (from the game's first run, or from a jump into the club's
// surroundings), when the player counts as arrived, which scene pass to ask
// for, when scene and crowd are ready, and when the picture fades in. The
// shell takes a snapshot of the player once per update, steps the timeline
// with it, logs what the step reports and makes the passes it asks for.
// Times are GetTickCount64 milliseconds.
#include <cstdint>

#include "club/club_vec.h"

namespace club {

// The settings of [Club] (read once a run) and the verdicts of the game code
// the fade calls.
struct JoinFadeState {
  bool enabled = true;
  uint64_t maxMs = 6000;          // hold limit after an arrival and for a teleport
  uint64_t bootMaxMs = 15000;     // hold limit of the boot hold; 0 = no boot hold
  int32_t streamingVerdict = -1;  // -1 undecided, 1 the streaming code matches, 0 fade only
  int32_t collisionVerdict = -1;  // -1 undecided, 1 the collision test matches, 0 it does not
};

// The settings from the values of JoinFade, JoinFadeMaxMs (kept within
// 1000..15000) and JoinFadeBootMaxMs (at most 60000, 0 = no boot hold), each
// read as an unsigned number.
JoinFadeState JoinFadeSettingsFrom(uint32_t joinFade, uint32_t maxMs, uint32_t bootMaxMs);

constexpr int32_t kFadeIdle = 0;
constexpr int32_t kFadeHold = 1;     // black, waiting for the player to reach the club
constexpr int32_t kFadeLoading = 2;  // black, arrived: scene and crowd are waited for
constexpr int32_t kFadeIn = 3;
constexpr int32_t kFadeReasonBoot = 0;
constexpr int32_t kFadeReasonTeleport = 1;
constexpr uint64_t kFadeInMs = 450;

struct FadeTimeline {
  int32_t state = kFadeIdle;
  int32_t reason = kFadeReasonBoot;
  uint64_t start = 0;
  uint64_t arrival = 0;
  uint64_t deadline = 0;
  uint64_t hardDeadline = 0;  // deadline is never moved past it
  uint64_t lastPassAt = 0;
  uint64_t readySince = 0;    // 0 = not ready in a row now
  uint64_t firstReadyAt = 0;  // 0 = never ready yet
  uint64_t fadeStart = 0;
  int32_t passCount = 0;  // full passes since the latest arrival
  int32_t passArea = -1;  // area word at the latest full pass; -1 = none
  float passX = 0.0f;
  float passY = 0.0f;
  bool waitRespawn = false;  // may end early only after an authoritative respawn
  uint32_t startSpawnCount = 0;
  bool respawnPending = false;  // seen dead, no respawn confirmed yet
  uint32_t pendingSpawnCount = 0;
  bool trackerArmed = false;
  Vec3 trackerPos;
  bool timedOut = false;
  int32_t arrivals = 0;
};

// One look at the player, taken once per update.
struct PlayerSnapshot {
  uint64_t tick = 0;
  bool present = false;  // a local player ped with a finite position
  Vec3 pos;
  int32_t area = 0;  // the ped's area byte, and the game's current area in the next byte
  bool inClub = false;
  bool collisionLoaded = false;
  bool localCrowd = false;
  bool crowdListNonEmpty = true;
  int32_t crowdConsidered = 0;
  int32_t crowdSpawned = 0;
  uint32_t spawnCount = 0;  // authoritative respawns so far
  bool notAlive = false;
};

// What one step did.
struct JoinFadeStep {
  int32_t pass = 0;  // 0 none, 1 full scene pass, 2 light scene pass
  bool holdStarted = false;
  bool arrived = false;
  bool clubReady = false;
  bool timedOut = false;
  bool visible = false;
};

// Within 150 m of the club door across.
bool IsNearClubDoor(Vec3 p);

// Starts a hold (boot or teleport); arrived marks the player as there already.
void StartFadeTimeline(FadeTimeline& t, const JoinFadeState& s, int32_t reason, uint64_t now, bool arrived,
                       uint32_t spawnCount);
// An arrival: readiness and passes start over, the deadline is set (first
// arrival) or pushed out, never past the hard deadline.
void SetFadeTimeline(FadeTimeline& t, const JoinFadeState& s, uint64_t now, uint32_t spawnCount);
// The teleport detector the update and the draw share: true when a jump of
// 20 m or more landing near the club started or extended a hold.
bool TrackClubArrival(FadeTimeline& t, const JoinFadeState& s, uint64_t now, bool present, Vec3 pos,
                      uint32_t spawnCount, JoinFadeStep* step);
// One step of the timeline with the snapshot (its tick is now).
JoinFadeStep StepJoinFadeArrival(FadeTimeline& t, const JoinFadeState& s, const PlayerSnapshot& snapshot);

// The black's alpha at now: 255 while held, falling over the fade-in; 0 =
// nothing to draw.
int32_t JoinFadeAlpha(const FadeTimeline& t, uint64_t now);

}  // namespace club
