#pragma once
// What the private club keeps between frames: its [Club] switches (each 0 or
// 1), its actors, the ped layout it learned and what its hooks remember. One
// record, owned by the plug-in object and reached through Club().
#include <cstdint>
#include <span>
#include <vector>

#include "club/chatter_schedule.h"
#include "club/club_security_records.h"
#include "club/join_fade_timeline.h"
#include "club/records.h"
#include "club/stage_records.h"
#include "club/smoking_records.h"
#include "core/bound_state.h"
#include "core/one_line_file.h"
#include "platform/files.h"

namespace club {

// The city traffic's actor table as the city hands it to the club at
// start-up (the club cannot see the city).
using ActorTableSource = std::span<ActorRecord> (*)();

// The club performance log: frame times gathered between rows, and the CSV
// kept open for the run.
struct ClubPerformanceLog {
  uint64_t frequency = 0;  // of the performance counter; 0 before the first club frame
  uint64_t lastCounter = 0;
  uint64_t rowAt = 0;           // ms: the last row (or the opening)
  std::vector<double> samples;  // ms
  platform::KeptFile csv;
};

// The join fade's shell: its settings and timeline, what it learned of the
// game and its scene pass figures since the last club-ready or TIMEOUT line.
struct JoinFadeShell {
  JoinFadeState settings;
  FadeTimeline timeline;
  bool vcmpSeen = false;
  bool settingsRead = false;
  bool setupDone = false;  // the one-time setup ran; the draw waits for it
  bool targetsChecked = false;
  uintptr_t currentAreaAt = 0;  // the game's current-area variable; 0 = not found
  int32_t lightPassCount = 0;
  uint64_t sceneLoadMs = 0;
};

// The bike stand's run-wide counts of its two log lines; each stops logging
// at 20.
struct BikeStandLog {
  uint32_t standing = 0;
  uint32_t moped = 0;
};

struct ClubState {
  uint8_t LocalCrowd = 0;        // LocalCrowd: the club, and with it the city traffic and the private taxi
  uint8_t SyncDances = 0;        // SyncDances: dance sync
  uint8_t VideoDance = 0;        // VideoDance: video dances and their names
  uint8_t DebugDanceLabels = 1;  // DebugDanceLabels: dance labels over dancers, as read at load
  // The tick (ms) at which the scenery PreRender hook last drove a stage
  // prop's bounce; 0 = never.
  uint64_t StagePropPreRenderTick = 0;

  // The club's cast, built once by the layout and never shrunk: an index
  // names one actor for the whole run.
  std::vector<ActorRecord> ClubActors;
  ActorTableSource cityActors = nullptr;

  // The ped layout: the stock one until detection has run.
  PedLayout PrivatePedMemory;
  // Stand-ins for a ped's health and fire fields while the layout is not
  // ready: reads give 0 and writes land here.
  float healthDummy = 0.0f;
  uint32_t fireDummy = 0;
  // The health offset the last layout line named; -1 before the first.
  int32_t pedMemoryLogged = -1;

  // Set by the crowd driver from the game's "riot" block: it is loaded, and
  // its clap (225) has the length the choreography expects.
  uint8_t RiotAnimsLoaded = 0;
  uint8_t MalibuClapReady = 0;

  ClubControlState control;
  ClubControlReader controlReader;
  TaxiPassengerLockState TaxiPassengerLock;
  CameraCueSchedule cameraCue;
  // The event files of the club's one-line events: a line a file did not
  // take waits there for the next club frame.
  core::OneLineFile cameraEventFile{"Club ", L"QuorlatineClubCameraEvent.txt"};
  core::OneLineFile impactEventFile{"Club ", L"QuorlatineClubImpact.txt"};
  core::OneLineFile escortEventFile{"Club ", L"QuorlatineClubEscortEvent.txt"};
  // The city's setter of its traffic switch; null until the city hands it over.
  void (*trafficSwitchSink)(bool on) = nullptr;
  ActiveClubFloor floor;
  ClubFloorSurvey floorSurvey;
  CrowdMusicState music;
  ChatterState chatter;
  CrowdDriverState crowd;
  // Recomputed by the crowd driver every club frame.
  uint8_t PlayerInClubRoom = 0;
  uint8_t PlayerOnDanceFloor = 0;
  // Authoritative respawns applied to the player.
  uint32_t NativeSpawnCount = 0;
  // When the player last hit a club actor; 0 = never.
  uint64_t LastPlayerHitTime = 0;
  // The escort, the other hit and door times, and the call-site hooks.
  ClubSecurityState security;
  ClubPerformanceLog performance;
  StagePropMemory stage;
  BoothScreenMemory booth;
  DanceSyncMemory dance;
  JoinFadeShell joinFade;
  SmokingState smoking;
  // The bike stand's log counts, and the menu side's key-layout query
  // (null until handed over: the bike stand stays off).
  BikeStandLog bikeStandLog;
  bool (*malibuKeyLayout)() = nullptr;
};

inline ClubState& Club() { return core::BoundState<ClubState>::Get(); }

}  // namespace club
