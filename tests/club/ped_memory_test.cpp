// The ped layout learned from the game's code, the health and fire fields
// read through it, the life test, the idle stop and the lookup of a
// plug-in ped's record.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "city/city_actors.h"
#include "city/state.h"
#include "club/actor_lookup.h"
#include "club/ped_memory.h"
#include "club/state.h"
#include "game/addresses.h"
#include "profiles/verified_build.h"
#include "tests/support/club_world.h"
#include "tests/support/fresh_plugin.h"

namespace {

using club::Club;
using clubworld::ClubWorld;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Checks the health offset, the fire offset and the ready flag together in
// Club().PrivatePedMemory.
void ExpectLayout(int32_t health, int32_t fire, bool ready) {
  EXPECT_EQ(Club().PrivatePedMemory.healthOffset, health);
  EXPECT_EQ(Club().PrivatePedMemory.fireOffset, fire);
  EXPECT_EQ(Club().PrivatePedMemory.ready != 0, ready);
}

// Stock operands are 852 for health and 1316 for both fire operands; a second detection gives the
// same result and adds no log line.
TEST(DetectPrivatePedMemory, StockLayoutIsLoggedOnce) {
  ClubWorld world;
  world.SetOperands(852, 1316, 1316);
  EXPECT_TRUE(club::DetectPrivatePedMemory());
  ExpectLayout(852, 1316, true);
  EXPECT_TRUE(club::DetectPrivatePedMemory());
  EXPECT_EQ(world.Log(), std::vector<std::string>{"Private ped memory: health=852 fire=1316 ready=1"});
}

// Swapped operands (health 1316, fire 852) are accepted only with vcmp loaded; without it,
// detection fails and leaves the default stock layout, still ready, without logging.
TEST(DetectPrivatePedMemory, MovedLayoutOnlyWithTheMultiplayerClient) {
  for (const bool vcmp : {true, false}) {
    SCOPED_TRACE(vcmp ? "vcmp-game.dll loaded" : "no vcmp-game.dll");
    testing_support::RestartPlugin();
    ClubWorld world;
    world.LoadVcmp(vcmp);
    world.SetOperands(1316, 852, 852);
    EXPECT_EQ(club::DetectPrivatePedMemory(), vcmp);
    if (vcmp) {
      ExpectLayout(1316, 852, true);
      EXPECT_EQ(world.Log(), std::vector<std::string>{"Private ped memory: health=1316 fire=852 ready=1"});
    } else {
      ExpectLayout(852, 1316, true);  // unchanged
      EXPECT_TRUE(world.Log().empty());
    }
  }
}

// Every case clears the layout to 0/0, not ready: the two fire operands differ, the health operand
// is unknown, or health and fire share one offset.
TEST(DetectPrivatePedMemory, UnknownOperandsMakeTheLayoutNotReady) {
  struct Case {
    const char* name;
    int32_t health, fire, fire2;
  } cases[] = {
      {"second fire operand differs", 852, 1316, 1200},
      {"moved, second fire operand differs", 1316, 852, 1316},
      {"unknown health", 856, 1316, 1316},
      {"both the same", 852, 852, 852},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::RestartPlugin();
    ClubWorld world;
    world.LoadVcmp(true);
    CPed* ped = world.AddPed();
    world.SetOperands(c.health, c.fire, c.fire2);
    EXPECT_FALSE(club::DetectPrivatePedMemory());
    ExpectLayout(0, 0, false);
    EXPECT_EQ(world.Log(), std::vector<std::string>{"Private ped memory: health=0 fire=0 ready=0"});

    // Every health read now gives 0 and no write reaches a ped.
    float* health = club::GetPedHealthPtr(ped);
    EXPECT_EQ(health, &Club().healthDummy);
    EXPECT_EQ(*health, 0.0f);
    *health = 55.0f;
    EXPECT_EQ(*club::GetPedHealthPtr(ped), 0.0f);
    // The ped's own health stays at the world's default of 100.
    EXPECT_EQ(world.Health(ped), 100.0f);
    EXPECT_EQ(club::GetPedFirePtr(ped), &Club().fireDummy);
    EXPECT_FALSE(club::IsPedAlive(ped));

    // The stock operands again: ready, and said once more.
    world.SetOperands(852, 1316, 1316);
    EXPECT_TRUE(club::DetectPrivatePedMemory());
    // Reaching ready again writes one more layout line.
    EXPECT_EQ(world.Log().size(), 2u);
    EXPECT_EQ(*club::GetPedHealthPtr(ped), 100.0f);
  }
}

// An unreadable operand makes detection return false but keeps the previous layout and logs
// nothing.
TEST(DetectPrivatePedMemory, AnUnreadableOperandChangesNothing) {
  for (const game::Sym operand : {game::Sym::PedHealthOperand, game::Sym::PedFireOperand, game::Sym::PedFireOperand2}) {
    SCOPED_TRACE(game::Row(operand).name);
    testing_support::RestartPlugin();
    ClubWorld world;
    world.LoadVcmp(true);
    world.SetOperands(1316, 852, 852);
    world.MakeUnreadable(game::En10(operand));
    EXPECT_FALSE(club::DetectPrivatePedMemory());
    ExpectLayout(852, 1316, true);
    EXPECT_TRUE(world.Log().empty());
  }
}

// A build that is not the retail executable ignores the operands: detection succeeds, the default
// stock layout stays, and nothing is logged.
TEST(DetectPrivatePedMemory, OtherBuildsKeepTheLayout) {
  ClubWorld world;
  world.SetOperands(1, 2, 3);
  profiles::Verified().IsRetailExecutable = false;
  EXPECT_TRUE(club::DetectPrivatePedMemory());
  ExpectLayout(852, 1316, true);
  EXPECT_TRUE(world.Log().empty());
}

// In both layouts, reads and writes go through the learned offsets and reach the ped's real
// fields.
TEST(GetPedHealthPtr, FollowsTheLearnedLayout) {
  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "moved" : "stock");
    testing_support::RestartPlugin();
    ClubWorld world;
    world.LoadVcmp(true);
    world.UseMovedLayout(moved);
    CPed* ped = world.AddPed();
    ASSERT_TRUE(club::DetectPrivatePedMemory());
    world.SetHealth(ped, 61.5f);
    world.SetFire(ped, 0x1234);
    EXPECT_EQ(*club::GetPedHealthPtr(ped), 61.5f);
    EXPECT_EQ(*club::GetPedFirePtr(ped), 0x1234u);
    *club::GetPedHealthPtr(ped) = 20.0f;
    EXPECT_EQ(world.Health(ped), 20.0f);
    // A null ped reads the stand-in, never address 0 plus the offset.
    EXPECT_EQ(club::GetPedHealthPtr(nullptr), &Club().healthDummy);
  }
}

