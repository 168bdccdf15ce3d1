#pragma once
// The plain records the cab's drive shares between its parts: the agents
// around the cab, the scan of the route, the overtaking and reversing state
// and the drive state that holds them. Every default is the value at load and
// after a reset of the drive; the game is read into these records and written
// from them elsewhere.
//
// Reason words are string literals: the views never own their text, and a
// word can be compared with == and printed through data().
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "taxi/taxi_vec.h"

namespace taxi {

// One vehicle or ped near the cab.
struct TaxiAgent {
  Vec3 position;
  Vec2 velocity;                // m/s
  float halfWidth = 1.1f;       // vehicles 1.1 x 2.5, bikes 0.5 x 1.1, peds 0.4 x 0.4
  float halfLength = 2.5f;
  int32_t model = -1;
  bool ped = false;
  int32_t agentId = -1;         // vehicle pool index, or 100000 + ped pool index
  Vec2 forward;                 // the vehicle's matrix forward; 0, 0 for peds
  float braking = 0.0f;         // m/s^2, [0, 50]
  bool drivenByAiPed = false;
};

// The worst obstacle on the route ahead and the speed the cab may still have
// to stop for it; cap 1e9 means nothing was found.
struct RouteScanResult {
  float cap = 1e9f;            // m/s
  float gap = 0.0f;            // bumper to bumper along the route, m
  float obstacleSpeed = 0.0f;  // along the route, m/s; 0 for a predicted crossing
  bool limited = false;        // cap < 1e8
  bool stationary = false;
  bool ped = false;
  bool predicted = false;      // found by predicting a crossing
  bool beside = false;         // a side blocker took the obstacle's place
  int32_t model = -1;
  int32_t agentId = -1;
  int32_t nearestModel = -1;
  float nearestAhead = -1.0f;
  float nearestLateral = -1.0f;  // unsigned distance from the route
};

// What the road test found along a polyline: how far it got and why it
// stopped. The verdict is "road" unless the test stopped early.
struct RouteProbeResult {
  float probedMetres = 0.0f;
  std::string_view verdict = "road";
  bool hit = false;
  Vec3 hitPoint;
  int32_t hitModel = -1;
};

// What a line of sight through the game's world hit first.
struct SightHit {
  Vec3 point;
  Vec3 normal;
  int32_t model = -1;  // -1 when no entity was hit
};

// A stretch of the route on which the controller lets the cab move sideways.
struct LateralOffsetWindow {
  float from = 0.0f;    // m along the route
  float to = 0.0f;      // m along the route
  float offset = 0.0f;  // m sideways, positive to the left
};

// A sideways move over distance: y(s) = c0 + c1 s + ... + c5 s^5 for
// 0 <= s <= length.
struct PassLaneProfile {
  float c0 = 0.0f, c1 = 0.0f, c2 = 0.0f, c3 = 0.0f, c4 = 0.0f, c5 = 0.0f;
  float length = 1.0f;  // m
  float peak = 0.0f;    // largest sampled |y''|, 1/m
};

struct PassPlanSample {
  float time = 0.0f;      // s
  float distance = 0.0f;  // m along the route from the cab's present position
  float offset = 0.0f;    // m, positive to the left
  float speed = 0.0f;     // m/s
};

// A whole pass simulated ahead of time.
struct PassPlanResult {
  bool ok = false;
  std::string_view reason = "ok";
  float endDistance = 0.0f;       // m ahead of the cab's present position when the move back is complete
  float endTime = 0.0f;           // s
  float backStartTime = -1.0f;    // s
  float backStartDistance = 0.0f; // m
  float backLength = 0.0f;        // m
  std::vector<PassPlanSample> samples;  // one every 0.05 s of simulated time
};

enum PassStateValue : int32_t {
  kPassNone = 0,
  kPassWait = 1,
  kPassOut = 2,
  kPassBeside = 3,
  kPassBack = 4,
  kPassAbort = 5,
};

// "none", "wait", "out", "beside", "back", "abort"; "none" for any other value.
std::string_view TaxiPassStateName(int32_t state);

// The overtaking planner's state with the reverse and hold state of the
// motion decision in the middle.
struct TaxiPassState {
  int32_t state = kPassNone;
  float waitTime = 0.0f;       // s following the current blocker
  float targetOffset = 0.0f;   // m, the pass lane, positive left
  float progress = 0.0f;       // m driven since the current profile began
  float lateralOffset = 0.0f;  // m, the offset to drive at now
  float passSpeedCap = 1e9f;   // m/s
  float stateTime = 0.0f;      // s since the last state change
  float planTimer = 0.0f;      // s
  float pathCheckTimer = 0.0f; // s
  float cooldown = 0.0f;       // s
  PassLaneProfile profile;
  int32_t blockerId = -1;
  int32_t blockerModel = -1;
  // The blocker as last seen, moved on by its velocity while it is not.
  Vec3 blockerPosition;
  Vec2 blockerVelocity;
  float blockerHalfLength = 2.5f;
  float blockerHalfWidth = 1.1f;
  Vec2 blockerForward;
  bool stop = false;
  bool hold = false;  // aborted while falling back behind the blocker
  int32_t startCount = 0;
  int32_t abortCount = 0;
  int32_t doneCount = 0;
  std::string_view reason = "none";
  std::vector<int32_t> queue;  // agent ids, the blocker first
  float queueLength = 0.0f;    // m from the blocker's front to the last queued front
  float queueHalfWidth = 0.0f; // m
  int32_t queueCount = 0;

