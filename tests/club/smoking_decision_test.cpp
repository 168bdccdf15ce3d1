// The smoking idle's decisions: the local player's reason in its order of
// priority, the cigarette's vertices and tip, and the status line.
#include "club/smoking_decision.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using club::SmokingInputs;

// Every condition is met: CanSmoke is true and the reason is waiting_idle.
SmokingInputs Idle() {
  SmokingInputs in;
  in.stripReady = true;
  in.outside = true;
  in.unarmed = true;
  in.idleState = true;
  in.still = true;
  return in;
}

TEST(SmokingDecision, ReasonsInPriorityOrder) {
  // Each row breaks one more condition than the row below it, so only the
  // first of the broken ones may be named.
  struct Case {
    const char* reason;
    void (*breakIt)(SmokingInputs&);
  };
  const Case cases[] = {
      {"escorted", [](SmokingInputs& in) { in.escorted = true; }},
      {"panel_open", [](SmokingInputs& in) { in.panelOpen = true; }},
      {"input_active", [](SmokingInputs& in) { in.inputActive = true; }},
      {"in_vehicle", [](SmokingInputs& in) { in.inVehicle = true; }},
      {"weapon_equipped", [](SmokingInputs& in) { in.unarmed = false; }},
      {"other_interior", [](SmokingInputs& in) { in.outside = false; }},
      {"inside_club", [](SmokingInputs& in) { in.insideClub = true; }},
      {"animation_not_ready", [](SmokingInputs& in) { in.stripReady = false; }},
  };
  SmokingInputs in = Idle();
  EXPECT_TRUE(club::CanSmoke(in));
  EXPECT_STREQ(club::SmokingReason(in), "waiting_idle");
  // `in` is never reset, so pass k runs with rows 1 to k all broken; for example, the third pass
  // has escorted, panelOpen and inputActive set and expects input_active, so each later reason
  // outranks the earlier ones.
  for (const Case& c : cases) {
    c.breakIt(in);
    EXPECT_FALSE(club::CanSmoke(in)) << c.reason;
    EXPECT_STREQ(club::SmokingReason(in), c.reason);
  }
  // The unary plus turns each captureless lambda into a function pointer so the braced list has
  // one type; each break starts from a fresh Idle().
  for (auto breakIt :
       {+[](SmokingInputs& in) { in.still = false; }, +[](SmokingInputs& in) { in.idleState = false; }}) {
    SmokingInputs busy = Idle();
    breakIt(busy);
    EXPECT_FALSE(club::CanSmoke(busy));
    EXPECT_STREQ(club::SmokingReason(busy), "moving_or_busy");
  }
}

// The hand's right axis is +y, up is −x and at is +z, placed at (10, 20, 5).
TEST(SmokingDecision, CigaretteInTheHandsAxes) {
  club::BoneFrame hand;
  hand.right = {0.0f, 1.0f, 0.0f};
  hand.up = {-1.0f, 0.0f, 0.0f};
  hand.at = {0.0f, 0.0f, 1.0f};
  hand.position = {10.0f, 20.0f, 5.0f};
  // Five lines of four vertices each; the fourth vertex of each line is its tip end.
  const auto resting = club::CigaretteVertices(hand, false);
  const auto inhaling = club::CigaretteVertices(hand, true);
  const club::Vec3 tip = club::CigaretteTip(hand);
  EXPECT_EQ(resting[3].position.x, tip.x);
  EXPECT_EQ(resting[3].position.y, tip.y);
  EXPECT_EQ(resting[3].position.z, tip.z);
  EXPECT_FLOAT_EQ(tip.x, 10.0f + 0.043104f);
  EXPECT_FLOAT_EQ(tip.y, 20.0f + 0.11997f);
  EXPECT_FLOAT_EQ(tip.z, 5.025f);
  // Line 1 lies 0.0035 beside line 0 along the cigarette's own across axis.
  EXPECT_NEAR(resting[4].position.y - resting[0].position.y, 0.9684f * 0.0035f, 1e-5f);
  EXPECT_NEAR(resting[4].position.x - resting[0].position.x, -0.2495f * 0.0035f, 1e-5f);
  EXPECT_NEAR(resting[12].position.z - resting[0].position.z, 0.0035f, 1e-5f);
  // Only the tip vertex colour differs between resting and inhaling; the first vertex of each line
  // keeps one colour.
  for (int j = 0; j < 5; ++j) {
    EXPECT_EQ(resting[4 * j].argb, 0xFFC48C48u);
    EXPECT_EQ(resting[4 * j + 3].argb, 0xFFFF6024u);
    EXPECT_EQ(inhaling[4 * j + 3].argb, 0xFFFFAA46u);
  }
}

TEST(SmokingDecision, StatusLine) {
  // The arguments are active players, reason, area, weapon and ped state, written in that key
  // order; −1 marks fields with no player to read.
  EXPECT_EQ(club::FormatSmokingStatus(0, "player_not_found", -1, -1, -1),
            "{\"cosmetic_local_inference\":true,\"active_players\":0,\"local_reason\":\"player_not_found\",\"area\":-1,"
            "\"weapon\":-1,\"ped_state\":-1}");
  EXPECT_EQ(club::FormatSmokingStatus(3, "smoking", 0, 0, 1),
            "{\"cosmetic_local_inference\":true,\"active_players\":3,\"local_reason\":\"smoking\",\"area\":0,"
            "\"weapon\":0,\"ped_state\":1}");
}

}  // namespace
