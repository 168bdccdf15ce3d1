// The club's floor surveyed from the game's collision: the made-up interior
// surveyed cell for cell into the test room, what each rule keeps off the
// floor, the tolerance of the facts, the crowd layout's checks, and the
// survey's life over frames (resumed, started over, adopted once, refused
// until the next visit, never over a table the plug-in has).
#include "club/club_floor_survey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "club/club_walk.h"
#include "club/crowd_layout.h"
#include "club/state.h"
#include "game/binding.h"
#include "game/functions.h"
#include "platform/host/host_platform.h"
#include "sim/club_test_room.h"
#include "tests/support/allocation_count.h"
#include "tests/support/club_floor_fixture.h"
#include "tests/support/club_world.h"

namespace {

using club::Club;
using club::ClubFloorSurveyPhase;
using club::kClubFloorCells;
using club::kNoFloor;
using club::Vec3;

constexpr const char* kSurveyedLine =
    "Club floor grid: surveyed, 5776 floor cells (2949 at 94 cm, 934 at 144 cm, 1768 at 244 cm), 5684 walkable";
constexpr const char* kRefusedPrefix = "Club floor grid unavailable: the surveyed floor fails ";

size_t CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

std::vector<std::string> WithPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

// The club's game with the interior as its collision and the crowd's layout
// built; the survey stepped on its own, a frame of 50 ms at a time.
struct SurveyWorld : ::testing::Test {
  clubworld::ClubWorld world{16};
  uint64_t now = 500000;
  bool inRoom = true;