// Alive needs finite positive health, a state other than 54 or 55, and a non-zero RW object.
TEST(IsPedAlive, HealthStateAndModel) {
  ClubWorld world;
  ASSERT_TRUE(club::DetectPrivatePedMemory());
  struct Case {
    const char* name;
    float health;
    int32_t state;
    bool clump;
    bool alive;
  } cases[] = {
      {"healthy", 100.0f, 1, true, true}, {"barely", 0.5f, 1, true, true}, {"not a number", kNaN, 1, true, false},
      {"infinite", kInf, 1, true, false}, {"zero", 0.0f, 1, true, false},  {"negative", -1.0f, 1, true, false},
      {"dying", 0.5f, 54, true, false},   {"dead", 0.5f, 55, true, false}, {"no RW object", 100.0f, 1, false, false},
  };
  for (const Case& c : cases) {
    CPed* ped = world.AddPed();
    world.SetHealth(ped, c.health);
    ped->pedState = c.state;
    if (!c.clump) ped->entity.rwObject.raw = 0;
    EXPECT_EQ(club::IsPedAlive(ped), c.alive) << c.name;
    // Frees the slot so the pool does not fill up across cases.
    world.FreeSlot(ped);
  }
  EXPECT_FALSE(club::IsPedAlive(nullptr));
}