  // Reversing and holding.
  float stuckTime = 0.0f;          // s standing behind a reversing candidate
  float reverseLeft = 0.0f;        // m still to back off; above 0 while reversing
  float reverseCooldown = 0.0f;    // s
  int32_t reverseCount = 0;        // for the current situation, at most 2
  int32_t reverseBlockerModel = -1;
  int32_t reverseBlockerId = -1;
  int32_t reverseKind = 0;         // 1 face-off with an oncoming car, 2 standing in the lane
  int32_t reverseAbortCount = 0;
  int32_t reverseRefusalCount = 0;
  int32_t backState = 0;           // 0 none, 1 reverse, 2 hold
  bool reverseBlockerIsPed = false;
  bool refusalLogged = false;
  float lowTargetTime = 1e9f;      // s the wanted speed has been below 2 m/s
  float lastHighTarget = 0.0f;     // m/s
  float metresReversed = 0.0f;
  float reverseStartGap = 0.0f;    // m

  // What the last pass started with.
  float outLength = 0.0f;
  float planEndDistance = 0.0f;
  float planEndTime = 0.0f;
  float startGap = 0.0f;
  float startSpeed = 0.0f;
  float startBlockerSpeed = 0.0f;
  bool squeeze = false;
  LateralOffsetWindow squeezeWindow;
};

// The native drive's one record. Game objects are kept as their 32-bit game
// addresses; only the game-facing layer turns them into pointers again.
struct TaxiDriveState {
  uint64_t lastDriveStepTick = 0;  // ms; 0 = no drive
  uint64_t lastYieldLogTick = 0;
  float driveSpeed = 0.0f;         // m/s
  float currentSpeed = 0.0f;       // m/s along the cab's heading, negative while reversing
  bool started = false;
  std::vector<Vec3> route;
  std::vector<LateralOffsetWindow> offsetWindows;
  TaxiPassState pass;
  RouteScanResult yieldSnapshot;
  bool yielding = false;
  bool yieldTargetDrivenByAiPed = false;
  int32_t lastLoggedYieldModel = -2;
  int32_t agentCount = -1;
  int32_t vehicleCount = -1;
  int32_t contacts = 0;
  int32_t driveLogLines = 0;
  int32_t contactLogLines = 0;
  std::string_view lastWaitingReason;
  uint64_t lastSummaryTick = 0;
  uint64_t lastNearMissTick = 0;
  uint64_t lastWaitingTick = 0;
  uint32_t lastHit = 0;  // game address
  uint32_t previousCab = 0;       // game address
  float previousHeading = 0.0f;   // rad
  float previousYawRate = 0.0f;   // rad/s
  float previousFrameStep = 0.0f; // s
  float commandedTurnSum = 0.0f;  // rad
  float achievedTurnSum = 0.0f;
  float makeUpSum = 0.0f;
  bool nonFiniteLogged = false;  // "non-finite decision" said for this drive
  // The cab the drive moves, by its vehicle pool handle: the one it brakes to
  // a stop when it lets go of it.
  int32_t cabHandle = -1;
  bool stopping = false;  // braking the cab it let go of; said once per stop
};

// One step of the outside controller as parsed: a fresh record for every
// parse. The ids are 0 when absent (a step id never is).
struct TaxiStep {
  uint64_t stepId = 0;
  uint64_t boardRequestId = 0;
  uint64_t leaveRequestId = 0;
  std::vector<Vec3> route;  // empty, or 2 to 24 points
  bool drive = false;
  float driveSpeed = 0.0f;                   // m/s, 0..30 when drive is set
  std::vector<LateralOffsetWindow> offsets;  // at most 4
};

// The answer to one step, before the drive's and the requests' state is added.
struct TaxiStepAck {
  uint64_t stepId = 0;
  float probedMetres = 0.0f;
  std::string_view verdict = "road";  // "road", "static_obstacle", "ground_unavailable", "invalid_request"
  float cabSpeed = -1.0f;             // game units per 1/50 s; -1 without a cab
  float heading = -9.0f;              // rad; -9 without a cab
  int32_t inCab = 0;
  int32_t pedState = -1;
  int32_t objective = -1;
  int32_t door = -1;
  int32_t visible = -1;
  int32_t agents = -1;
  bool hit = false;
  Vec3 hitPoint;
  int32_t hitModel = -1;
  bool cabFound = false;
  Vec3 cabPosition;
  std::string tail;  // the cab's wheel and steering figures, already formatted
};

// The cab the last routed step found, kept as its game address, and as its
// vehicle pool handle for the drive, which must not take a vehicle that
// came into the cab's slot after it for the cab.
struct LocalCab {
  uint32_t vehicle = 0;
  uint64_t tick = 0;  // ms when it was found
  int32_t handle = -1;
};

enum TaxiBoardResult : int32_t {
  kBoardPending = 0,
  kBoardObjectiveSet = 1,
  kBoardNoCab = -1,
  kBoardPlayerNotOnFoot = -2,
  kBoardTooFar = -3,
  kBoardWindowOver = -4,
};

enum TaxiLeaveResult : int32_t {
  kLeavePending = 0,
  kLeaveObjectiveSet = 1,
  kLeaveNotInCab = -2,
  kLeaveTimedOut = -4,
};

struct BoardRequest {
  uint64_t id = 0;  // 0: none was ever opened
  uint64_t deadline = 0;
  uint64_t traceUntil = 0;
  int32_t result = kBoardPending;
  int32_t lastLoggedPedState = -99;
};

struct LeaveRequest {
  uint64_t id = 0;
  uint64_t deadline = 0;
  int32_t result = kLeavePending;
};

// Where a vehicle stood at the last collection and the speed reference its
// braking is measured against.
struct VelocitySample {
  uint32_t vehicle = 0;  // game address
  float x = 0.0f;
  float y = 0.0f;
  float speed = 0.0f;  // m/s at the reference tick
  uint64_t tick = 0;   // ms of the speed reference
};

// A contact the drive has logged: the agent counts as touching the cab
// again only 1500 ms later.
struct TaxiContactEntry {
  int32_t agentId = -1;
  uint64_t tick = 0;
};

// An agent seen from the cab's route.
struct RouteRelation {
  float ahead = 0.0f;             // m, the agent's route position minus the cab's
  float lateral = 0.0f;           // m, positive left
  float heightDifference = 0.0f;  // m, agent z minus cab z
  float cap = 1e9f;               // m/s the route scan would allow for it alone
  bool inCorridor = false;        // |lateral| <= half-width + 1.5
  bool limited = false;
  bool predicted = false;
};

// The agent with this id, or null (also for a negative id).
const TaxiAgent* FindAgent(std::span<const TaxiAgent> agents, int32_t id);

}  // namespace taxi
