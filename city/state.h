#pragma once
// What the city traffic keeps between frames. One record, owned by the
// plug-in object and reached through City().
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "city/records.h"
#include "club/records.h"
#include "core/bound_state.h"
#include "game/game_addr.h"

namespace city {

// The spawners the tick's spawn step calls; empty members call the city's
// own. Tests put stand-ins here.
struct CitySpawners {
  std::function<bool(CPed* player, uint64_t now)> car;
  std::function<void(CPed* player)> walker;
};

struct CityState {
  // [City] ExperimentalLocalTraffic (0 or 1); club control may switch it at
  // run time without writing the INI file.
  uint8_t ExperimentalLocalTraffic = 0;
  // The twelve car slots. Never resized: the plug-in object does not move,
  // so a slot's address holds for the whole run.
  std::array<CitySlot, kCitySlotCount> CitySlots{};
  // Walkers 0..24, then the driver of slot i at 25 + i; filled with 37 fresh
  // records by the first upkeep that finds a player, never resized after.
  std::vector<club::ActorRecord> CityActors;
  std::vector<RetiredCar> RetiredCars;
  // What FindCityActorForVehicle answers for a retired car, its model set
  // to the car's on each call.
  club::ActorRecord RetiredCarActor;
  // Since when each slot's driver has been out of step with its car; 0 none.
  std::array<uint64_t, kCitySlotCount> OrphanTimer{};
  CityTickState tick;
  CityUpdateTiming timing;
  CityCounters counters;
  CityLogCounts logCounts;
  CityProbes probes;
  CityDensity density;
  CabTrack cabTrack;
  CabTrackSamples cabSamples;
  StandingVehicles standingVehicles;
  // What one frame of the city has learnt about game memory (frame_checks.h).
  CityFrameChecks frameChecks;
  std::vector<BadLinkPair> badLinkPairs;
  RecentSpawns recentSpawns;
  // The city's vehicle control sits in the game's automobile control slot.
  bool CityDispatchInstalled = false;
  // What that slot held before (VC:MP's handler); 0 until the install.
  game::GameAddr PreviousControlHandler = 0;
  // The near-ped sanitiser's live ped list and its log line's throttle.
  NearPedSanitiser nearPeds;
  // The city's random sequence (road_graph.h).
  uint32_t randomState = 93751;
  CitySpawners spawners;
  // The spawners' turns through their model lists; each moves only when a
  // car or walker is made.
  uint32_t CityCarModelCounter = 0;
  uint32_t CityWalkerModelCounter = 0;
  // The build has no automobile constructor and that was said once.
  bool constructorMissingLogged = false;
  // The ped layout is not known and that was said (once a spell).
  bool pedLayoutMissingLogged = false;
  // A burnt-out car's BlowUpCar entry did not point into the game's code, so
  // the car was left to the game; said once.
  bool blowUpCarUnavailableLogged = false;
};

inline CityState& City() { return core::BoundState<CityState>::Get(); }

}  // namespace city
