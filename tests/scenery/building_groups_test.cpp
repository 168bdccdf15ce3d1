// Building groups: which parts merge, which small parts join, where a group's
// ground comes from, and the update that rebuilds the map every 500 ms from
// the game's two building pools, with the club's stage room group.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "beat/state.h"
#include "bounce/building_groups.h"
#include "bounce/scenery_mesh_bounds.h"
#include "bounce/state.h"
#include "game/addresses.h"
#include "game/pool.h"
#include "game/version.h"
#include "tests/scenery/scenery_fixture.h"
#include "tests/support/building_layouts.h"

using namespace bounce;
using namespace game;

using game::RwFrame;
using game::RwV3d;
using scenery_test::Box;
using scenery_test::SameBytes;

namespace {

bool SameBox(const BoundsBox& a, const BoundsBox& b) { return SameBytes(&a, &b, sizeof(bounce::BoundsBox)); }

std::string Text(const BoundsBox& b) {
  char t[128];
  std::snprintf(t, sizeof(t), "(%g %g %g | %g %g %g)", b.minX, b.minY, b.minZ, b.maxX, b.maxY, b.maxZ);
  return t;
}

TEST(BuildingGroupMerge, SolidPartsLinkWithinThreeQuartersOfAMetreAndSmallPartsJoin) {
  const BoundsBox a = Box(0, 0, 0, 10, 10, 10);
  struct Case {
    const char* what;
    std::vector<bounce::BoundsBox> boxes;
    std::vector<uint8_t> solid;
    std::vector<uint8_t> notLod;
    std::vector<bounce::BoundsBox> want;
  } cases[] = {
      {"0.75 m apart: one group",
       {a, Box(10.75f, 0, 0, 20, 10, 10)}, {1, 1}, {1, 1},
       {Box(0, 0, 0, 20, 10, 10), Box(0, 0, 0, 20, 10, 10)}},
      {"0.76 m apart: two",
       {a, Box(10.76f, 0, 0, 20, 10, 10)}, {1, 1}, {1, 1},
       {a, Box(10.76f, 0, 0, 20, 10, 10)}},
      {"gaps on three axes summing to 0.5625",
       {a, Box(10.5f, 10.5f, 10.25f, 20, 20, 20)}, {1, 1}, {1, 1},
       {Box(0, 0, 0, 20, 20, 20), Box(0, 0, 0, 20, 20, 20)}},
      {"a chain links its far ends",
       {a, Box(30, 0, 0, 40, 10, 10), Box(10, 0, 0, 30, 10, 5)}, {1, 1, 1}, {1, 1, 1},
       {Box(0, 0, 0, 40, 10, 10), Box(0, 0, 0, 40, 10, 10), Box(0, 0, 0, 40, 10, 10)}},
      {"a small part joins within 2.5 m and widens its group; a low-detail part does not widen it",
       {a, Box(12, 0, 0, 13, 1, 1), Box(-2, -2, -2, 5, 5, 5)}, {1, 0, 0}, {1, 1, 0},
       {Box(0, 0, 0, 13, 10, 10), Box(0, 0, 0, 13, 10, 10), Box(0, 0, 0, 13, 10, 10)}},
      {"a small part beyond 2.5 m keeps its own box",
       {a, Box(12.6f, 0, 0, 13, 1, 1)}, {1, 0}, {1, 1},
       {a, Box(12.6f, 0, 0, 13, 1, 1)}},
      {"a small part never links two groups; on a tie the earlier group takes it",
       {a, Box(10, 0, 0, 20, 10, 10), Box(20, 0, 0, 30, 10, 10)}, {1, 0, 1}, {1, 1, 1},
       {Box(0, 0, 0, 20, 10, 10), Box(0, 0, 0, 20, 10, 10), Box(20, 0, 0, 30, 10, 10)}},
      {"the smaller gap wins over the nearer centre",
       {a, Box(12, 0, 0, 13.9f, 10, 10), Box(10.1f, 0, 0, 11.5f, 10, 1)}, {1, 1, 0}, {1, 1, 1},
       {Box(0, 0, 0, 11.5f, 10, 10), Box(12, 0, 0, 13.9f, 10, 10), Box(0, 0, 0, 11.5f, 10, 10)}},
      {"equal gaps: the nearer centre wins",
       {a, Box(4, 11, 0, 14, 21, 10), Box(8, 10.25f, 0, 12, 10.75f, 1)}, {1, 1, 0}, {1, 1, 1},
       {a, Box(4, 10.25f, 0, 14, 21, 10), Box(4, 10.25f, 0, 14, 21, 10)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<bounce::BoundsBox> got = bounce::MergeRoomBoxes(c.boxes, c.solid, c.notLod);
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(SameBox(got[i], c.want[i])) << i << " " << Text(got[i]);
  }
}

// The probe answers from a table of boxes; every call is counted.
struct ProbeAnswer {
  BoundsBox box;
  float ground;
};
std::vector<ProbeAnswer> g_answers;
std::vector<bounce::BoundsBox> g_probed;

bool TableProbe(const BoundsBox& box, float& ground) {
  g_probed.push_back(box);
  for (const ProbeAnswer& a : g_answers)
    if (SameBox(a.box, box)) {
      ground = a.ground;
      return true;
    }
  return false;
}

TEST(BuildingGroupGround, GroupWithoutGroundTakesTheMedianOfItsSolidParts) {
  const BoundsBox group = Box(0, 0, 10, 30, 10, 40);
  const BoundsBox p0 = Box(0, 0, 10, 10, 10, 40), p1 = Box(10, 0, 10, 20, 10, 30), p2 = Box(20, 0, 10, 30, 10, 20);
  const BoundsBox small = Box(5, 5, 12, 6, 6, 13);
  struct Case {
    const char* what;
    std::vector<ProbeAnswer> answers;
    float ground;
    bool grounded;
    size_t probes;
  } cases[] = {
      {"grounds 3, 5 and 9: 5", {{p0, 9}, {p1, 3}, {p2, 5}}, 5, true, 4},
      {"grounds 3 and 5: the upper middle", {{p0, 5}, {p1, 3}}, 5, true, 4},
      {"the group's own ground first", {{group, 7}, {p0, 1}}, 7, true, 1},
      {"nothing found: the group's floor", {{small, 2}}, 10, false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_answers = c.answers;
    g_probed.clear();
    const std::vector<bounce::BoundsBox> boxes = {p0, p1, small, p2};
    const std::vector<bounce::BoundsBox> merged = {group, group, group, group};
    const std::vector<bounce::PartGround> got = bounce::GroupSceneryParts(boxes, merged, {1, 1, 0, 1}, &TableProbe);
    ASSERT_EQ(got.size(), 4u);
    for (const PartGround& g : got) {
      EXPECT_EQ(g.ground, c.ground);
      EXPECT_EQ(g.grounded, c.grounded);
    }
    // The group box once, then each solid part's own box; never the small part's.
    EXPECT_EQ(g_probed.size(), c.probes);
    EXPECT_TRUE(SameBox(g_probed[0], group));
    for (const BoundsBox& b : g_probed) EXPECT_FALSE(SameBox(b, small));
  }
}

// The grid-indexed grouping finds what comparing every pair finds: the same
// root for every part (so the same groups, and the same links in the same
// order) and the same boxes to the bit, on random layouts of every size and
// shape (fixed seeds), on cities, and on a city listed in other orders.
void ExpectSameGroups(const testing_support::BuildingLayout& layout) {
  const bounce::RoomGroups want = bounce::FindRoomGroupsPairwise(layout.boxes, layout.solid, layout.notLod);
  const bounce::RoomGroups got = bounce::FindRoomGroups(layout.boxes, layout.solid, layout.notLod);
  ASSERT_EQ(got.root.size(), layout.size());
  ASSERT_EQ(got.merged.size(), layout.size());
  size_t rootsDiffering = 0, boxesDiffering = 0;
  for (size_t i = 0; i < layout.size(); ++i) {
    if (got.root[i] != want.root[i] && rootsDiffering++ < 3)
      ADD_FAILURE() << "part " << i << " root " << got.root[i] << ", pairwise " << want.root[i];
    if (!SameBox(got.merged[i], want.merged[i]) && boxesDiffering++ < 3)
      ADD_FAILURE() << "part " << i << " box " << Text(got.merged[i]) << ", pairwise " << Text(want.merged[i]);
  }
  EXPECT_EQ(rootsDiffering, 0u);
  EXPECT_EQ(boxesDiffering, 0u);
  const std::vector<bounce::BoundsBox> merged = bounce::MergeRoomBoxes(layout.boxes, layout.solid, layout.notLod);
  ASSERT_EQ(merged.size(), layout.size());
  for (size_t i = 0; i < layout.size(); ++i) ASSERT_TRUE(SameBox(merged[i], want.merged[i])) << i;
}

TEST(BuildingGroupMerge, GridFindsThePairwiseGroupsOnRandomLayouts) {
  for (uint32_t seed = 1; seed <= 45; ++seed) {
    const size_t parts = seed % 5 == 0 ? 2000 : seed % 5 < 3 ? 300 : 1 + seed * 7 % 64;
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << parts << " parts");
    const testing_support::BuildingLayout layout = testing_support::RandomLayout(parts, seed);
    ExpectSameGroups(layout);
    // Some groups linked, some small parts joined: the layouts are not trivial.
    const bounce::RoomGroups groups = bounce::FindRoomGroupsPairwise(layout.boxes, layout.solid, layout.notLod);
    size_t linked = 0, joined = 0;
    for (size_t i = 0; i < parts; ++i) {
      if (layout.solid[i] && groups.root[i] != i) ++linked;
      if (!layout.solid[i] && groups.root[i] != bounce::kNoRoomGroup) ++joined;
    }
    if (parts >= 300) {
      EXPECT_GT(linked, parts / 10);
      EXPECT_GT(joined, parts / 20);
    }
  }
  ExpectSameGroups({});
}

TEST(BuildingGroupMerge, GridFindsThePairwiseGroupsOfACityInAnyOrder) {
  testing_support::BuildingLayout city = testing_support::CityLayout(3000, 7);
  ExpectSameGroups(city);
  std::mt19937 rng(11);
  for (int round = 0; round < 3; ++round) {
    std::vector<size_t> order(city.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::shuffle(order.begin(), order.end(), rng);
    testing_support::BuildingLayout shuffled;
    for (size_t i : order) {
      shuffled.boxes.push_back(city.boxes[i]);
      shuffled.solid.push_back(city.solid[i]);
      shuffled.notLod.push_back(city.notLod[i]);
    }
    ExpectSameGroups(shuffled);
  }
}

// Every part of a group and its solid parts probed the way the grouping
// always did: each distinct group box once in order of first appearance, and
// under a group with no ground its solid parts' own boxes in scan order. The
// one-walk-per-group version against that plain form, probe for probe.
std::vector<bounce::BoundsBox> g_probeLog;
bool LoggingProbe(const BoundsBox& box, float& ground) {
  g_probeLog.push_back(box);
  // No ground under one box in three, by its bits.
  uint32_t bits;
  std::memcpy(&bits, &box.maxX, sizeof(bits));
  if ((bits ^ (bits >> 7)) % 3 == 0) return false;
  ground = box.minZ - 0.5f;
  return true;
}

std::vector<bounce::PartGround> PlainGroundsOf(const std::vector<BoundsBox>& boxes,
                                               const std::vector<BoundsBox>& merged,
                                               const std::vector<uint8_t>& solid) {
  std::vector<bounce::PartGround> out(merged.size());
  for (size_t i = 0; i < merged.size(); ++i) {
    size_t earlier = 0;
    while (earlier < i && !SameBox(merged[earlier], merged[i])) ++earlier;
    if (earlier < i) {
      out[i] = out[earlier];
      continue;
    }
    bounce::PartGround result{merged[i].minZ, false};
    result.grounded = LoggingProbe(merged[i], result.ground);
    if (!result.grounded) {
      std::vector<float> grounds;
      for (size_t u = 0; u < merged.size(); ++u) {
        if (!solid[u] || !SameBox(merged[u], merged[i])) continue;
        float g = boxes[u].minZ;
        if (LoggingProbe(boxes[u], g)) grounds.push_back(g);
      }
      if (!grounds.empty()) {
        std::sort(grounds.begin(), grounds.end());
        result.ground = grounds[grounds.size() / 2];
        result.grounded = true;
      }
    }
    out[i] = result;
  }
  return out;
}

TEST(BuildingGroupGround, EachGroupWalkedOnceProbesAsThePlainForm) {
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const testing_support::BuildingLayout layout =
        seed % 2 ? testing_support::RandomLayout(400, seed) : testing_support::CityLayout(600, seed);
    const std::vector<BoundsBox> merged = bounce::MergeRoomBoxes(layout.boxes, layout.solid, layout.notLod);
    g_probeLog.clear();
    const std::vector<bounce::PartGround> want = PlainGroundsOf(layout.boxes, merged, layout.solid);
    const std::vector<bounce::BoundsBox> wantProbes = g_probeLog;
    g_probeLog.clear();
    const std::vector<bounce::PartGround> got =
        bounce::GroupSceneryParts(layout.boxes, merged, layout.solid, &LoggingProbe);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(std::memcmp(&got[i].ground, &want[i].ground, sizeof(float)), 0) << i;
      EXPECT_EQ(got[i].grounded, want[i].grounded) << i;
    }
    ASSERT_EQ(g_probeLog.size(), wantProbes.size());
    for (size_t k = 0; k < wantProbes.size(); ++k) ASSERT_TRUE(SameBox(g_probeLog[k], wantProbes[k])) << k;
    EXPECT_GT(wantProbes.size(), 20u);
  }
}

class BuildingGroupsTest : public scenery_test::SceneryTest {
 protected:
  void SetUp() override {
    SceneryTest::SetUp();
    beat::Beat().PluginBounceSettings.Buildings = true;
    Model(50, "beach_sand01");
    groundEntity_ = rw_->New<CEntity>(0x80);
    groundEntity_->modelIndex = 50;
    surfaces_.push_back({groundEntity_, -0.25f, 1.0f});
  }

  // A pool of the given slots, all free, reached through the build's pool
  // pointer variable.
  game::Pool* Pool(int index, int32_t slots) {
    auto* pool = rw_->New<game::Pool>();
    pool->entries.set(rw_->New<uint8_t>(static_cast<size_t>(slots) * game::kBuildingPoolEntrySize + 16));
    pool->flags.set(rw_->New<uint8_t>(static_cast<size_t>(slots) + 16));
    std::memset(pool->flags.get(), game::kPoolSlotFree, static_cast<size_t>(slots));
    pool->size = slots;
    SetPoolPointer(index, pool);
    return pool;
  }
  void SetPoolPointer(int index, const game::Pool* pool) {
    game_->WriteU32(game::Resolve(index == 0 ? game::Sym::BuildingPool1 : game::Sym::BuildingPool2),
                    game::AddrOf(pool));
  }

  // A building entity in the slot whose mesh fills the world box.
  CEntity* Part(game::Pool* pool, int slot, int16_t model, const BoundsBox& b, uint8_t type = kEntityBuilding) {
    void* at = pool->entries.get() + static_cast<size_t>(slot) * game::kBuildingPoolEntrySize;
    const RwV3d pos{(b.minX + b.maxX) / 2, (b.minY + b.maxY) / 2, b.minZ};
    CEntity* e = Entity(type, model, pos, {b.minX - pos.x, b.minY - pos.y, 0},
                        {b.maxX - pos.x, b.maxY - pos.y, b.maxZ - b.minZ}, nullptr, at);
    pool->flags.get()[slot] = 0;
    return e;
  }

  const BuildingGroupEntry* Entry(const CEntity* e) {
    auto it = bounce::Bounce().BuildingGroupMap.find(e);
    return it == bounce::Bounce().BuildingGroupMap.end() ? nullptr : &it->second;
  }

  // One game-process frame: the update runs when due.
  void Frame(uint64_t advanceMs = 0) {
    platform::host::AdvanceTickMs(advanceMs);
    game_->RunFrame();
  }

  CEntity* groundEntity_ = nullptr;
};

// The scan keeps loaded, bounceable building parts with mesh bounds and
// marks which are solid; a missing or oversized pool is one line per pool.
TEST_F(BuildingGroupsTest, ScanKeepsBounceablePartsAndMarksSolidOnes) {
  Model(700, "office_block");
  Model(701, "lodoffice_block");
  Model(702, "aircon01");
  Model(703, "shed");
  Model(704, "tower");
  Model(705, "cl_stage");
  Model(706, "palm01");
  Model(707, "roadsign01");
  Model(708, "office_roof", 1, 0x04);
  Model(709, "waterfront");
  game::Pool* pool = Pool(0, 20);
  struct Slot {
    int16_t model;
    BoundsBox box;
    uint8_t type;
    bool kept;
    bool solid;
  } slots[] = {
      {700, Box(0, 0, 0, 10, 10, 20), kEntityBuilding, true, true},
      {701, Box(0, 0, 0, 10, 10, 20), kEntityBuilding, true, false},    // low detail
      {702, Box(0, 0, 0, 10, 10, 20), kEntityBuilding, true, false},    // attachment
      {703, Box(0, 0, 0, 10, 10, 1.9f), kEntityBuilding, true, false},  // under 2 m tall
      {703, Box(0, 0, 0, 1.9f, 2, 5), kEntityBuilding, true, false},    // under 4 m2
      {704, Box(0, 0, 0, 2, 2, 2), kEntityBuilding, true, true},        // exactly 2 m and 4 m2
      {705, Box(0, 0, 0, 10, 10, 5), kEntityBuilding, true, true},
      {705, Box(50, 0, 0, 60, 10, 5), kEntityBuilding, true, true},     // the later stage part wins
      {706, Box(0, 0, 0, 10, 10, 20), kEntityBuilding, false, false},   // plant
      {707, Box(0, 0, 0, 10, 10, 20), kEntityBuilding, false, false},   // street object
      {708, Box(0, 0, 0, 10, 10, 20), kEntityBuilding, false, false},   // flagged model
      {709, Box(0, 0, 0, 10, 10, 20), kEntityBuilding, false, false},   // excluded name
      {700, Box(0, 0, 0, 10, 10, 20), kEntityObject, false, false},     // not a building
      {999, Box(0, 0, 0, 10, 10, 20), kEntityBuilding, false, false},   // no model info
  };
  std::vector<const CEntity*> kept;
  std::vector<uint8_t> solid;
  for (size_t i = 0; i < std::size(slots); ++i) {
    const Slot& s = slots[i];
    CEntity* e = Part(pool, static_cast<int>(i), s.model, s.box, s.type);
    if (s.kept) {
      kept.push_back(e);
      solid.push_back(s.solid ? 1 : 0);
    }
  }
  // Slots the scan skips before it looks at the name.
  int n = static_cast<int>(std::size(slots));
  Part(pool, n, 700, Box(0, 0, 0, 10, 10, 20));
  pool->flags.get()[n] = 0x80;  // free
  CEntity* noObject = Part(pool, n + 1, 700, Box(0, 0, 0, 10, 10, 20));
  noObject->rwObject.raw = 0;
  CEntity* otherObject = Part(pool, n + 2, 700, Box(0, 0, 0, 10, 10, 20));
  otherObject->rwObject->type = 3;
  CEntity* noFrame = Part(pool, n + 3, 700, Box(0, 0, 0, 10, 10, 20));
  noFrame->rwObject->parent.raw = 0;
  CEntity* bigModel = Part(pool, n + 4, 700, Box(0, 0, 0, 10, 10, 20));
  bigModel->modelIndex = static_cast<int16_t>(6500);
  CEntity* noMesh = Part(pool, n + 5, 700, Box(0, 0, 0, 10, 10, 20));
  noMesh->rwObject->parent->objectList.next.set(&noMesh->rwObject->parent->objectList);

  bounce::SceneryScanLists lists;
  bool logged = false;
  bounce::ScanSceneryPool(pool, lists, logged);
  EXPECT_EQ(lists.parts, kept);
  EXPECT_EQ(lists.solid, solid);
  EXPECT_EQ(lists.notLod, (std::vector<uint8_t>{1, 0, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(lists.stageIndex, 7);
  EXPECT_FALSE(logged);
  ASSERT_EQ(lists.boxes.size(), kept.size());
  EXPECT_TRUE(SameBox(lists.boxes[0], Box(0, 0, 0, 10, 10, 20)));

  struct Bad {
    int32_t size;
    bool entities, flags, pool;
    const char* line;
  } bad[] = {
      {20001, true, true, true, "scenery groups: pool skipped size=20001; buildings use per-part bounds"},
      {-2, true, true, true, "scenery groups: pool skipped size=-2; buildings use per-part bounds"},
      {10, false, true, true, "scenery groups: pool skipped size=10; buildings use per-part bounds"},
      {11, true, false, true, "scenery groups: pool skipped size=11; buildings use per-part bounds"},
      {10, true, true, false, "scenery groups: pool skipped size=-1; buildings use per-part bounds"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.line);
    game::Pool p = *pool;
    p.size = b.size;
    if (!b.entities) p.entries.raw = 0;
    if (!b.flags) p.flags.raw = 0;
    bounce::SceneryScanLists none;
    bool flag = false;
    bounce::ScanSceneryPool(b.pool ? &p : nullptr, none, flag);
    ScanSceneryPool(b.pool ? &p : nullptr, none, flag);
    EXPECT_TRUE(none.parts.empty());
    EXPECT_TRUE(flag);
    EXPECT_EQ(CountLog(b.line), 1u);
  }
  // 20000 slots are scanned.
  bounce::SceneryScanLists all;
  game::Pool wide = *Pool(1, 20000);
  bool flag = false;
  bounce::ScanSceneryPool(&wide, all, flag);
  EXPECT_FALSE(flag);
}

// Every 500 ms while Buildings is on, the map is rebuilt from both pools:
// each part maps to its group's box with the group's ground as its floor.
TEST_F(BuildingGroupsTest, UpdateRebuildsTheMapEveryHalfSecondWhileBuildingsIsOn) {
  Model(700, "office_block");
  Model(702, "aircon01");
  Model(701, "lodoffice_block");
  game::Pool* pool = Pool(0, 8);
  CEntity* a = Part(pool, 0, 700, Box(0, 0, 0, 10, 10, 20));
  CEntity* b = Part(pool, 1, 700, Box(10.5f, 0, 0, 20, 10, 15));
  CEntity* c = Part(pool, 2, 702, Box(20.5f, 2, 10, 21.5f, 3, 11));
  CEntity* d = Part(pool, 3, 701, Box(-1, -1, 0, 25, 12, 30));
  CEntity* e = Part(pool, 4, 700, Box(100, 100, 0, 110, 110, 10));

  Frame();
  const BoundsBox group = Box(0, 0, -0.25f, 21.5f, 10, 20);
  for (const CEntity* part : {a, b, c, d}) {
    const BuildingGroupEntry* entry = Entry(part);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(SameBox(entry->groupBox, group)) << Text(entry->groupBox);
    EXPECT_TRUE(entry->grounded);
    EXPECT_EQ(entry->model, static_cast<uint16_t>(part->modelIndex));
    EXPECT_EQ(entry->rwObject, part->rwObject.get());
    EXPECT_EQ(bounce::FindBuildingGroup(part), entry);
  }
  ASSERT_NE(Entry(e), nullptr);
  EXPECT_TRUE(SameBox(Entry(e)->groupBox, Box(100, 100, -0.25f, 110, 110, 10)));
  EXPECT_EQ(bounce::Bounce().BuildingGroupMap.size(), 5u);

  // A new part is picked up by the update 500 ms after the last, not before.
  CEntity* f = Part(pool, 5, 700, Box(200, 0, 0, 210, 10, 10));
  Frame(499);
  EXPECT_EQ(Entry(f), nullptr);
  Frame(1);
  EXPECT_NE(Entry(f), nullptr);

  // With Buildings off the map is neither rebuilt nor emptied.
  pool->flags.get()[0] = game::kPoolSlotFree;
  beat::Beat().PluginBounceSettings.Buildings = false;
  Frame(2000);
  EXPECT_NE(Entry(a), nullptr);
  EXPECT_EQ(bounce::Bounce().BuildingGroupMap.size(), 6u);
  // Switched on again, the next frame updates at once.
  beat::Beat().PluginBounceSettings.Buildings = true;
  Frame();
  EXPECT_EQ(Entry(a), nullptr);
  EXPECT_EQ(bounce::Bounce().BuildingGroupMap.size(), 5u);

  // A mapped part bounces on the first frame it is drawn, about its group.
  beat::Beat().BeatPhase = 0.0;
  Draw(b);
  ASSERT_EQ(stock_.size(), 1u);
  ASSERT_NE(stock_[0].bounce, nullptr);
  EXPECT_FLOAT_EQ(stock_[0].bounceCopy.frame.pos.x, 16.0f);
  EXPECT_FLOAT_EQ(stock_[0].bounceCopy.frame.pos.z, -0.25f);
  EXPECT_TRUE(bounce::Bounce().SceneryGroundCache.deferred.empty());

  const std::vector<std::string> log = SceneryLog();
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "shared building transforms ready for 5 loaded parts; actual mesh bounds replace collision "
                       "placeholders"),
            1);
  // The second pool is missing: said once.
  EXPECT_EQ(std::count(log.begin(), log.end(), "scenery groups: pool skipped size=-1; buildings use per-part bounds"),
            1);
}

// The stage room group follows the "cl_stage" part's group; its line is
// written when it first becomes grounded and whenever its box changes.
TEST_F(BuildingGroupsTest, StageRoomGroupAndItsLine) {
  Model(705, "CL_Stage");
  Model(700, "club_wall");
  game::Pool* first = Pool(0, 4);
  game::Pool* second = Pool(1, 4);
  CEntity* wall = Part(first, 0, 700, Box(10, 0, 0, 12, 10, 6));
  CEntity* stage = Part(second, 0, 705, Box(0, 0, 0, 10, 10, 5));
  EXPECT_FALSE(bounce::Bounce().StageRoomGroup.grounded);

  Frame();
  EXPECT_TRUE(bounce::Bounce().StageRoomGroup.grounded);
  EXPECT_EQ(bounce::Bounce().StageRoomGroup.minX, 0.0f);
  EXPECT_EQ(bounce::Bounce().StageRoomGroup.ground, -0.25f);
  EXPECT_EQ(bounce::Bounce().StageRoomGroup.maxX, 12.0f);
  EXPECT_EQ(bounce::Bounce().StageRoomGroup.top, 6.0f);
  Frame(500);  // unchanged: no new line

  // The wall grows a metre.
  ASSERT_NE(Entry(stage), nullptr);
  FrameOf(wall)->modelling.pos.z += 1;
  Frame(500);
  EXPECT_EQ(bounce::Bounce().StageRoomGroup.top, 7.0f);

  // The stage part streams out: ungrounded, its box kept.
  second->flags.get()[0] = game::kPoolSlotFree;
  Frame(500);
  EXPECT_FALSE(bounce::Bounce().StageRoomGroup.grounded);
  EXPECT_EQ(bounce::Bounce().StageRoomGroup.top, 7.0f);
  // Back again: grounded, and said again though the box is the same.
  second->flags.get()[0] = 0;
  Frame(500);
  EXPECT_TRUE(bounce::Bounce().StageRoomGroup.grounded);

  std::vector<std::string> lines;
  for (const std::string& l : SceneryLog())
    if (l.rfind("Malibu", 0) == 0) lines.push_back(l);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Malibu room group ready for stage props: ground=-0.250000 top=6.000000",
                       "Malibu room group ready for stage props: ground=-0.250000 top=7.000000",
                       "Malibu room group ready for stage props: ground=-0.250000 top=7.000000",
                   }));
}

