// One walker at a time: a free entry, the ped pool's headroom, the excluded
// area, a hidden walker shown again. The nearest-node search answers one
// pavement node the test puts in front of the player.
#include <gtest/gtest.h>

#include <cmath>

#include "city/state.h"
#include "city/walker_spawn.h"
#include "game/addresses.h"
#include "game/functions.h"
#include "tests/support/doubles/city_world_game.h"
#include "tests/support/doubles/path_tables.h"
#include "tests/city/city_fixture.h"

namespace {

using citytest::CityFixture;
using citytest::CountPrefix;

struct WalkerSpawnTest : CityFixture {
  sim::CityWorldGame cityWorld{world, world.city};

  void SetUp() override {
    CityFixture::SetUp();
    EnsureActors();
    world.loadSteps = 0;
    for (int16_t model : city::CityWalkerModels) world.LoadModel(model);
    cityWorld.inView = [](const game::RwV3d&, float) { return false; };
    world.city.nearestSearch = [](const game::RwV3d&, int32_t, float) { return 0; };
    PutNodeAt(Near(0.0f, 50.0f));
  }
  void PutNodeAt(const game::RwV3d& at) {
    sim::WritePathNodePosition(world.game(), 0, at);
    cityWorld.groundZ = at.z;
  }
  // The player 70 m south of the point, the node on it.
  void PlayerSouthOf(float x, float y) {
    world.player->entity.placement.pos = {x, y - 70.0f, 10.0f};
    PutNodeAt({x, y, 10.0f});
  }
  // Entry j holds a hidden walker of the model.
  CPed* HiddenWalker(int j, int16_t model) {
    CPed* ped = PlaceActor(j, Near(-80.0f), model);
    Actor(j).removed = 1;
    game::RemoveFromWorld(&ped->entity);
    return ped;
  }
  size_t Created() const { return CountPrefix(world.Log(), "City walker created model="); }
};

TEST_F(WalkerSpawnTest, AWalkerIsMadeOnThePavementPointAndLeftToTheGame) {
  city::SpawnCityWalker(world.player);
  ASSERT_EQ(world.AddPedCalls().size(), 1u);
  const sim::AddPedCall& call = world.AddPedCalls()[0];
  EXPECT_EQ(call.model, 9);
  EXPECT_EQ(call.pedType, 4 + 9 % 2);
  EXPECT_FLOAT_EQ(call.position.z, cityWorld.groundZ + 1.04f);
  EXPECT_EQ(Actor(0).ped, call.made);
  EXPECT_EQ(Actor(0).handle, world.HandleOf(call.made));
  EXPECT_EQ(Actor(0).model, 9);
  EXPECT_EQ(call.made->byte160, 2);
  ASSERT_EQ(cityWorld.wanderDirections.size(), 1u);
  EXPECT_LT(cityWorld.wanderDirections[0].second, 8);
  EXPECT_EQ(City().CityWalkerModelCounter, 1u);
  EXPECT_EQ(Created(), 1u);
}

TEST_F(WalkerSpawnTest, AllTwentyFiveShownMeansNothingHappens) {
  for (int j = 0; j < city::kCityWalkerCount; ++j) PlaceActor(j, Near(-30.0f));
  city::SpawnCityWalker(world.player);
  EXPECT_TRUE(world.AddPedCalls().empty());
  EXPECT_EQ(Created(), 0u);
}

TEST_F(WalkerSpawnTest, ThirtyFreePedsMakeNoNewWalkerButAHiddenOneIsShownAgain) {
  // 64 slots: the player and 33 more leave 30 free.
  for (int i = 0; i < 33; ++i) world.AddPed(20)->entity.placement.pos = Near(-200.0f);
  city::SpawnCityWalker(world.player);
  EXPECT_TRUE(world.AddPedCalls().empty());
  EXPECT_EQ(Created(), 0u);

  CPed* ped = HiddenWalker(0, 33);  // 29 free now
  city::SpawnCityWalker(world.player);
  EXPECT_TRUE(world.AddPedCalls().empty());
  EXPECT_EQ(Actor(0).ped, ped);
  EXPECT_EQ(Actor(0).removed, 0);
  EXPECT_TRUE(world.InWorld(ped));
  EXPECT_NEAR(ped->entity.placement.pos.y, Near(0.0f, 50.0f).y, 0.01f);
  EXPECT_EQ(CountPrefix(world.Log(), "City walker created model=33"), 1u);
}

// Walkers come and go all evening: the line is written for the first 20.
TEST_F(WalkerSpawnTest, TheCreatedLineStopsAfterTwenty) {
  CPed* ped = HiddenWalker(0, 33);
  for (int k = 0; k < 25; ++k) {
    city::SpawnCityWalker(world.player);
    ASSERT_EQ(Actor(0).removed, 0) << k;
    // Hidden again away from the pavement point, so its own body does not
    // keep the next spot from being clear.
    Actor(0).removed = 1;
    game::RemoveFromWorld(&ped->entity);
    ped->entity.placement.pos = Near(-80.0f);
  }
  EXPECT_EQ(City().CityWalkerModelCounter, 25u);
  EXPECT_EQ(Created(), 20u);
}

TEST_F(WalkerSpawnTest, AnExcludedModelIsSwappedForTheNextInTheArea) {
  City().CityWalkerModelCounter = 13;  // model 45
  PlayerSouthOf(-300.0f, -500.0f);
  city::SpawnCityWalker(world.player);
  ASSERT_EQ(world.AddPedCalls().size(), 1u);
  EXPECT_EQ(world.AddPedCalls()[0].model, 49);
  EXPECT_EQ(City().CityWalkerModelCounter, 15u);
}

TEST_F(WalkerSpawnTest, AHiddenWalkerOfAnExcludedModelStaysHiddenInTheArea) {
  PlayerSouthOf(-300.0f, -500.0f);
  CPed* ped = HiddenWalker(0, 45);
  city::SpawnCityWalker(world.player);
  EXPECT_EQ(Actor(0).removed, 1);
  EXPECT_FALSE(world.InWorld(ped));
  EXPECT_EQ(Created(), 0u);
  EXPECT_EQ(City().CityWalkerModelCounter, 0u);
}

TEST(CityWalkerArea, TheExcludedRectangleHoldsItsBounds) {
  EXPECT_TRUE(city::IsExcludedWalkerSpot(45, -460.0f, -640.0f));
  EXPECT_TRUE(city::IsExcludedWalkerSpot(25, -220.0f, -440.0f));
  EXPECT_FALSE(city::IsExcludedWalkerSpot(26, -219.9f, -500.0f));
  EXPECT_FALSE(city::IsExcludedWalkerSpot(49, -300.0f, -500.0f));
}

}  // namespace
