#pragma once
// The plain records of the city traffic: the twelve car slots, the retired
// cars, the tick's timers and timing, the counters the status file shows and
// the tables the car pass, the density and the probes keep. The city's state
// (city/state.h) is made of them.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/entity.h"

namespace city {

constexpr int32_t kCitySlotCount = 12;
constexpr int32_t kCityWalkerCount = 25;
// 25 walkers, then the seated driver of slot i at 25 + i.
constexpr int32_t kCityActorCount = kCityWalkerCount + kCitySlotCount;

struct CityVec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

// Release reasons of a slot's car.
constexpr int32_t kReleaseKept = 0;
constexpr int32_t kReleasePlayer = 1;
constexpr int32_t kReleaseDamaged = 2;
constexpr int32_t kReleaseDriverDead = 3;
constexpr int32_t kReleaseDriverGone = 4;

// "player", "damaged", "driver-dead", "driver-gone", else "kept".
const char* ReleaseReasonText(int32_t reason);

// A coordinate truncated toward zero, as the city's files and lines print
// positions; 0 when it is not finite or does not fit.
int32_t TruncatedCoordinate(float value);

// A car's guarded reverse: what the reverse decision keeps between control
// steps, kept together so the decision can take it whole. Times are game ms.
struct ReverseGuard {
  int32_t reverseState = 0;  // 0 idle, 1 reversing
  uint64_t blockedSince = 0;
  uint64_t freeSince = 0;
  uint64_t reverseStart = 0;
  uint64_t nextReverseAt = 0;
  float reversedMetres = 0.0f;
  float forwardMetres = 0.0f;
  int32_t reverseTries = 0;  // reverses of the current spell
  bool refusalReported = false;
  const char* reverseReason = "";  // a constant text
};

// One city car slot. A fresh record is the empty slot; a slot is emptied by
// assigning a fresh one. Times marked "game ms" are the game's own timer,
// the others the plug-in's tick; the two are never compared.
struct CitySlot {
  CVehicle* car = nullptr;  // none: an empty slot
  int32_t handle = -1;      // vehicle pool handle of the car
  uint64_t spawnTime = 0;
  bool parked = false;  // out of the world, kept for reuse
  bool released = false;
  bool driverDeadLogged = false;
  int32_t releaseReason = kReleaseKept;
  int32_t playerFixes = 0;
  uint64_t releaseTime = 0;
  uint64_t releaseWatchEnd = 0;
  uint64_t nextWatchLine = 0;
  uint64_t ghostSince = 0;
  bool flipLogged = false;
  bool launchLogged = false;
  bool basisFaultLogged = false;
  bool traceDone = false;
  float minUpZ = 1.0f;
  uint64_t nextTraceLine = 0;
  uint32_t controlPulse = 0;
  uint32_t controlCallsInPulse = 0;
  bool settled = false;
  bool driverSeatedOnce = false;
  int32_t spawnLinkA = -1;
  int32_t spawnLinkB = -1;
  int32_t yieldMode = 0;  // 0 none, 1 lane change, 2 pull over, 3 turn off, 4 no room
  int32_t yieldSide = 1;
  int32_t cruiseBeforeYield = -1;
  CVehicle* yieldCab = nullptr;
  bool yieldLaneChangeMade = false;
  bool yieldPullOverMade = false;
  uint64_t yieldStart = 0;      // game ms
  uint64_t nextYieldCheck = 0;  // game ms
  uint64_t lastCruiseStep = 0;  // game ms
  uint32_t lastYieldStep = 0;   // game ms
  float yieldOffset = 0.0f;     // metres, right of the car's heading
  float targetOffset = 0.0f;
  bool offsetPlaced = false;
  std::array<CityVec3, 4> offsetSnapshot{};  // right, forward, up, position
  CityVec3 offsetExpectedPosition;
  int32_t cruiseSpeed = -1;
  int32_t lastStatus = -1;
  int32_t followCap = -1;
  CEntity* lastHitEntity = nullptr;
  float lastHealth = -1.0f;
  uint64_t lastContactTime = 0;
  bool backwardLogged = false;
  bool holdingByCab = false;
  int32_t passState = 0;  // 0 none, 1 waits behind a parked vehicle, 2 passes it
  int32_t savedDrivingStyle = -1;
  CVehicle* obstacle = nullptr;
  float passOffset = 0.0f;
  uint64_t passStart = 0;        // game ms
  uint64_t nextPassCheck = 0;    // game ms
  uint64_t holdStart = 0;        // game ms
  bool held = false;             // waits off the street; the upkeep may give it up
  uint64_t slowSince = 0;        // game ms
  uint64_t weaveUntil = 0;       // game ms
  uint64_t nextReRailCheck = 0;  // game ms
  uint64_t sparedWaitMark = 0;   // game ms
  ReverseGuard guard;
  bool blockedInFront = false;
  bool clearBehind = true;
  bool contactWhileReversing = false;
  bool blockerIsVehicle = false;
  uint64_t nextBlockerScan = 0;       // game ms
  uint64_t nextClearScan = 0;         // game ms
  uint64_t reverseCooldownUntil = 0;  // game ms
  CityVec3 reverseStartPosition;
  std::string blockerText;
  // The obstacle's vehicle pool handle: a freed or reused entry no longer
  // resolves to it, and the episode ends.
  int32_t obstacleHandle = -1;
};

// A car taken off the street for good: it stays in the game's pool, out of
// the world, until the game deletes it.
struct RetiredCar {
  CVehicle* car = nullptr;
  int32_t handle = -1;
};

// The tick's own timers (plug-in ticks) and the player's last position.
struct CityTickState {
  uint64_t nextUpkeep = 0;
  uint64_t nextStatus = 0;
  uint64_t nextSpawnStep = 0;
  uint64_t settleUntil = 0;
  bool spawnToggle = false;
  CityVec3 lastPlayer;
  bool lastPlayerValid = false;
  uint32_t processPulses = 0;  // tick entries that passed the gates
  uint64_t heartbeat = 0;      // the tick of the last such entry
};

// How long the ticks take, by the performance counter, in microseconds.
struct CityUpdateTiming {
  uint64_t frequency = 0;  // read once
  int64_t totalUs = 0;     // since the last status write
  int64_t count = 0;
  int64_t maxSinceStatusUs = 0;
  int64_t maxUs = 0;  // of the run
  uint32_t slowCount = 0;
};

// A one-time verdict on a piece of game code.
using ProbeVerdict = int32_t;
constexpr ProbeVerdict kProbeUndecided = -1;
constexpr ProbeVerdict kProbeNo = 0;
constexpr ProbeVerdict kProbeYes = 1;

// Where a game ped keeps its list of near peds (ten pointers) and their
// 16-bit count.
struct NearPedLayout {
  uint32_t listOffset = 0;
  uint32_t countOffset = 0;
  bool ready = false;
};

struct CityProbes {
  ProbeVerdict blowUpCarPatch = kProbeUndecided;
  ProbeVerdict vehicleHealthLayout = kProbeUndecided;
  ProbeVerdict carFix = kProbeUndecided;
  ProbeVerdict nearPedLayout = kProbeUndecided;
  ProbeVerdict railSpawn = kProbeUndecided;
  ProbeVerdict zoneInfo = kProbeUndecided;
  NearPedLayout nearPed;
  ProbeVerdict collisionLoaded = kProbeUndecided;
};

// The zone's densities and the targets the spawn step aims for.
struct CityDensity {
  bool known = false;
  int32_t zoneCarDensity = -1;
  int32_t zonePedDensity = -1;
  float roadScale = 1.0f;
  int32_t carTarget = kCitySlotCount;
  int32_t walkerTarget = kCityWalkerCount;
  uint64_t lastUpdate = 0;  // 0 = never
  int32_t changeLogCount = 0;
};

// A cab near the player, as the city yields to it.
struct CabTrackRecord {
  CVehicle* vehicle = nullptr;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float headingX = 0.0f, headingY = 0.0f;
  float speed = 0.0f;    // m/s
  uint32_t waiting = 0;  // ms below 1 m/s; 0 while it moves
};
struct CabTrack {
  std::array<CabTrackRecord, 4> cabs{};
  int32_t count = 0;
};
// Where a tracked cab was last sampled, carrying its sampled velocity and
// its standing time from frame to frame. Times are game ms.
struct CabTrackSample {
  CVehicle* vehicle = nullptr;
  float x = 0.0f, y = 0.0f;
  float velocityX = 0.0f, velocityY = 0.0f;  // m/s
  uint32_t time = 0;
  uint32_t standingSince = 0;  // 0: moving
};
struct CabTrackSamples {
  std::array<CabTrackSample, 4> samples{};
  int32_t count = 0;
};

// A vehicle near the player and since when it stands at its anchor.
struct StandingVehicle {
  CVehicle* vehicle = nullptr;
  float x = 0.0f, y = 0.0f;
  uint32_t since = 0;  // game ms
  bool standing = false;
};
struct StandingVehicles {
  std::array<StandingVehicle, 64> entries{};
  int32_t count = 0;
};

// Where and when the last cars were spawned: a ring of 16 and the count of
// spawns written into it.
struct RecentSpawn {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  uint64_t time = 0;  // 0: unused
};
struct RecentSpawns {
  std::array<RecentSpawn, 16> entries{};
  uint32_t counter = 0;
};

// A spawn link pair whose cars failed the settle check, and how often.
struct BadLinkPair {
  uint32_t a = 0;
  uint32_t b = 0;
  uint32_t count = 0;
};

// The counters of the status file that only grow, named after its keys.
struct CityCounters {
  uint32_t rollbacks = 0;
  uint32_t releasesTotal = 0;
  uint32_t driverAiRestores = 0;
  uint32_t driverExtractions = 0;
  uint32_t burnOuts = 0;
  uint32_t flips = 0;
  uint32_t basisFaults = 0;
  uint32_t launches = 0;
  uint32_t doubleControl = 0;
  uint32_t wheelRejects = 0;
  uint32_t collisionWaits = 0;
  uint32_t collisionStrictWaits = 0;
  uint32_t laneSkips = 0;
  uint32_t settleRollbacks = 0;
  uint32_t movingBlocks = 0;
  uint32_t carsCreated = 0;
  uint64_t driverGlues = 0;
  float driverMaxOffset = 0.0f;
  uint32_t driverOffsetLogs = 0;
  uint32_t driverOrphans = 0;
  uint32_t driverReglues = 0;
  uint32_t spawnBlocked = 0;
  uint64_t nearPedFixes = 0;
  uint32_t retiredTotal = 0;
  uint32_t nativeControlCalls = 0;
  uint32_t controlWrapperCalls = 0;
  uint32_t networkControlCalls = 0;
  uint64_t nativeControlEnteredMs = 0;
  uint64_t nativeControlReturnedMs = 0;
  uint32_t cabsSeenMax = 0;
  uint32_t yieldsLane = 0;
  uint32_t yieldsKerb = 0;
  uint32_t yieldsTurn = 0;
  uint32_t yieldsNoRoom = 0;
  uint32_t yieldCutInsPrevented = 0;
  uint32_t yieldEnds = 0;
  uint32_t yieldOffsetDrops = 0;
  uint32_t yieldLatePicks = 0;
  uint32_t spawnCabRouteSkips = 0;
  uint32_t guardedReverses = 0;
  uint32_t guardedReverseStops = 0;
  uint32_t guardedReverseAborts = 0;
  uint32_t guardedReverseRefusals = 0;
  uint32_t contactsWhileReversing = 0;
  float guardedReverseMetres = 0.0f;
  float guardedReverseMaxMetres = 0.0f;
  uint32_t cityReversing = 0;
  uint32_t reverseCancels = 0;
  uint32_t backwardMoves = 0;
  uint32_t cityCarContacts = 0;
  uint32_t railToPhysics = 0;
  uint32_t cabHolds = 0;
  uint32_t followHolds = 0;
  uint32_t obstacleWaits = 0;
  uint32_t obstaclePasses = 0;
  uint32_t passAborts = 0;
  uint32_t queueGiveups = 0;
  uint32_t reRails = 0;
  uint32_t reRailMisses = 0;
  uint32_t spawnsAheadGraph = 0;
  uint32_t spawnsVisibleFar = 0;
  uint32_t deadEndAvoids = 0;
  uint32_t deadEndAhead = 0;
  uint32_t deadEndSpawnSkips = 0;
  uint32_t avoidWeaves = 0;
  uint32_t cabWaitGiveups = 0;
  uint32_t cabWaitSpared = 0;
  uint32_t giveupDeferredOnScreen = 0;
  uint32_t removedOnScreen = 0;
  uint32_t wornRecycles = 0;
  uint32_t carRepairs = 0;
};

// Per-run caps of the city's log lines that several pieces share.
// Lines of a condition that repeats for as long as the player plays (walker
// churn, cars the game takes away, jumps) stop after this many per run; the
// status file's counters go on counting every event.
constexpr uint32_t kCityRepeatedLines = 20;

struct CityLogCounts {
  uint32_t carEvents = 0;  // CityCarEventLogCount, 60 lines
  uint32_t yields = 0;     // CityYieldLogCount, 60 lines
  uint32_t reverses = 0;   // CityReverseLogCount, 150 lines
  uint32_t orphans = 0;    // parked and re-glued driver lines, 30 lines
  uint32_t tracedCars = 0;  // cars given trace lines, the first 40
  uint32_t slotDrops = 0;       // "slot dropped" lines, kCityRepeatedLines
  uint32_t jumpSettles = 0;     // "settling after player jump" lines, kCityRepeatedLines
  uint32_t walkersCreated = 0;  // "walker created" lines, kCityRepeatedLines
};

// The near-ped sanitiser: the live peds it checks the lists against
// (LivePedList, ped addresses ascending, rebuilt on every pass but keeping
// its storage) and the throttle of its log line (the repair count at the
// last line and the earliest tick of the next one).
struct NearPedSanitiser {
  std::vector<uint32_t> livePeds;
  uint64_t fixesAtLastLine = 0;
  uint64_t nextLine = 0;
};

}  // namespace city
