#pragma once
// The decisions of the cosmetic smoking idle, apart from the game: whether a
// ped may smoke and, for the local player, the reason it does or does not;
// the cigarette's vertices in the right hand's bone axes; and the status
// line of "QuorlatineSmoking.json".
#include <array>
#include <cstdint>
#include <string>

#include "club/club_vec.h"

namespace club {

// What the frame update learned about one ped.
struct SmokingInputs {
  bool stripReady = false;  // the "strip" block is in memory
  bool insideClub = false;  // in the club room's box
  bool outside = false;     // not in the room, and in an interior only on its street side
  bool unarmed = false;     // the active slot is below 10 and holds weapon 0
  bool inVehicle = false;
  bool idleState = false;    // ped state 0 or 1
  bool still = false;        // horizontal move speed squared below 2.5e-05
  bool inputActive = false;  // the local player's movement keys, mouse buttons or stick
  bool panelOpen = false;    // the local player's panel holds the input
  bool escorted = false;     // the local player is escorted out
};

bool CanSmoke(const SmokingInputs& in);
// The first reason that applies, "smoking" aside (the caller says that once
// the animation plays): animation_not_ready, inside_club, other_interior,
// weapon_equipped, in_vehicle, input_active, panel_open, escorted, then
// waiting_idle when the ped may smoke, else moving_or_busy.
const char* SmokingReason(const SmokingInputs& in);

// A bone's matrix as the skin hierarchy holds it.
struct BoneFrame {
  Vec3 right;
  Vec3 up;
  Vec3 at;
  Vec3 position;
};

struct CigaretteVertex {
  Vec3 position;
  uint32_t argb = 0;
};
// Five lines of four vertices, the fourth the glowing tip (brighter while
// inhaling).
std::array<CigaretteVertex, 20> CigaretteVertices(const BoneFrame& hand, bool inhaling);
// Where the tip smoke rises: the tip of the middle line.
Vec3 CigaretteTip(const BoneFrame& hand);

// The status object, one line without a line end; the form with `out`
// appends to it.
std::string FormatSmokingStatus(int32_t activePlayers, const char* reason, int32_t area, int32_t weapon,
                                int32_t pedState);
void FormatSmokingStatus(int32_t activePlayers, const char* reason, int32_t area, int32_t weapon, int32_t pedState,
                         std::string& out);

}  // namespace club
