// The bike stand: which bikes it marks standing, when it stands the club's
// moped up, what it asks of the game then, its gates and its log caps.
#include "club/bike_stand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "club/state.h"
#include "core/frame_context.h"
#include "profiles/verified_build.h"
#include "platform/files.h"
#include "tests/support/doubles/bike_park.h"
#include "sim/plugin_sim.h"
#include "tests/support/club_world.h"
#include "tests/support/plugin_state.h"

namespace {

using club::BikeStandVerdict;
using club::Club;
using club::JudgeParkedBike;
using club::ParkedBike;

// The club moped's spot. A lying model-192 bike is stood up only within 5 m of it: 4.9 m gives
// RightMoped and 5.1 m gives Leave.
constexpr game::RwV3d kSpot{486.0f, -94.0f, 10.4f};
// The exact log texts that the counters below compare against; each is capped at 20 lines.
constexpr char kStandLine[] = "Bike stand: parked bike model=192 set standing";
constexpr char kMopedLine[] = "Bike stand: club moped was lying at its spot; stood up";

// Builds a bike with right along x, up along y and at along z, at rest and with no rider. Vehicle
// type 5 is the type the Stand cases accept; type 0 is left alone as a car.
ParkedBike Upright(int16_t model = 192, game::RwV3d at = kSpot) {
  ParkedBike b;
  b.vehicleType = 5;
  b.model = model;
  b.placement.right = {1.0f, 0.0f, 0.0f};
  b.placement.up = {0.0f, 1.0f, 0.0f};
  b.placement.at = {0.0f, 0.0f, 1.0f};
  b.placement.pos = at;
  return b;
}

// Turns right to point down (-z) and at along x while keeping up along y, so the bike lies on its
// side with its forward direction unchanged.
ParkedBike Lying(int16_t model = 192, game::RwV3d at = kSpot) {
  ParkedBike b = Upright(model, at);
  b.placement.right = {0.0f, 0.0f, -1.0f};
  b.placement.at = {1.0f, 0.0f, 0.0f};
  return b;
}

TEST(BikeStandJudge, Cases) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    ParkedBike bike;
    std::optional<game::RwV3d> player;
    BikeStandVerdict expected;
  };
  std::vector<Case> cases;
  cases.push_back({"upright bike anywhere", Upright(193, {0, 0, 0}), std::nullopt, BikeStandVerdict::Stand});
  {
    ParkedBike b = Upright();
    // These two leaning components still give Stand, so both values sit inside the judge's upright
    // limits.
    b.placement.right.z = 0.34f;  // leaning, still upright
    b.placement.up.z = -0.49f;
    cases.push_back({"leaning within the limits", b, std::nullopt, BikeStandVerdict::Stand});
  }
  {
    ParkedBike b = Upright();
    b.vehicleType = 0;
    cases.push_back({"a car", b, std::nullopt, BikeStandVerdict::Leave});
  }
  {
    ParkedBike b = Upright();
    b.hasDriver = true;
    cases.push_back({"ridden", b, std::nullopt, BikeStandVerdict::Leave});
  }
  {
    ParkedBike b = Upright();
    b.passengerCount = 1;
    cases.push_back({"a passenger on it", b, std::nullopt, BikeStandVerdict::Leave});
  }
  {
    ParkedBike b = Upright();
    b.standFlags = club::kBikeStandingMark | 0x01;
    cases.push_back({"already marked", b, std::nullopt, BikeStandVerdict::Leave});
  }
  {
    ParkedBike b = Upright();
    // The squared speed of 0.00045 gives Leave and 0.0003 gives Stand, so the judge's limit on
    // squared speed lies between the two.
    b.moveSpeed = {0.015f, 0.015f, 0.0f};  // squared 0.00045
    cases.push_back({"rolling", b, std::nullopt, BikeStandVerdict::Leave});
  }
  {
    ParkedBike b = Upright();
    b.moveSpeed = {0.01f, 0.01f, 0.01f};  // squared 0.0003
    cases.push_back({"creeping counts as parked", b, std::nullopt, BikeStandVerdict::Stand});
  }
  {
    ParkedBike b = Upright();
    b.moveSpeed = {nan, 0.0f, 0.0f};
    // A NaN speed is left alone rather than passing a comparison and counting as parked.
    cases.push_back({"a speed that is no number", b, std::nullopt, BikeStandVerdict::Leave});
  }
  cases.push_back({"lying moped at its spot, no player", Lying(), std::nullopt, BikeStandVerdict::RightMoped});
  // A player 3.1 m from the moped still lets it be righted, while 2.9 m keeps it down. So the
  // judge uses a distance limit near 3 m from the player.
  cases.push_back({"lying moped, player 3.1 m away", Lying(), game::RwV3d{kSpot.x + 3.1f, kSpot.y, kSpot.z},
                   BikeStandVerdict::RightMoped});
  cases.push_back({"lying moped, player 2.9 m away", Lying(), game::RwV3d{kSpot.x + 2.9f, kSpot.y, kSpot.z},
                   BikeStandVerdict::Leave});
  cases.push_back({"lying moped 4.9 m from its spot", Lying(192, {kSpot.x, kSpot.y + 4.9f, kSpot.z}), std::nullopt,
                   BikeStandVerdict::RightMoped});
  cases.push_back({"lying moped 5.1 m from its spot", Lying(192, {kSpot.x, kSpot.y + 5.1f, kSpot.z}), std::nullopt,
                   BikeStandVerdict::Leave});
  // Only model 192 is righted; a lying bike of any other model at the same spot is left alone.
  cases.push_back({"another lying bike at the spot", Lying(193), std::nullopt, BikeStandVerdict::Leave});
  {
    ParkedBike b = Lying();
    // With an up vector this close to vertical, its level part is too short to give a heading. So
    // the judge leaves the bike, and StoodUpPlacement returns nothing for the same matrix.
    b.placement.up = {0.1f, 0.1f, 0.99f};  // nose straight up: no heading left
    cases.push_back({"moped on its tail", b, std::nullopt, BikeStandVerdict::Leave});
  }
  for (const Case& c : cases) EXPECT_EQ(JudgeParkedBike(c.bike, c.player), c.expected) << c.name;
}