// A stage room group with no ground under it is kept but not grounded; the
// mesh bounds cache is emptied by the update past 10000 entries.
TEST_F(BuildingGroupsTest, UngroundedRoomAndCacheLimit) {
  surfaces_.clear();
  Model(705, "cl_stage");
  game::Pool* pool = Pool(0, 2);
  Part(pool, 0, 705, Box(0, 0, 0, 10, 10, 5));
  for (int i = 0; i < 10001; ++i)
    bounce::Bounce()
        .MeshBoundsCache[reinterpret_cast<const game::RpGeometry*>(static_cast<uintptr_t>(0x1000 + 16 * i))] = {};
  Frame();
  EXPECT_FALSE(bounce::Bounce().StageRoomGroup.grounded);
  EXPECT_EQ(bounce::Bounce().StageRoomGroup.top, 5.0f);
  EXPECT_EQ(bounce::Bounce().MeshBoundsCache.size(), 1u);  // emptied, then the stage part measured
  for (const std::string& l : SceneryLog()) EXPECT_NE(l.rfind("Malibu", 0), 0u) << l;
}

}  // namespace

namespace {

// The table of building groups against std::unordered_map under the same
// insertions, look-ups and emptyings, with a null key among them.
TEST(BuildingGroupTable, AnswersAsAHashMapThroughGrowthAndEmptying) {
  bounce::BuildingGroupTable table;
  std::unordered_map<const CEntity*, bounce::BuildingGroupEntry> want;
  std::vector<uint8_t> arena(0x8000 * 4);
  std::mt19937 rng(5);
  auto entity = [&](uint32_t k) {
    return k == 0 ? nullptr : reinterpret_cast<const CEntity*>(arena.data() + 4 * (k % 0x8000));
  };
  for (int round = 0; round < 20000; ++round) {
    const uint32_t k = rng() % 3000;
    const CEntity* e = entity(k);
    switch (rng() % 8) {
      case 0:
        if (rng() % 50 == 0) {
          table.clear();
          want.clear();
        }
        break;
      case 1:
      case 2:
      case 3: {
        const uint16_t model = static_cast<uint16_t>(rng());
        table[e].model = model;
        want[e].model = model;
        break;
      }
      default: {
        const auto found = table.find(e);
        const auto w = want.find(e);
        ASSERT_EQ(found == table.end(), w == want.end()) << round;
        if (found != table.end()) {
          EXPECT_EQ(found->first, e);
          EXPECT_EQ(found->second.model, w->second.model);
        }
      }
    }
    ASSERT_EQ(table.size(), want.size());
  }
  // A new entry is zeroed.
  table.clear();
  const bounce::BuildingGroupEntry& fresh = table[entity(7)];
  EXPECT_EQ(fresh.model, 0);
  EXPECT_EQ(fresh.rwObject, nullptr);
  EXPECT_FALSE(fresh.grounded);
}

}  // namespace
