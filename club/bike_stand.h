#pragma once
// The club's bike stand, once per game-process frame: a parked bike that
// stands upright gets the game's standing mark, and the club's moped, found
// lying at its spot by the door, is stood up again.
//
// The decision is a plain function over what is read of one bike; the
// update reads the game's vehicle pool into it and writes the result back.
#include <cstdint>
#include <optional>

#include "core/frame_context.h"
#include "game/rw_types.h"

namespace club {

// One vehicle of the pool as the bike stand sees it.
struct ParkedBike {
  int32_t vehicleType = 0;  // 5: a bike
  bool hasDriver = false;
  uint8_t passengerCount = 0;
  uint8_t standFlags = 0;  // the byte holding the standing mark
  game::RwV3d moveSpeed{};
  game::RwMatrix placement{};  // right, forward (in "up"), vertical (in "at"), position
  int16_t model = -1;
};

enum class BikeStandVerdict : uint8_t {
  Leave,      // not a parked bike, already marked, moving, or lying elsewhere
  Stand,      // upright: mark it standing
  RightMoped  // the club's moped lying at its spot: stand it up, then mark it
};

// The standing mark in the bike's flag byte; once set the bike is never
// looked at again.
constexpr uint8_t kBikeStandingMark = 0x10;
// The club's moped and the spot by the door where it is parked.
constexpr int16_t kClubMopedModel = 192;
constexpr float kClubMopedSpotX = 486.0f;
constexpr float kClubMopedSpotY = -94.0f;

// What to do with one bike; player is the local player's position, none
// without a player ped.
BikeStandVerdict JudgeParkedBike(const ParkedBike& bike, const std::optional<game::RwV3d>& player);

// The lying moped's placement stood up: the horizontal part of its forward
// direction kept, levelled, and raised by 0.35 m. None when that horizontal
// part is shorter than 0.2 (the nose points nearly straight up or down, so
// no heading can be trusted).
std::optional<game::RwMatrix> StoodUpPlacement(const game::RwMatrix& placement);

// Runs on 1.0 EN only while the malibu key layout is in use: the menu side
// owns that answer and hands its query over when the plug-in object is built
// (ClubState::malibuKeyLayout); without one the bike stand stays off.
void UpdateBikeStand(const core::FrameContext& frame);

}  // namespace club