TEST(BikeStandJudge, StoodUpKeepsTheHeadingLevelsAndRaises) {
  game::RwMatrix m = Lying().placement;
  m.up = {0.0f, -0.6f, 0.8f};  // nose down the street and up in the air
  const std::optional<game::RwMatrix> up = club::StoodUpPlacement(m);
  ASSERT_TRUE(up);
  EXPECT_FLOAT_EQ(up->up.x, 0.0f);
  EXPECT_FLOAT_EQ(up->up.y, -1.0f);
  EXPECT_FLOAT_EQ(up->up.z, 0.0f);
  EXPECT_FLOAT_EQ(up->right.x, -1.0f);
  EXPECT_FLOAT_EQ(up->right.y, 0.0f);
  EXPECT_FLOAT_EQ(up->right.z, 0.0f);
  EXPECT_FLOAT_EQ(up->at.z, 1.0f);
  EXPECT_FLOAT_EQ(up->pos.x, kSpot.x);
  EXPECT_FLOAT_EQ(up->pos.z, kSpot.z + 0.35f);
  // Right, forward and up still make a right-handed frame.
  const game::RwV3d& r = up->right;
  const game::RwV3d& f = up->up;
  // Z of right cross forward: (-1)(-1) - (0)(0) = 1, which agrees with at pointing along +z.
  EXPECT_FLOAT_EQ(r.x * f.y - r.y * f.x, 1.0f);

  m.up = {0.1f, 0.1f, 0.99f};
  EXPECT_FALSE(club::StoodUpPlacement(m));
}

// Read by the layout callback that SetUp installs, so a test can switch the layout without
// installing the callback again.
bool g_malibu = true;

struct BikeStandWorld : ::testing::Test {
  clubworld::ClubWorld world{8};
  // A pool of 32 slots; the gate test shows that a size of 1001 turns the stand off.
  sim::BikePark park{world.game(), 32};

  void SetUp() override {
    g_malibu = true;
    Club().malibuKeyLayout = [] { return g_malibu; };
  }
  // One pass of the stand with a default frame context.
  void Frame() { club::UpdateBikeStand(core::FrameContext{}); }
  // Counts log lines that equal the text exactly, so a line with other text around it does not
  // count.
  size_t Count(const char* line) const {
    size_t n = 0;
    for (const std::string& l : world.Log()) n += l == line;
    return n;
  }
};

