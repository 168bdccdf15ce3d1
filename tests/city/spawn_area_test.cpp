// The spawn-area tests: cabs and their routes, the last spawns, link pairs
// that failed to settle.
#include "city/spawn_area.h"

#include <gtest/gtest.h>

#include "city/state.h"
#include "tests/support/fresh_plugin.h"

namespace {

// Shorthand for the shared city state, which these tests write into directly before calling the
// spawn-area checks.
city::CityState& City() { return city::City(); }

// A spawn noted at t blocks points near it until t + 8000 ms, exclusive: 7.9 m across or 5.9 m up
// still blocks, while 8 m across or 6 m up is clear. A `now` earlier than the spawn's own time
// never blocks.
TEST(CitySpawnArea, RecentSpawnsBlockForEightSecondsNearby) {
  const uint64_t t = 50000;
  city::NoteRecentSpawn({100.0f, 200.0f, 10.0f}, t);
  struct Case {
    const char* name;
    city::CityVec3 p;
    uint64_t now;
    bool clear;
  };
  const Case cases[] = {
      {"same place", {100.0f, 200.0f, 10.0f}, t + 7999, false},    {"8 s old", {100.0f, 200.0f, 10.0f}, t + 8000, true},
      {"7.9 m away", {107.9f, 200.0f, 10.0f}, t + 10, false},      {"8 m away", {108.0f, 200.0f, 10.0f}, t + 10, true},
      {"5.9 m above", {100.0f, 200.0f, 15.9f}, t + 10, false},     {"6 m above", {100.0f, 200.0f, 16.0f}, t + 10, true},
      {"spawned after now", {100.0f, 200.0f, 10.0f}, t - 1, true},
  };
  for (const Case& c : cases) EXPECT_EQ(city::IsClearOfRecentSpawns(c.p, c.now), c.clear) << c.name;
  // The ring keeps the last 16.
  for (int k = 0; k < 16; ++k) city::NoteRecentSpawn({0.0f, 0.0f, 0.0f}, t);
  // Sixteen newer spawns at the origin push the (100, 200, 10) entry out of the ring, so the point
  // that was blocked at t + 10 above is now clear.
  EXPECT_TRUE(city::IsClearOfRecentSpawns({100.0f, 200.0f, 10.0f}, t + 10));
}

TEST(CitySpawnArea, CabsAndTheirRoutes) {
  // Only the first `count` entries of the cab table are looked at, so setting it to 2 makes
  // exactly these two cabs count.
  City().cabTrack.count = 2;
  // A cab standing at the origin, one driving north at 10 m/s from (500, 0).
  City().cabTrack.cabs[0] = {nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 3000};
  City().cabTrack.cabs[1] = {nullptr, 500.0f, 0.0f, 0.0f, 0.0f, 2.0f, 10.0f, 0};
  struct Case {
    const char* name;
    city::CityVec3 p;
    bool clear;
  };
  // The standing cab blocks between 34 and 36 m horizontally, and not at all 12 m below. The
  // moving cab blocks a strip along its way: 130 m ahead blocks and 131 m does not, and 8.9 m to
  // the side blocks and 9 m does not, on either side.
  const Case cases[] = {
      {"34 m from the standing cab", {34.0f, 0.0f, 0.0f}, false},
      {"36 m from it", {0.0f, -36.0f, 0.0f}, true},
      {"34 m but 12 m below", {34.0f, 0.0f, -12.0f}, true},
      {"on the moving cab's way", {505.0f, 100.0f, 0.0f}, false},
      {"130 m ahead", {500.0f, 130.0f, 0.0f}, false},
      {"131 m ahead", {500.0f, 131.0f, 0.0f}, true},
      {"40 m ahead, 8.9 m aside", {508.9f, 40.0f, 0.0f}, false},
      {"40 m ahead, 9 m aside", {509.0f, 40.0f, 0.0f}, true},
      {"9 m aside", {491.0f, 60.0f, 0.0f}, true},
  };
  // Every blocked case adds one to `spawnCabRouteSkips`, including the one blocked by the standing
  // cab. Here four cases are blocked, so the counter must read 4, provided it started at zero.
  uint32_t skips = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(city::IsClearOfCabs(c.p), c.clear) << c.name;
    skips += c.clear ? 0 : 1;
  }
  EXPECT_EQ(City().counters.spawnCabRouteSkips, skips);
  // At 4.9 m/s the cab no longer projects a route, so the point 100 m along its former way is
  // clear.
  City().cabTrack.cabs[1].speed = 4.9f;
  EXPECT_TRUE(city::IsClearOfCabs({505.0f, 100.0f, 0.0f})) << "a slow cab has no route";
  // With a count of zero no cab entry is read, so even the standing cab's own spot is clear.
  City().cabTrack.count = 0;
  EXPECT_TRUE(city::IsClearOfCabs({0.0f, 0.0f, 0.0f}));
}

TEST(CitySpawnArea, BadLinkPairCountKeepsTheOrder) {
  // Each record is {from, to, count}. The lookup matches the ordered pair and stops at the first
  // match: (12, 40) gives 3, not the later 9. The reversed pair has its own record, and an unknown
  // or negative id gives 0.
  City().badLinkPairs = {{12, 40, 3}, {40, 12, 1}, {12, 40, 9}};
  EXPECT_EQ(city::BadLinkPairCount(12, 40), 3u) << "the first record of the pair";
  EXPECT_EQ(city::BadLinkPairCount(40, 12), 1u);
  EXPECT_EQ(city::BadLinkPairCount(12, 41), 0u);
  EXPECT_EQ(city::BadLinkPairCount(-1, 40), 0u);
}

}  // namespace
