/*
 * Keeps the smoking idle's choices apart from game calls. A ped may smoke only when every input
 * flag agrees. The local player's reason is the first failing check in a fixed order. The
 * cigarette is twenty coloured vertices placed by offsets in the right hand's bone axes, and the
 * status is one JSON object written through core::JsonFields.
 */
#include "club/smoking_decision.h"

#include "core/text_format.h"

namespace club {

namespace {

// The vertices of a line along the cigarette, in the hand's axes.
constexpr float kAlongX[4] = {0.0987625f, 0.1037525f, 0.1182235f, 0.11997f};
constexpr float kAlongY[4] = {0.03921f, 0.019842f, -0.0363252f, -0.043104f};
// The middle line first, then four copies moved by 0.0035 along one of two offset axes.
// CigaretteVertices bends the first offset into x and y by 0.9684 and 0.2495, and adds the second
// to z.
constexpr float kLineOffsets[5][2] = {
    {0.0f, 0.0f}, {0.0035f, 0.0f}, {-0.0035f, 0.0f}, {0.0f, 0.0035f}, {0.0f, -0.0035f}};
constexpr float kAcross = 0.025f;
// One colour each for the first three vertices of a line; the fourth vertex takes a tip colour
// instead.
constexpr uint32_t kColours[3] = {0xFFC48C48, 0xFFEEEAE0, 0xFF96928C};
constexpr uint32_t kTipInhaling = 0xFFFFAA46;
constexpr uint32_t kTipResting = 0xFFFF6024;

// Adds the bone axes, scaled by x, y and z, to the bone position: x=1, y=z=0 gives position plus
// right.
Vec3 InHand(const BoneFrame& h, float x, float y, float z) {
  return {h.position.x + x * h.right.x + y * h.up.x + z * h.at.x,
          h.position.y + x * h.right.y + y * h.up.y + z * h.at.y,
          h.position.z + x * h.right.z + y * h.up.z + z * h.at.z};
}

}  // namespace

bool CanSmoke(const SmokingInputs& in) {
  return in.stripReady && in.unarmed && in.outside && !in.inVehicle && in.idleState && in.still && !in.inputActive &&
         !in.panelOpen && !in.escorted;
}

const char* SmokingReason(const SmokingInputs& in) {
  if (!in.stripReady) return "animation_not_ready";
  // insideClub is tested before outside, so a ped in the club room gets inside_club rather than
  // other_interior.
  if (in.insideClub) return "inside_club";
  if (!in.outside) return "other_interior";
  if (!in.unarmed) return "weapon_equipped";
  if (in.inVehicle) return "in_vehicle";
  if (in.inputActive) return "input_active";
  if (in.panelOpen) return "panel_open";
  if (in.escorted) return "escorted";
  // Only idleState and still are left unchecked by this point, so either being false gives
  // moving_or_busy.
  return CanSmoke(in) ? "waiting_idle" : "moving_or_busy";
}

std::array<CigaretteVertex, 20> CigaretteVertices(const BoneFrame& hand, bool inhaling) {
  std::array<CigaretteVertex, 20> out{};
  for (int j = 0; j < 5; ++j) {
    const float a = kLineOffsets[j][0];
    const float b = kLineOffsets[j][1];
    for (int k = 0; k < 4; ++k) {
      CigaretteVertex& v = out[4 * j + k];
      v.position = InHand(hand, kAlongX[k] + 0.9684f * a, kAlongY[k] + 0.2495f * a, kAcross + b);
      v.argb = k < 3 ? kColours[k] : inhaling ? kTipInhaling : kTipResting;
    }
  }
  return out;
}

Vec3 CigaretteTip(const BoneFrame& hand) { return InHand(hand, kAlongX[3], kAlongY[3], kAcross); }

void FormatSmokingStatus(int32_t activePlayers, const char* reason, int32_t area, int32_t weapon, int32_t pedState,
                         std::string& out) {
  // Appends to out without clearing it; the braces come from here and the fields from JsonFields.
  out += '{';
  core::JsonFields j(out);
  j.Key("cosmetic_local_inference").Bool(true);
  j.Key("active_players").Int(activePlayers);
  j.Key("local_reason").Text(reason);
  j.Key("area").Int(area);
  j.Key("weapon").Int(weapon);
  j.Key("ped_state").Int(pedState);
  out += '}';
}

std::string FormatSmokingStatus(int32_t activePlayers, const char* reason, int32_t area, int32_t weapon,
                                int32_t pedState) {
  std::string out;
  FormatSmokingStatus(activePlayers, reason, area, weapon, pedState, out);
  return out;
}

}  // namespace club