// 21 parked bikes in one frame all get the mark, but only 20 stand lines are logged. The late bike
// after the cap is marked without a line too.
TEST_F(BikeStandWorld, TheTwentyFirstParkedBikeStandsSilently) {
  std::vector<CVehicle*> bikes;
  for (int i = 0; i < 21; ++i) bikes.push_back(park.AddBike(192, {500.0f + float(i), -120.0f, 10.0f}));
  Frame();
  for (CVehicle* b : bikes) EXPECT_EQ(park.StandFlags(b) & club::kBikeStandingMark, club::kBikeStandingMark);
  EXPECT_EQ(Count(kStandLine), 20u);
  // Marked once: a later frame and a later bike log nothing more.
  CVehicle* late = park.AddBike(192, {480.0f, -130.0f, 10.0f});
  Frame();
  EXPECT_EQ(park.StandFlags(late) & club::kBikeStandingMark, club::kBikeStandingMark);
  EXPECT_EQ(Count(kStandLine), 20u);
  // Marking a standing bike calls no after-move hook; only righting the moped does.
  EXPECT_TRUE(park.afterMoves.empty());  // standing needs no move
}

TEST_F(BikeStandWorld, TheLyingMopedIsStoodUpAndTheGameToldOnce) {
  // The player stands 10 m away, well clear of the 3 m limit seen in the judge cases.
  world.AddPlayer({kSpot.x + 10.0f, kSpot.y, kSpot.z});
  CVehicle* moped = park.AddBike(192, kSpot, true);
  // Speeds and a prior flag bit are set to show that righting clears both speeds and ORs the mark
  // into the flags: 0x01 plus the mark gives the 0x11 checked below.
  moped->moveSpeed = {0.01f, 0.0f, 0.0f};
  moped->turnSpeed = {0.2f, 0.1f, 0.0f};
  park.StandFlags(moped) = 0x01;
  Frame();
  const game::RwMatrix& m = moped->entity.placement;
  EXPECT_FLOAT_EQ(m.right.z, 0.0f);
  EXPECT_FLOAT_EQ(m.at.z, 1.0f);
  EXPECT_FLOAT_EQ(m.up.y, 1.0f);
  EXPECT_FLOAT_EQ(m.pos.z, kSpot.z + 0.35f);
  EXPECT_FLOAT_EQ(moped->moveSpeed.x, 0.0f);
  EXPECT_FLOAT_EQ(moped->turnSpeed.x, 0.0f);
  EXPECT_FLOAT_EQ(moped->turnSpeed.y, 0.0f);
  EXPECT_EQ(park.StandFlags(moped), 0x11);
  // Righting asks the game three things once each: a matrix update on the placement, a frame
  // update and an after-move on the entity.
  ASSERT_EQ(park.matrixUpdates.size(), 1u);
  EXPECT_EQ(park.matrixUpdates[0], &moped->entity.placement);
  ASSERT_EQ(park.frameUpdates.size(), 1u);
  EXPECT_EQ(park.frameUpdates[0], &moped->entity);
  ASSERT_EQ(park.afterMoves.size(), 1u);
  EXPECT_EQ(park.afterMoves[0], &moped->entity);
  EXPECT_EQ(Count(kMopedLine), 1u);

  // Knocked over again: the mark stays, so it is left lying.
  moped->entity.placement.right = {0.0f, 0.0f, -1.0f};
  Frame();
  EXPECT_EQ(park.afterMoves.size(), 1u);
  EXPECT_EQ(Count(kMopedLine), 1u);
}

TEST_F(BikeStandWorld, TheMopedLineStopsAtTwentyYetMopedsStillStand) {
  std::vector<CVehicle*> mopeds;
  // 21 mopeds spaced 0.1 m apart lie within 2 m of the spot. All are stood up, yet the moped line
  // stops at 20.
  for (int i = 0; i < 21; ++i) mopeds.push_back(park.AddBike(192, {kSpot.x, kSpot.y + 0.1f * float(i), 10.0f}, true));
  Frame();
  EXPECT_EQ(park.afterMoves.size(), 21u);
  EXPECT_EQ(Count(kMopedLine), 20u);
  EXPECT_FLOAT_EQ(mopeds.back()->entity.placement.at.z, 1.0f);
}

