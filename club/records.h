#pragma once
// The plain records of the club: the record every ped the plug-in places is
// kept in (the club's guests and staff, the city traffic's walkers and
// drivers), the choreography values it carries, the ped layout learned from
// the game's code and the door switch of club control. The club's state
// (club/state.h) is made of them.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "club/club_floor_grid.h"
#include "club/club_vec.h"

struct CPed;

namespace club {

// What a guest does while the music has stopped; the log names them clap,
// armsup, shout, sway, still and tired.
enum class ChoreographyKind : uint8_t { Clap = 0, ArmsUp = 1, Shout = 2, Sway = 3, Still = 4, Tired = 5 };

// One actor's part in a choreography.
struct ChoreographyStep {
  uint32_t start = 0;    // ms after the choreography starts
  uint32_t moveMs = 0;   // 0: no move phase
  uint32_t pauseMs = 0;  // after the move phase
  ChoreographyKind kind = ChoreographyKind::Still;
  int32_t anim = 3;  // of the move phase; -1 = the actor's own dance
  float speed = 1.0f;
  float phase = 0.0f;     // start point in the animation, 0..1
  float turnRate = 1.5f;  // radians per second towards the group
};

// An idle variation between choreography moves.
struct CrowdVariation {
  int32_t anim = 3;  // group 0: 3 stand, 11 chat, 152 scratch, 153 look
  uint32_t durationMs = 3000;
  float speed = 1.0f;
  float phase = 0.0f;
};

// An actor's waypoints, owned by its record. A copy holds exactly its points
// (no spare capacity); a move hands the storage over and leaves the source
// empty; moving a path onto itself keeps it.
class ActorPath : public std::vector<Vec3> {
 public:
  ActorPath() = default;
  ActorPath(std::initializer_list<Vec3> points) : std::vector<Vec3>(points) {}
  explicit ActorPath(std::vector<Vec3>&& points) noexcept : std::vector<Vec3>(std::move(points)) {}
  ActorPath(const ActorPath& other);
  ActorPath(ActorPath&& other) noexcept : std::vector<Vec3>(std::move(static_cast<std::vector<Vec3>&>(other))) {}
  ActorPath& operator=(const ActorPath& other);
  ActorPath& operator=(ActorPath&& other) noexcept;
  ~ActorPath() = default;
};

// Behaviour states of an actor.
constexpr int32_t kActorAtSpot = 0;
constexpr int32_t kActorVictimResponding = 1;
constexpr int32_t kActorSecurityResponding = 2;
constexpr int32_t kActorStartled = 3;
constexpr int32_t kActorReturning = 4;
constexpr int32_t kActorDoorPost = 5;

// One ped the plug-in places and drives. Times are GetTickCount64
// milliseconds; u8 flags are 0 or 1.
struct ActorRecord {
  int32_t model = 0;      // 109 + slot for special characters, named by specialModel
  int32_t danceAnim = 0;  // "strip" block dance 226..232; 0 = no dancer
  int32_t handle = -1;    // ped pool handle; -1 = none
  Vec3 home;
  float heading = 0.0f;  // radians
  int32_t beatSlot = 0;  // beats the dance sync adds to the beat count, 0..15
  uint8_t videoPose = 0;
  CPed* ped = nullptr;    // valid only while handle resolves to this very pointer
  uint64_t killedAt = 0;  // first seen dead; 0 = alive
  uint64_t hiddenUntil = 0;
  uint64_t hitReactionUntil = 0;
  float health = 100.0f;  // last seen by the crowd driver
  uint8_t busy = 0;       // away from its spot
  uint8_t security = 0;
  uint8_t door = 0;
  uint8_t dj = 0;
  uint8_t bartender = 0;
  uint8_t present = 1;  // belongs in the room now
  uint8_t removed = 0;  // out of the world (still in the pool)
  uint8_t doorActor = 0;
  uint8_t choreoStarted = 0;
  uint32_t planId = 0;
  ChoreographyStep step;
  CrowdVariation variation;
  uint32_t variationCount = 0;
  uint64_t nextVariationAt = 0;
  uint64_t holdUntil = 0;
  int32_t currentAnim = -1;  // last started by the guest dance; -1 forces a restart
  int32_t groupId = -1;      // pair or trio; -1 = none
  int32_t groupIndex = 0;
  int32_t groupSize = 0;
  uint8_t refacePending = 0;
  uint32_t bumpMs = 0;
  uint8_t steppingAside = 0;
  uint8_t steppedAside = 0;
  Vec3 stepTarget;
  Vec3 stepStart;
  uint64_t stepStartAt = 0;
  uint64_t settleUntil = 0;
  uint64_t returnCheckAt = 0;
  uint64_t nextBumpAt = 0;
  uint32_t stepCount = 0;
  const char* specialModel = nullptr;  // "bga", "bgb", "igbuddy", "igken"
  int32_t state = kActorAtSpot;
  uint64_t calmAt = 0;
  uint64_t nextOrderAt = 0;
  uint64_t progressAt = 0;
  Vec3 progressPos;
  ActorPath path;  // world points
  int32_t pathIndex = 0;
};

// Move assignment: every field, the path's storage handed over (the source
// keeps an empty path). The city traffic resets an entry of its table by
// assigning a fresh record.
void AssignActorRecord(ActorRecord& target, ActorRecord&& source);

// Where the health (f32) and fire (fire object pointer) fields of a ped lie,
// as learned from the game's code; neither offset is used while not ready.
struct PedLayout {
  int32_t healthOffset = 852;
  int32_t fireOffset = 1316;
  uint8_t ready = 1;
};

// What club control (the outside panel, the session and the keys) has set.
// Times are GetTickCount64 milliseconds.
struct ClubControlState {
  int32_t selectedDance = 228;  // the player's dance, a "strip" animation id
  uint8_t autoDance = 1;        // dance by itself 500 ms after the last movement
  uint8_t danceRequested = 0;   // the player is to dance now
  uint8_t danceLabels = 1;      // labels over dancers; [Club] DebugDanceLabels at load
  uint8_t cleanView = 0;        // no overlay, and the cursor hidden while the window has the focus
  uint8_t hideHints = 0;        // the overlay leaves out its hint lines
  uint8_t guiFocus = 0;         // the panel has the input: the club's input lock holds
  uint8_t guiReleasePending = 0;
  uint64_t guiReleaseAt = 0;
  uint64_t danceHoldStart = 0;       // start of the wait before the automatic dance
  uint8_t escortEnabled = 0;         // security may escort the player out
  uint8_t ejectRequest = 0;          // eject the player now
  uint8_t cameraCues = 0;            // emit camera cues
  uint8_t doorOpen = 0;              // the club door is open; door-side actors follow it
  uint64_t pendingRespawnUntil = 0;  // a respawn order waits for the player's ped until then; 0 = none
};

// How many bytes before the resume point the reader keeps to recognise them.
constexpr size_t kClubControlResumeCheckBytes = 32;

// The control file's reader. Times are GetTickCount64 milliseconds.
struct ClubControlReader {
  uint64_t nextPollAt = 0;
  uint64_t lastSequence = 0;  // the last accepted line's
  // The file's whole size at the last poll (a line still being written
  // included; 0 while it is missing). A file shorter than that is a new one:
  // its count starts again and it is read from its start.
  int64_t lastSize = 0;
  // Just past the last complete line read (0 before any), and the bytes
  // right before it: a file that still holds those bytes there has only
  // grown (or was copied over with more lines) and is read from that place on.
  uint64_t resumeAt = 0;
  uint8_t resumeCheck[kClubControlResumeCheckBytes] = {};
  uint8_t resumeCheckLength = 0;
  // A file above the size limit was refused; said once until an allowed one
  // is read.
  bool tooLargeLogged = false;
};

// The taxi passenger lock the panel holds by repeating its command; the taxi
// reads it (flag 0 or 1, stamp in GetTickCount64 ms of the last command).
struct TaxiPassengerLockState {
  uint8_t locked = 0;
  uint64_t stamp = 0;
};

// The camera cue schedule, in beats.
struct CameraCueSchedule {
  double nextCueBeat = -1.0;  // below 0: not armed
  double lastBeat = 0.0;      // seen by the previous call
  uint32_t randomState = 0;   // 0: not seeded yet
  uint32_t lastShot = 0;
};

// One shout of a choreography: which actor, and when after its start.
struct ShoutCue {
  uint32_t actor = 0;  // index in ClubActors
  uint32_t delayMs = 0;
};

// The crowd's side of the music: whether the DJ's beat is live, and the
// choreography that runs while it is not.
struct CrowdMusicState {
  int32_t lastDjState = 0;  // 0 DJ mode off, 1 no live beat, 2 live beat
  uint8_t waiting = 0;      // a choreography runs
  uint8_t reaction = 0;     // it began after a live beat had been heard
  uint32_t planId = 0;
  uint64_t startAt = 0;   // ms
  uint64_t resumeAt = 0;  // ms: when the beat came back
  std::vector<ShoutCue> shoutCues;
  uint32_t shoutCursor = 0;
  uint32_t shouts = 0;          // cue shouts that sounded in this plan
  uint32_t kindCounts[6] = {};  // live actors per ChoreographyKind
  // Regrouping of the guests who lost their partners while a plan runs.
  uint64_t lastRegroupAt = 0;      // ms; 0 = never
  uint32_t eligibleSeen = 0;       // guests that could be regrouped, as last counted
  uint64_t eligibleChangedAt = 0;  // ms: when that count last changed
};

// What one crowd frame counted, for the status outputs.
struct CrowdFrameCounts {
  uint32_t localPeds = 0;          // actors that got their live upkeep
  uint32_t danceAssociations = 0;  // actors whose dance was blended
  uint32_t dead = 0;
  uint32_t solidAlive = 0;       // alive with their collision on
  uint32_t reacting = 0;         // busy away from their spots
  uint8_t animationsLoaded = 0;  // the "strip" block is in memory
  uint8_t playerDancing = 0;
  uint8_t moving = 0;  // movement keys or stick
};

// The crowd driver's memory between frames. Times are GetTickCount64
// milliseconds.
struct CrowdDriverState {
  uint64_t probeDueAt = 0;         // the next 30-second probe
  int32_t cursorHideCount = 0;     // cursor hides still to undo
  uint8_t f12Latch = 0;            // F12 was down last frame
  uint64_t movementHeldSince = 0;  // 0: no movement input held
  uint8_t movementLogged = 0;
  Vec3 movementStart;
  uint64_t lastMovementInputAt = 0;  // 0: never
  uint64_t lastFrameAt = 0;          // 0: no club frame yet
  uint64_t nextCreationAt = 0;
  uint64_t nextStatusAt = 0;
  bool animationTablesUnknownLogged = false;
  CrowdFrameCounts counts;
};

// Where the floor grid in use came from.
enum class ClubFloorSource : uint8_t { kNone, kBuiltIn, kSurveyed, kHost };

// The floor grid the club's paths walk on: the built-in table, looked at on
// first use, a grid surveyed from the game's collision, or a grid the host
// installed. Without a table the reason is logged once, at that first use.
struct ActiveClubFloor {
  bool chosen = false;
  ClubFloorGrid grid;
  ClubFloorSource source = ClubFloorSource::kNone;
};

// The survey of the floor from the game's collision (club/club_floor_survey.h).
enum class ClubFloorSurveyPhase : uint8_t {
  kWaiting,    // for the player in the room and the collision loaded
  kSurveying,  // cell by cell, a few hundred a frame
  kJudging,    // every cell surveyed: the facts and the layout are checked next frame
  kAdopted,    // the grid in use; never surveyed again this run
  kRefused,    // failed a fact; tried again on the player's next visit
  kNotNeeded,  // a built-in table is in use
};
struct ClubFloorSurvey {
  ClubFloorSurveyPhase phase = ClubFloorSurveyPhase::kWaiting;
  uint64_t readySince = 0;  // ms: first frame of the current wait with every gate open; 0 = none
  int32_t nextCell = 0;
  std::vector<int16_t> heights;  // sized once, when the first survey starts
};

}  // namespace club
