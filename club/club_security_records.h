#pragma once
// What the club's security keeps between frames and between the game's calls
// of its hooks: the escort, the times of the last hits and of the door break,
// the taxi's hooks handed over at start-up, and the caps of repeated lines.
// Times are GetTickCount64 milliseconds; 0 = never.
#include <cstdint>

#include "club/club_vec.h"
#include "game/game_addr.h"

struct CEntity;
struct CPed;

namespace club {

// Inside the club door, where the guard walks the player to.
inline constexpr Vec3 kEscortExitApproach{490.2f, -77.2f, 11.44375f};
// The club door point outside, where the player is put.
inline constexpr Vec3 kEscortExitPoint{496.0f, -84.0f, 10.95f};

struct ClubEscortState {
  bool active = false;
  uint32_t guardIndex = 0;  // in ClubActors
  int32_t playerHandle = -1;
  CPed* player = nullptr;
  uint64_t startTime = 0;
  uint64_t progressTime = 0;  // the guard last moved
  Vec3 progressPosition;
  uint8_t playerFlagBit = 0;  // bit 0x01 of the player's entity flag byte +0x51 at the start
  Vec3 exitApproach = kEscortExitApproach;
  Vec3 exitPoint = kEscortExitPoint;
};

struct ActorRecord;
// The record of the city driver of a car, from the city traffic.
using CityVehicleActorSource = ActorRecord* (*)(const CEntity* vehicle);

// The taxi's four call-site hooks, as code addresses the club writes into the
// game's calls; 0 until the taxi hands them over.
struct TaxiCallSiteHooks {
  game::GameAddr exitPadPress = 0;
  game::GameAddr exitPadState = 0;
  game::GameAddr leaveCarObjective = 0;
  game::GameAddr enterAsDriverObjective = 0;
};

struct ClubSecurityState {
  ClubEscortState escort;
  uint64_t LastForwardedHitTime = 0;
  uint64_t EscortCooldownUntil = 0;
  uint64_t DoorBreakUntil = 0;
  bool callSitesInstalled = false;  // set by the first installer call, before any check
  TaxiCallSiteHooks taxiHooks;
  CityVehicleActorSource cityVehicleActor = nullptr;
  uint32_t escortUnavailableLines = 0;
};

}  // namespace club