// Three game routines run in order on the ped, with the words and movement cleared around them.
TEST(MakePedIdle, ClearsAroundTheGameRoutinesInOrder) {
  ClubWorld world;
  CPed* ped = world.AddPed();
  ped->word164 = 7;
  ped->word168 = 9;
  ped->pedState = 12;
  ped->moveState = 3;
  ped->moveSpeed = {1.0f, -2.0f, 0.5f};
  std::vector<std::string> seen;
  // Each routine sets the words to 1 and 2, so only the first routine sees word168 cleared; later
  // ones see 2.
  world.onCall = [&](const std::string& call, const void* object) {
    EXPECT_EQ(object, ped) << call;
    // The routines run with the objective word already cleared and set
    // words back in them, which the stop clears again afterwards.
    seen.push_back(call + " word168=" + std::to_string(ped->word168));
    ped->word164 = 1;
    ped->word168 = 2;
  };
  club::MakePedIdle(ped);
  EXPECT_EQ(seen, (std::vector<std::string>{"idle 1 word168=0", "idle 2 word168=2", "idle 3 word168=2"}));
  // After the routines, both words are cleared again, state and move state are set to 1, and speed
  // is zeroed.
  EXPECT_EQ(ped->word164, 0u);
  EXPECT_EQ(ped->word168, 0u);
  EXPECT_EQ(ped->pedState, 1);
  EXPECT_EQ(ped->moveState, 1);
  EXPECT_EQ(ped->moveSpeed.x, 0.0f);
  EXPECT_EQ(ped->moveSpeed.y, 0.0f);
  EXPECT_EQ(ped->moveSpeed.z, 0.0f);
}

// The record takes its handle from the pool, so once the slot is reused the record no longer
// matches and counts as stale.
club::ActorRecord RecordOf(const ClubWorld& world, CPed* ped, int32_t model) {
  club::ActorRecord r;
  r.model = model;
  r.ped = ped;
  r.handle = world.HandleOf(ped);
  return r;
}

// The club table is searched before the city table, the first valid match wins, and records whose
// handle no longer fits the slot are skipped.
TEST(FindActorByPed, ClubBeforeCityStaleSkipped) {
  ClubWorld world;
  city::RegisterCityActors();
  CPed* shared = world.AddPed();
  CPed* cityOnly = world.AddPed();
  CPed* nobody = world.AddPed();
  CPed* reused = world.AddPed();

  std::vector<club::ActorRecord>& clubActors = Club().ClubActors;
  std::vector<club::ActorRecord>& cityActors = city::City().CityActors;
  clubActors.push_back(RecordOf(world, reused, 1));  // goes stale below
  clubActors.push_back(RecordOf(world, shared, 2));
  clubActors.push_back(RecordOf(world, shared, 3));
  cityActors.push_back(RecordOf(world, shared, 4));
  cityActors.push_back(RecordOf(world, reused, 5));  // goes stale below
  cityActors.push_back(RecordOf(world, cityOnly, 6));
  // After reuse, records 1 and 5 still point at this slot with the old handle.
  world.ReuseSlot(reused);
  cityActors.push_back(RecordOf(world, reused, 7));  // the slot's new ped

  struct Case {
    const char* name;
    const CPed* ped;
    int32_t model;  // of the record found, 0 for none
  } cases[] = {
      {"the club's first match", shared, 2},
      {"only in the city", cityOnly, 6},
      {"stale records passed over", reused, 7},
      {"no record", nobody, 0},
      {"null", nullptr, 0},
  };
  for (const Case& c : cases) {
    const club::ActorRecord* found = club::FindActorByPed(c.ped);
    // "shared" finds club model 2 ahead of club 3 and city 4; "reused" skips stale 1 and 5 and
    // finds 7.
    EXPECT_EQ(found ? found->model : 0, c.model) << c.name;
  }

  // Without the city's table only the club is searched.
  club::SetCityActorSource(nullptr);
  EXPECT_EQ(club::FindActorByPed(cityOnly), nullptr);
  city::RegisterCityActors();

  // Without a pool nothing can be told apart.
  world.RemovePool();
  EXPECT_EQ(club::FindActorByPed(shared), nullptr);
}

}  // namespace