TEST_F(BikeStandWorld, AMopedBesideThePlayerStaysDown) {
  // At 2.9 m from the player the moped stays down and unmarked; at 3.1 m it is stood up on the
  // next frame.
  world.AddPlayer({kSpot.x, kSpot.y + 2.9f, kSpot.z});
  CVehicle* moped = park.AddBike(192, kSpot, true);
  Frame();
  EXPECT_FLOAT_EQ(moped->entity.placement.right.z, -1.0f);
  EXPECT_EQ(park.StandFlags(moped), 0);
  EXPECT_TRUE(park.afterMoves.empty());
  // Once he walks off, it is stood up.
  world.AddPlayer({kSpot.x, kSpot.y + 3.1f, kSpot.z});
  Frame();
  EXPECT_EQ(park.afterMoves.size(), 1u);
}

// Each gate is closed on its own and the others reopened: classic layout, no layout callback, a
// non-retail executable, a pool size of 1001 and a missing pool. None of them marks a bike or logs
// a line.
TEST_F(BikeStandWorld, GatesLeaveEveryBikeAlone) {
  CVehicle* parked = park.AddBike(192, {500.0f, -120.0f, 10.0f});
  CVehicle* moped = park.AddBike(192, kSpot, true);
  const auto untouched = [&] {
    return park.StandFlags(parked) == 0 && park.StandFlags(moped) == 0 && park.afterMoves.empty();
  };
  g_malibu = false;  // the classic key layout
  Frame();
  EXPECT_TRUE(untouched());
  g_malibu = true;
  Club().malibuKeyLayout = nullptr;  // nobody handed the layout over
  Frame();
  EXPECT_TRUE(untouched());
  Club().malibuKeyLayout = [] { return g_malibu; };
  profiles::Verified().IsRetailExecutable = false;
  Frame();
  EXPECT_TRUE(untouched());
  profiles::Verified().IsRetailExecutable = true;
  park.pool().size = 1001;  // not a pool the stand trusts
  Frame();
  EXPECT_TRUE(untouched());
  park.pool().size = 32;
  park.RemovePool();
  Frame();
  EXPECT_TRUE(untouched());
  EXPECT_TRUE(world.Log().empty());
}

// A freed slot is skipped even though it once held a bike, so it gains no mark and logs nothing.
TEST_F(BikeStandWorld, FreeSlotsAreSkipped) {
  CVehicle* gone = park.AddBike(192, {500.0f, -120.0f, 10.0f});
  park.Free(gone);
  Frame();
  EXPECT_EQ(park.StandFlags(gone), 0);
  EXPECT_EQ(Count(kStandLine), 0u);
}

// The simulator's club scene parks bikes by the door: with the malibu key
// layout the two standing are marked and the lying moped is stood up; with
// the classic one the bike stand stays off.
TEST(BikeStandSim, TheClubSceneShowsTheBikeStand) {
  struct Case {
    const char* ini;
    size_t standing, moped;
  };
  // Each case writes only the layout to the ini of a fresh folder, runs five frames, then counts
  // the two lines in the plugin's log.
  const Case cases[] = {{"[Controls]\r\nLayout=malibu\r\n", 2, 1}, {"[Controls]\r\nLayout=classic\r\n", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    const std::string folder = testing_support::FreshFolder();
    ASSERT_TRUE(platform::WriteWholeFile(platform::WideFromUtf8(folder + "Quorlatine.ini"), c.ini, std::strlen(c.ini)));
    sim::SimOptions options;
    std::string error;
    ASSERT_TRUE(sim::ParseSimArguments({"--folder", folder, "--frames", "5"}, options, error)) << error;
    sim::SimSummary summary;
    ASSERT_TRUE(sim::RunPluginSimulation(options, nullptr, summary, error)) << error;
    size_t standing = 0, moped = 0;
    for (const std::string& line :
         testing_support::Lines(testing_support::ReadText(folder + "Quorlatine.log"))) {
      // AfterTick removes the tick prefix so the text can equal the constants exactly.
      const std::string text = testing_support::AfterTick(line);
      standing += text == kStandLine;
      moped += text == kMopedLine;
    }
    EXPECT_EQ(standing, c.standing);
    EXPECT_EQ(moped, c.moped);
  }
}

}  // namespace