  void SetUp() override {
    world.UseClubInterior();
    platform::host::SetTickMs(now);
    club::BuildClubLayout();
  }
  const club::ClubFloorSurvey& Survey() const { return Club().floorSurvey; }
  void Frame() {
    club::UpdateClubFloorSurvey(now, inRoom);
    now += 50;
    platform::host::SetTickMs(now);
  }
  // Frames until the survey is done with (adopted or refused); the frames it took.
  int UntilSettled(int limit = 200) {
    for (int i = 0; i < limit; ++i) {
      if (Survey().phase == ClubFloorSurveyPhase::kAdopted || Survey().phase == ClubFloorSurveyPhase::kRefused)
        return i;
      Frame();
    }
    return -1;
  }
  std::vector<int16_t> FloorInUse() const {
    std::vector<int16_t> heights(kClubFloorCells);
    for (int32_t cell = 0; cell < kClubFloorCells; ++cell) heights[cell] = Club().floor.grid.Height(cell);
    return heights;
  }
};

TEST_F(SurveyWorld, TheInteriorSurveysIntoTheTestRoomCellForCell) {
  ASSERT_GE(UntilSettled(), 0);
  ASSERT_EQ(Survey().phase, ClubFloorSurveyPhase::kAdopted);
  const std::vector<int16_t> surveyed = FloorInUse();
  const std::vector<int16_t>& room = sim::ClubTestRoomHeights();
  int32_t differing = 0;
  for (int32_t cell = 0; cell < kClubFloorCells; ++cell) {
    if (surveyed[cell] == room[cell]) continue;
    if (++differing <= 5) ADD_FAILURE() << "cell " << cell << ": surveyed " << surveyed[cell] << ", room " << room[cell];
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(Club().floor.source, club::ClubFloorSource::kSurveyed);
  EXPECT_EQ(CountPrefix(world.Log(), kSurveyedLine), 1u);
  EXPECT_EQ(CountPrefix(world.Log(), "Club floor survey within tolerance"), 0u);
  EXPECT_EQ(CountPrefix(world.Log(), "Club floor survey started: 11433 cells, 256 a frame, collision check 0x62A050"),
            1u);
}

// Each rule of the survey keeps the cells of one part of the interior off the
// floor; without its cause the cell turns into floor.
TEST_F(SurveyWorld, EachRuleKeepsItsCellsOffTheFloor) {
  scenario::ClubInterior& interior = *world.interior();
  const auto solid = [&](const char* name) -> scenario::ClubSolid& {
    return interior.Solids()[static_cast<size_t>(interior.Find(name))];
  };
  struct Case {
    const char* rule;
    int32_t d, e;  // the cell, by its two diagonals
    std::function<void()> undoCause;
    int16_t height;  // of the cell once the cause is gone
  } cases[] = {
      {"a stage prop is not floor", 83, -11,
       [&] { world.InteriorEntity(scenario::ClubSolidKind::kStageProp)->modelIndex = 301; }, 240},
      {"a steep surface is not floor", 78, 6, [&] { solid("booth side wall").slopeV = 0.0f; }, 164},
      {"a glass bar top leaves no room to stand", 104, -64,
       [&] {
         solid("bar counter").zBottom = 12.5f;
         solid("bar counter").zTop = 12.6f;
       },
       244},
      {"shelves above leave no room to stand", 104, -74, [&] { solid("back bar shelves").zBottom = 12.5f; }, 244},
      {"a surface above the highest level is not floor", 62, 0, [&] { solid("near wall").zTop = 9.9f; }, 190},
      {"nothing under the line is no floor", 133, -19,
       [&] {
         for (scenario::ClubSolid& s : interior.Solids())
           if (s.name == "sunken lounge") s.zTop = 8.94f;
       },
       94},
  };
  for (const Case& c : cases) {
    const int32_t cell = clubfloor::Cell((c.d - c.e) / 2, (c.d + c.e) / 2);
    EXPECT_EQ(club::SurveyClubFloorCell(cell), kNoFloor) << c.rule;
    c.undoCause();
    EXPECT_EQ(club::SurveyClubFloorCell(cell), c.height) << c.rule;
  }
}

TEST_F(SurveyWorld, FactsHoldWithinTheToleranceAndAMissingWallIsNamed) {
  struct Case {
    const char* removed;
    std::vector<std::string> lines;  // the deviation lines, or the refusal's prefix
    bool adopted;
  } cases[] = {
      // The booth's two side walls: nine cells, each count within ten.
      {"booth side wall",
       {"Club floor survey within tolerance: 5776 floor cells and 5657 without floor (found 5785 and 5648); up to 10 "
        "cells accepted",
        "Club floor survey within tolerance: 934 cells at 144 cm (found 943); up to 10 cells accepted",
        "Club floor survey within tolerance: 92 floor cells excluded and 5684 walkable (found 101 and 5684); up to "
        "10 cells accepted"},
       true},
      {"near wall", {std::string(kRefusedPrefix) + "5776 floor cells and 5657 without floor (found "}, false},
      {"stage", {std::string(kRefusedPrefix) + "2949 cells at 94 cm (found "}, false},
      {"ramp far end", {std::string(kRefusedPrefix) + "2949 cells at 94 cm (found 2985)"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed);
    Club().floor = {};
    Club().floorSurvey = {};
    world.UseClubInterior();
    ASSERT_TRUE(world.interior()->Remove(c.removed));
    const std::vector<std::string> before = world.Log();
    ASSERT_GE(UntilSettled(), 0);
    std::vector<std::string> lines = world.Log();
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before.size()));
    if (c.adopted) {
      EXPECT_EQ(Survey().phase, ClubFloorSurveyPhase::kAdopted);
      EXPECT_EQ(WithPrefix(lines, "Club floor survey within tolerance"), c.lines);
      EXPECT_EQ(CountPrefix(lines, "Club floor grid: surveyed, 5785 floor cells (2949 at 94 cm, 943 at 144 cm, 1768 "
                                   "at 244 cm), 5684 walkable"),
                1u);
    } else {
      EXPECT_EQ(Survey().phase, ClubFloorSurveyPhase::kRefused);
      EXPECT_FALSE(club::ClubFloor().HasTable());
      const std::vector<std::string> refused = WithPrefix(lines, kRefusedPrefix);
      ASSERT_EQ(refused.size(), 1u);
      EXPECT_EQ(refused[0].rfind(c.lines[0], 0), 0u) << refused[0];
      EXPECT_NE(refused[0].find("; paths walk straight, no step-aside or escort"), std::string::npos);
      EXPECT_EQ(CountPrefix(lines, "Club floor survey within tolerance"), 0u);
    }
  }
}

TEST_F(SurveyWorld, ResumesAcrossFramesAndStartsOverWhenTheCollisionUnloads) {
  // The room settles for a second before the first cell.
  while (Survey().phase == ClubFloorSurveyPhase::kWaiting) {
    world.ClearRecords();
    Frame();
  }
  EXPECT_EQ(Survey().nextCell, club::kFloorSurveyCellsPerFrame);
  for (int i = 2; i <= 10; ++i) {
    world.ClearRecords();
    Frame();
    EXPECT_EQ(Survey().nextCell, i * club::kFloorSurveyCellsPerFrame);
    EXPECT_EQ(world.lineTests, club::kFloorSurveyCellsPerFrame);
  }
  // The collision goes half-way through: the cells so far are dropped.
  world.collisionTestAnswer = false;
  Frame();
  EXPECT_EQ(Survey().phase, ClubFloorSurveyPhase::kWaiting);
  EXPECT_EQ(CountPrefix(world.Log(), "Club floor survey starts over: the collision unloaded after 2560 of 11433 cells"),
            1u);
  world.ClearRecords();
  Frame();
  EXPECT_EQ(world.lineTests, 0);
  // Back again: a second's wait, then from the first cell.
  world.collisionTestAnswer = true;
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_EQ(Survey().phase, ClubFloorSurveyPhase::kWaiting);
  Frame();
  EXPECT_EQ(Survey().phase, ClubFloorSurveyPhase::kSurveying);
  EXPECT_EQ(Survey().nextCell, club::kFloorSurveyCellsPerFrame);
  // The player walking out starts it over too.
  inRoom = false;
  Frame();
  EXPECT_EQ(CountPrefix(world.Log(), "Club floor survey starts over: the player left the room after 256 of 11433 cells"),
            1u);
  inRoom = true;
  ASSERT_GE(UntilSettled(), 0);
  EXPECT_EQ(Survey().phase, ClubFloorSurveyPhase::kAdopted);
  EXPECT_EQ(FloorInUse(), sim::ClubTestRoomHeights());
  EXPECT_EQ(CountPrefix(world.Log(), "Club floor survey started: "), 3u);
}

TEST_F(SurveyWorld, ASurveyFrameAllocatesNothing) {
  while (Survey().phase == ClubFloorSurveyPhase::kWaiting) Frame();
  // The world's own records of the game's calls are warm once a few frames
  // have filled them.
  for (int i = 0; i < 3; ++i) Frame();
  world.ClearRecords();
  testing_support::StartCountingAllocations();
  Frame();
  EXPECT_EQ(testing_support::StopCountingAllocations(), 0);
  EXPECT_EQ(world.lineTests, club::kFloorSurveyCellsPerFrame);
}

TEST_F(SurveyWorld, AnAdoptedGridIsNeverSurveyedAgain) {
  ASSERT_GE(UntilSettled(), 0);
  ASSERT_EQ(Survey().phase, ClubFloorSurveyPhase::kAdopted);
  world.ClearRecords();
  for (int visit = 0; visit < 3; ++visit) {
    inRoom = false;
    for (int i = 0; i < 10; ++i) Frame();
    inRoom = true;
    for (int i = 0; i < 80; ++i) Frame();
  }
  EXPECT_EQ(world.lineTests, 0);
  EXPECT_EQ(CountPrefix(world.Log(), "Club floor survey started: "), 1u);
  EXPECT_EQ(CountPrefix(world.Log(), "Club floor grid: surveyed, "), 1u);
}

TEST_F(SurveyWorld, ARefusedSurveyIsTriedAgainOnTheNextVisitOnly) {
  world.interior()->Remove("near wall");
  ASSERT_GE(UntilSettled(), 0);
  ASSERT_EQ(Survey().phase, ClubFloorSurveyPhase::kRefused);
  world.ClearRecords();
  for (int i = 0; i < 100; ++i) Frame();
  EXPECT_EQ(world.lineTests, 0);
  // The wall is back by the next visit.
  world.UseClubInterior();
  inRoom = false;
  Frame();
  inRoom = true;
  ASSERT_GE(UntilSettled(), 0);
  EXPECT_EQ(Survey().phase, ClubFloorSurveyPhase::kAdopted);
  EXPECT_EQ(CountPrefix(world.Log(), kRefusedPrefix), 1u);
  EXPECT_EQ(CountPrefix(world.Log(), kSurveyedLine), 1u);
}

TEST_F(SurveyWorld, ATableThePlugInHasWins) {
  club::InstallClubFloorGridForHost(clubfloor::RoomGrid());
  for (int i = 0; i < 100; ++i) Frame();
  EXPECT_EQ(Survey().phase, ClubFloorSurveyPhase::kNotNeeded);
  EXPECT_EQ(world.lineTests, 0);
  EXPECT_EQ(Club().floor.source, club::ClubFloorSource::kHost);
  EXPECT_EQ(CountPrefix(world.Log(), "Club floor survey"), 0u);
}

// No cell is surveyed while the collision is missing at any of the grid's
// four corners or its centre; once it is there the room settles a second and
// the survey starts.
TEST_F(SurveyWorld, WaitsForTheCollisionAtEachCornerAndTheCentre) {
  const Vec3 points[] = {{459.0f, -88.0f, 0.0f},
                         {503.0f, -88.0f, 0.0f},
                         {459.0f, -47.2f, 0.0f},
                         {503.0f, -47.2f, 0.0f},
                         {481.0f, -67.6f, 0.0f}};
  for (const Vec3& p : points) {
    SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
    world.SetCollisionSlot(7, p.x - 0.1f, p.y - 0.1f, p.x + 0.1f, p.y + 0.1f, false);
    world.ClearRecords();
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_EQ(Survey().phase, ClubFloorSurveyPhase::kWaiting);
    EXPECT_EQ(world.lineTests, 0);
  }
  EXPECT_EQ(CountPrefix(world.Log(), "Club floor survey"), 0u);
  world.SetCollisionSlot(7, 0.0f, 0.0f, 1.0f, 1.0f, true);
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_EQ(Survey().phase, ClubFloorSurveyPhase::kWaiting);
  Frame();
  EXPECT_EQ(Survey().phase, ClubFloorSurveyPhase::kSurveying);
}

// A game whose collision test is not the code we know cannot say whether the
// collision is there: the survey goes on, says so, and the facts still
// guard what it adopts.
TEST_F(SurveyWorld, AnUnknownCollisionTestLeavesTheChecksOnGuard) {
  world.BreakCode(game::Sym::CollisionLoadedTest);
  world.collisionTestAnswer = false;
  ASSERT_GE(UntilSettled(), 0);
  EXPECT_EQ(Survey().phase, ClubFloorSurveyPhase::kAdopted);
  EXPECT_EQ(CountPrefix(world.Log(), "Club floor survey started: 11433 cells, 256 a frame, collision check unavailable"),
            1u);
}

// A ground trace that answers nonsense for a cell on the dance floor gives
// that cell no floor; one that answers nonsense everywhere gives a survey
// the facts refuse, and nothing of it is used.
TEST_F(SurveyWorld, AFailedTraceOrABadHeightIsNoFloor) {
  const int32_t cell = clubfloor::Cell(50, 60);
  ASSERT_EQ(club::SurveyClubFloorCell(cell), 94);
  CEntity* building = world.InteriorEntity(scenario::ClubSolidKind::kBuilding);
  struct Case {
    const char* what;
    bool any;
    float z;
    float normalZ;
    bool named;  // the hit names its entity
  } cases[] = {
      {"no hit", false, 8.94f, 1.0f, true},
      {"a height that is not a number", true, NAN, 1.0f, true},
      {"an infinite height", true, INFINITY, 1.0f, true},
      {"a height far outside the line", true, -1.0e30f, 1.0f, true},
      {"a height below the lowest level", true, 8.9f, 1.0f, true},
      {"a height above the highest level", true, 10.5f, 1.0f, true},
      {"a normal that is not a number", true, 8.94f, NAN, true},
      {"a hit that names no entity", true, 8.94f, 1.0f, false},
  };
  for (const Case& c : cases) {
    world.game().RegisterFunction<game::VerticalLineSignature>(
        game::Resolve(game::Sym::GroundTrace),
        [&c, building](const game::RwV3d* start, float, game::LineHit* hit, game::Ptr32<CEntity>* entity, bool, bool,
                       bool, bool, bool, bool, uint32_t) {
          hit->position = {start->x, start->y, c.z};
          hit->normal = {0.0f, 0.0f, c.normalZ};
          if (c.named) entity->set(building);
          return c.any;
        },
        "vertical line test");
    EXPECT_EQ(club::SurveyClubFloorCell(cell), kNoFloor) << c.what;
  }

  // The last of them everywhere: a whole survey of no floor.
  ASSERT_GE(UntilSettled(), 0);
  EXPECT_EQ(Survey().phase, ClubFloorSurveyPhase::kRefused);
  EXPECT_FALSE(club::ClubFloor().HasTable());
  EXPECT_EQ(CountPrefix(world.Log(), std::string(kRefusedPrefix) +
                                         "5776 floor cells and 5657 without floor (found 0 and 11433); paths walk "
                                         "straight, no step-aside or escort"),
            1u);
}

// Inside the club's own update: with the crowd running and the player on the
// dance floor, the floor is surveyed and taken, and the crowd's paths use it.
TEST_F(SurveyWorld, TheCrowdsUpdateSurveysTheFloor) {
  world.OpenClub();
  int frames = 0;
  for (; frames < 200 && !club::ClubFloor().HasTable(); ++frames) {
    world.CrowdFrame(now);
    world.ClearRecords();
  }
  ASSERT_TRUE(club::ClubFloor().HasTable());
  // A second's wait, 45 frames of cells and the frame that judges them.
  EXPECT_EQ(frames, 20 + 45 + 1);
  EXPECT_EQ(CountPrefix(world.Log(), kSurveyedLine), 1u);
  EXPECT_FALSE(club::FindClubPath(clubfloor::RoomNearCorner(), clubfloor::RoomFarCorner()).empty());
}

TEST(FloorCentimetres, RoundsToWholeCentimetres) {
  struct Case {
    float z;
    int16_t cm;
  } cases[] = {
      {8.94f, 94}, {10.44f, 244}, {9.444f, 144}, {9.446f, 145}, {8.0f, 0}, {7.0f, -100},
      {NAN, kNoFloor}, {INFINITY, kNoFloor}, {1.0e6f, kNoFloor},
  };
  for (const Case& c : cases) EXPECT_EQ(club::FloorCentimetres(c.z), c.cm) << c.z;
}

// The crowd layout on the test room, and on versions of it that each break
// one of its checks.
TEST(CrowdLayoutOnFloor, EachCheckNamesWhatItFound) {
  clubworld::ClubWorld world;
  club::BuildClubLayout();
  const std::vector<club::ActorRecord> cast = Club().ClubActors;
  const club::ClubEscortState escort;
  const auto check = [&](const std::vector<int16_t>& heights, const std::vector<club::ActorRecord>& actors) {
    const clubfloor::HandGrid grid(heights);
    return club::CheckCrowdLayoutOnFloor(grid.View(), actors, escort.exitApproach, escort.exitPoint);
  };
  const std::vector<int16_t>& room = sim::ClubTestRoomHeights();
  EXPECT_EQ(check(room, cast), std::nullopt);

  // A cell of the room by its two diagonals.
  const auto at = [](int32_t d, int32_t e) { return clubfloor::Cell((d - e) / 2, (d + e) / 2); };
  std::vector<club::ActorRecord> lifted = cast;
  lifted[16].home.z += 1.0f;  // the bartender a metre above the gallery
  const std::optional<std::string> home = check(room, lifted);
  ASSERT_TRUE(home.has_value());
  EXPECT_EQ(home->rfind("62 actor homes 0..15 cm above their nearest walkable cell (found 61; model 42 at ", 0), 0u)
      << *home;

  // Without the three ramps the gallery is cut off from the dance floor.
  std::vector<int16_t> noRamps = room;
  for (int32_t cell = 0; cell < kClubFloorCells; ++cell)
    if (noRamps[cell] != kNoFloor && noRamps[cell] != 94 && noRamps[cell] != 144 && noRamps[cell] != 244)
      noRamps[cell] = kNoFloor;
  EXPECT_EQ(check(noRamps, cast), "the exit approach reaches the dance floor (found no path)");

  // The passage through the street wall closed: the street is cut off.
  std::vector<int16_t> closed = room;
  for (int32_t d = 103; d <= 107; ++d)
    for (int32_t e = 51; e <= 64; ++e)
      if ((d + e) % 2 == 0) closed[at(d, e)] = kNoFloor;
  EXPECT_EQ(check(closed, cast), "the door point reaches the dance floor (found no path)");
}

}  // namespace
