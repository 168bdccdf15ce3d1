// The club's cast as the layout builds it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "club/club_local_transform.h"
#include "club/club_room.h"
#include "club/crowd_layout.h"
#include "club/state.h"

namespace {

using club::ActorRecord;
using club::Club;

// Each test reads the cast through this helper. ASecondCallChangesNothing shows that
// BuildClubLayout leaves a list that already holds records untouched. So what comes back is
// whatever the build into an empty list made.
const std::vector<ActorRecord>& Built() {
  club::BuildClubLayout();
  return Club().ClubActors;
}

// The cast has a fixed size, and each role sits at a fixed index: the DJ at 26, the bartender at
// 16, security at 18 to 21 (with 20 and 21 on the door), and the door-side actors at 60 and 61.
TEST(ClubLayout, CastRolesAndHomes) {
  const std::vector<ActorRecord>& cast = Built();
  ASSERT_EQ(cast.size(), 62u);

  const ActorRecord& dj = cast[26];
  EXPECT_TRUE(dj.dj);
  EXPECT_EQ(dj.model, 37);
  EXPECT_EQ(dj.danceAnim, 232);
  EXPECT_FLOAT_EQ(dj.home.z, 10.4438f);
  // The DJ's spot is given in club-local coordinates and compared exactly with the world point
  // that ClubLocalToWorld makes from it.
  const club::Vec2 djSpot = club::ClubLocalToWorld(1.16f, 0.0f);
  EXPECT_EQ(dj.home.x, djSpot.x);
  EXPECT_EQ(dj.home.y, djSpot.y);
  EXPECT_EQ(dj.heading, 2.356194f);

  const ActorRecord& bartender = cast[16];
  EXPECT_TRUE(bartender.bartender);
  // The bartender's home is a world position taken as written, with no local transform applied.
  EXPECT_EQ(bartender.home.x, 466.02f);
  EXPECT_EQ(bartender.home.y, -53.53f);
  EXPECT_EQ(bartender.home.z, 11.4838f);

  // Each flag is compared as an equality with its index test, so a flag set on any other record
  // fails as well as one that is missing.
  for (size_t i = 0; i < cast.size(); ++i) {
    SCOPED_TRACE(i);
    const ActorRecord& r = cast[i];
    EXPECT_TRUE(club::IsInClubRoom(r.home));
    EXPECT_EQ(r.dj, i == 26);
    EXPECT_EQ(r.bartender, i == 16);
    EXPECT_EQ(r.security, i >= 18 && i <= 21);
    EXPECT_EQ(r.door, i == 20 || i == 21);
    EXPECT_EQ(r.state, r.door ? club::kActorDoorPost : club::kActorAtSpot);
    EXPECT_EQ(r.doorActor, i >= 60);
    // The door is closed at first: the door-side actors are not in the room.
    EXPECT_EQ(r.present, i < 60);
    // Worked example for record 5: the beat slot is (5 / 4 + 35) % 16 = 36 % 16 = 4, and the video
    // pose is (5 / 3 + 5) % 2 = 6 % 2 = 0.
    EXPECT_EQ(r.beatSlot, (static_cast<int32_t>(i) / 4 + 7 * static_cast<int32_t>(i)) % 16);
    EXPECT_EQ(r.videoPose, (i / 3 + i) % 2);
    // Everything else as a fresh record has it.
    EXPECT_EQ(r.handle, -1);
    EXPECT_EQ(r.ped, nullptr);
    EXPECT_EQ(r.currentAnim, -1);
    EXPECT_EQ(r.health, 100.0f);
    // Records 17 to 21 are left without a dance animation. The bartender is the exception: record
    // 16 has one even though it is not counted as a dancer.
    const bool dances = (i <= 15 || i >= 22) && !r.security;
    EXPECT_EQ(r.danceAnim != 0, dances || i == 16);
  }

  struct Special {
    size_t index;
    int32_t model;
    const char* name;
  } specials[] = {{18, 127, "bga"}, {19, 127, "bga"},     {20, 123, "bgb"},
                  {21, 123, "bgb"}, {60, 109, "igbuddy"}, {61, 110, "igken"}};
  size_t named = 0;
  // The names are counted first, so a seventh record with a special model fails even when the six
  // listed ones are right.
  for (const ActorRecord& r : cast) named += r.specialModel != nullptr;
  EXPECT_EQ(named, std::size(specials));
  for (const Special& s : specials) {
    EXPECT_EQ(cast[s.index].model, s.model);
    // ASSERT stops the test here, so EXPECT_STREQ is never handed a null name.
    ASSERT_NE(cast[s.index].specialModel, nullptr);
    EXPECT_STREQ(cast[s.index].specialModel, s.name);
  }
}

// Local rows are placed one metre above their floor height; grid and world
// rows keep theirs.
TEST(ClubLayout, HeightsByHowARowIsGiven) {
  const std::vector<ActorRecord>& cast = Built();
  struct Case {
    size_t index;
    float z;
  } cases[] = {
      {0, 9.94364f},  {11, 9.94364f}, {12, 10.4438f}, {17, 9.94364f}, {18, 11.48f},
      {25, 10.4438f}, {27, 9.94364f}, {35, 11.4838f}, {50, 9.94364f}, {61, 10.4438f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(cast[c.index].home.z, c.z) << c.index;
  // A grid row: record 5 (i = 5) at u = 1.8 + 4.8 + 0.31, v = 1.7 - 2.55 - 0.18.
  const club::Vec2 grid = club::ClubLocalToWorld(1.8f + 4.8f + 0.31f, 1.7f - 2.55f - 0.18f);
  // EXPECT_FLOAT_EQ allows a few ULPs, so the layout may add the three offsets in a different
  // order from this test.
  EXPECT_FLOAT_EQ(cast[5].home.x, grid.x);
  EXPECT_FLOAT_EQ(cast[5].home.y, grid.y);
}

TEST(ClubLayout, HeadingsAsWritten) {
  const std::vector<ActorRecord>& cast = Built();
  struct Case {
    size_t index;
    float heading;
  } cases[] = {
      {0, -0.8f + 2.3561947f},  // (0 mod 9) - 4
      {4, -0.6f + 2.3561947f},  // (28 mod 9) - 4
      {12, -0.785398f},
      {22, -0.5515928f},
      {23, -0.9515927f},
      {20, 3.92699f},
      {27, 0.2f + 2.35619f},   // JX[0]
      {52, 0.18f + 2.35619f},  // JX[2]
      {35, std::atan2(480.6f - 471.5617f, -70.9095f + 53.2f)},
      {49, std::atan2(491.4f - 471.5617f, -70.9095f + 62.8f)},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(cast[c.index].heading, c.heading) << c.index;
}

// Records 3, 8, 13, 30 and 31 end up on 228 rather than 227. Record 32 is the only one left on
// 227.
TEST(ClubLayout, OnlyTheIsolatedDancerKeeps227) {
  const std::vector<ActorRecord>& cast = Built();
  std::vector<size_t> keeps;
  for (size_t i = 0; i < cast.size(); ++i)
    if (cast[i].danceAnim == 227) keeps.push_back(i);
  EXPECT_EQ(keeps, std::vector<size_t>{32});
  for (const size_t fallen : {3u, 8u, 13u, 30u, 31u}) EXPECT_EQ(cast[fallen].danceAnim, 228) << fallen;
}

// Remapped models never survive into the cast. 27 becomes 55 and 33 becomes 37, whether the record
// came from the grid, the block, the line or the sides, and 45 (remapped to 15) never appears.
TEST(ClubLayout, ModelsGoThroughTheRemap) {
  const std::vector<ActorRecord>& cast = Built();
  EXPECT_EQ(cast[6].model, 55);   // 27 in the grid
  EXPECT_EQ(cast[32].model, 37);  // 33 in the block
  EXPECT_EQ(cast[43].model, 55);  // 27 in the line
  EXPECT_EQ(cast[45].model, 37);  // 33 in the line
  EXPECT_EQ(cast[57].model, 37);  // 33 at the sides
  for (const ActorRecord& r : cast) {
    EXPECT_NE(r.model, 27);
    EXPECT_NE(r.model, 33);
    EXPECT_NE(r.model, 45);
  }
}

// The handle and presence edited here, together with the unchanged data pointer, show that a
// second build neither reallocates the list nor rewrites any record.
TEST(ClubLayout, ASecondCallChangesNothing) {
  club::BuildClubLayout();
  std::vector<ActorRecord>& cast = Club().ClubActors;
  cast[0].handle = 0x105;
  cast[61].present = 1;
  const ActorRecord* storage = cast.data();
  club::BuildClubLayout();
  EXPECT_EQ(cast.size(), 62u);
  EXPECT_EQ(cast.data(), storage);
  EXPECT_EQ(cast[0].handle, 0x105);
  EXPECT_EQ(cast[61].present, 1);

  // A list that holds anything at all is left as it is.
  club::Club().ClubActors.assign(1, ActorRecord{});
  club::BuildClubLayout();
  EXPECT_EQ(club::Club().ClubActors.size(), 1u);
}

TEST(ClubLayout, DoorActorsFollowAnOpenDoor) {
  // The door flag must be set before the build for the door-side actors to start present, and this
  // holds only when the list is empty when Built() runs.
  club::Club().control.doorOpen = 1;
  const std::vector<ActorRecord>& cast = Built();
  EXPECT_EQ(cast[60].present, 1);
  EXPECT_EQ(cast[61].present, 1);
}

// Models 27, 33 and 45 change, while 46, 55 and 109 pass through unchanged. RemapLayoutModel is
// checked to give the same result, and the floor height 9.5 is stored as 10.5.
TEST(AddLayoutActor, RemapsAndPlacesOneMetreUp) {
  struct Case {
    int32_t model, stored;
  } cases[] = {{27, 55}, {33, 37}, {45, 15}, {46, 46}, {55, 55}, {109, 109}};
  for (const Case& c : cases) {
    // The list is cleared so that back() is the record this call added.
    club::Club().ClubActors.clear();
    club::AddLayoutActor(c.model, 229, 2.0f, -3.0f, 9.5f, 0.25f);
    const ActorRecord& r = club::Club().ClubActors.back();
    EXPECT_EQ(r.model, c.stored) << c.model;
    EXPECT_EQ(club::RemapLayoutModel(c.model), c.stored);
    EXPECT_EQ(r.danceAnim, 229);
    const club::Vec2 w = club::ClubLocalToWorld(2.0f, -3.0f);
    EXPECT_EQ(r.home.x, w.x);
    EXPECT_EQ(r.home.y, w.y);
    EXPECT_EQ(r.home.z, 10.5f);
    EXPECT_EQ(r.heading, 0.25f);
  }
}

}  // namespace
