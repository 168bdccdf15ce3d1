// The repair of the game peds' near-ped lists: which entries stay, when a
// list is written, and the throttled line.
#include "city/near_peds.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "city/state.h"
#include "game/game_addr.h"
#include "tests/city/city_fixture.h"

namespace {

using citytest::CityFixture;
using citytest::CountPrefix;

// Ped addresses for the list cases: the live set built in the test holds A, B and C, while D is
// left out of it, so an entry of D counts as a freed ped.
constexpr uint32_t A = 0x1000, B = 0x2000, C = 0x3000, D = 0x4000;  // D is no live ped

// One filter case: the ten list entries and the count before the call, whether FilterNearPedList
// should report a write, and the ten entries and count expected after it.
struct ListCase {
  const char* name;
  std::array<uint32_t, 10> before;
  uint16_t countBefore;
  bool rewritten;
  std::array<uint32_t, 10> after;
  uint16_t countAfter;
};

class NearPedFilter : public ::testing::TestWithParam<ListCase> {};

// The list lies on a page of its own, read-only unless the case rewrites
// it: a list that needs no change is not written at all.
TEST_P(NearPedFilter, KeepsTheLivePedsPackedToTheFront) {
  const ListCase& c = GetParam();
  std::vector<uint32_t> live = {A, B, C};
  // Ten more live addresses from 0x10000 in steps of 0x800 make thirteen live peds, enough for a
  // full list of ten (kTenLive).
  for (uint32_t k = 0; k < 10; ++k) live.push_back(0x10000 + k * 0x800);
  // The live set is handed to the filter sorted in ascending order.
  std::sort(live.begin(), live.end());
  city::City().nearPeds.livePeds = live;
  // The count sits right after the ten 4-byte entries, 40 bytes into the page, the same layout the
  // sanitiser uses inside a ped (0x56C + 40 = 0x594).
  void* page = mmap(nullptr, 0x1000, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(page, MAP_FAILED);
  auto* list = static_cast<uint32_t*>(page);
  auto* count = reinterpret_cast<uint16_t*>(list + 10);
  std::memcpy(list, c.before.data(), sizeof(uint32_t) * 10);
  *count = c.countBefore;
  // With the page read-only, any store by the filter faults, so a case that expects no rewrite
  // proves nothing was written, not just that equal values were stored back.
  if (!c.rewritten) mprotect(page, 0x1000, PROT_READ);
  EXPECT_EQ(city::FilterNearPedList(list, count), c.rewritten);
  EXPECT_EQ(std::vector<uint32_t>(list, list + 10), std::vector<uint32_t>(c.after.begin(), c.after.end()));
  EXPECT_EQ(*count, c.countAfter);
  munmap(page, 0x1000);
}

constexpr std::array<uint32_t, 10> kTenLive = {0x10000, 0x10800, 0x11000, 0x11800, 0x12000,
                                               0x12800, 0x13000, 0x13800, 0x14000, 0x14800};

// Order is kept and trailing slots are zeroed: {0, D, C, 0, A} with count 5 becomes {C, A} with
// count 2. Entries past the count are scanned too: {A, 0, 0, C} with count 1 becomes {A, C} with
// count 2. A count of 12 on ten live entries is cut to 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, NearPedFilter,
    ::testing::Values(ListCase{"HoleInsideTheCount", {A, 0, B}, 3, true, {A, B}, 2},
                      ListCase{"AllLiveAndCounted", {A, B}, 2, false, {A, B}, 2},
                      ListCase{"CountAboveTen", kTenLive, 12, true, kTenLive, 10},
                      ListCase{"PedGoneFromThePool", {A, D}, 2, true, {A}, 1},
                      ListCase{"LivePedsBeyondTheCount", {A, B}, 1, true, {A, B}, 2},
                      ListCase{"HoleBeyondTheCount", {A, 0, 0, C}, 1, true, {A, C}, 2},
                      ListCase{"EmptyList", {}, 0, false, {}, 0},
                      ListCase{"GoneAndHolesMixed", {0, D, C, 0, A}, 5, true, {C, A}, 2}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

// Reads and writes a ped's list and count as raw bytes at fixed offsets; 0x56C is 1388, the
// listOffset the log lines report.
struct NearPedSanitiser : CityFixture {
  static constexpr uint32_t kList = 0x56C;
  static constexpr uint32_t kCount = 0x594;
  // All ten entries are written, so slots past `entries` are zeroed; a null entry is written as
  // whatever AddrOf gives for nullptr.
  void SetList(CPed* ped, std::vector<const CPed*> entries, uint16_t count) {
    auto* bytes = reinterpret_cast<uint8_t*>(ped);
    uint32_t list[10] = {};
    for (size_t k = 0; k < entries.size(); ++k) list[k] = game::AddrOf(entries[k]);
    std::memcpy(bytes + kList, list, sizeof list);
    std::memcpy(bytes + kCount, &count, 2);
  }
  uint16_t Count(const CPed* ped) {
    uint16_t c;
    std::memcpy(&c, reinterpret_cast<const uint8_t*>(ped) + kCount, 2);
    return c;
  }
  uint32_t Entry(const CPed* ped, int k) {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(ped) + kList + 4 * k, 4);
    return v;
  }
};

TEST_F(NearPedSanitiser, TouchesNothingUntilTheLayoutIsKnown) {
  CPed* a = world.AddPed();
  CPed* b = world.AddPed();
  SetList(a, {b, nullptr, a}, 3);
  // The layout probe waits for the control dispatch.
  for (int k = 0; k < 3; ++k) city::SanitizeNearPedLists();
  EXPECT_EQ(Count(a), 3);
  EXPECT_EQ(Entry(a, 2), game::AddrOf(a));
  EXPECT_EQ(City().counters.nearPedFixes, 0u);
  EXPECT_TRUE(world.Log().empty());
  // A layout the game's code does not confirm keeps it off for the run.
  world.game().WriteU32(game::En10(game::Sym::NearPedListOperand2), 608);
  City().CityDispatchInstalled = true;
  city::SanitizeNearPedLists();
  EXPECT_EQ(Count(a), 3);
  EXPECT_EQ(CountPrefix(world.Log(), "City near-ped nulls"), 0u);
}

TEST_F(NearPedSanitiser, RepairsLiveListsAndDropsFreedPeds) {
  City().CityDispatchInstalled = true;
  CPed* a = world.AddPed();
  CPed* b = world.AddPed();
  CPed* gone = world.AddPed();
  CPed* freed = world.AddPed();
  // a holds a hole and a freed ped; b's list is valid and stays as it is.
  SetList(a, {b, nullptr, gone}, 3);
  SetList(b, {a}, 1);
  world.FreeSlot(gone);
  // The list of a ped the pool marks free is not the sanitiser's.
  SetList(freed, {nullptr, a}, 2);
  world.FreeSlot(freed);
  city::SanitizeNearPedLists();
  EXPECT_EQ(Count(a), 1);
  EXPECT_EQ(Entry(a, 0), game::AddrOf(b));
  EXPECT_EQ(Entry(a, 1), 0u);
  EXPECT_EQ(Entry(a, 2), 0u);
  EXPECT_EQ(Count(b), 1);
  EXPECT_EQ(Count(freed), 2);
  EXPECT_EQ(Entry(freed, 1), game::AddrOf(a));
  // One fix for the one list repaired, even though two of its entries were dropped.
  EXPECT_EQ(City().counters.nearPedFixes, 1u);
  EXPECT_EQ(world.Log().back(), "City near-ped nulls compacted=1 total=1 listOffset=1388");
}

// Repairs within ten seconds of a line wait for the next one, which counts
// them all; no repair, no line.
TEST_F(NearPedSanitiser, OneLineAtMostEveryTenSeconds) {
  City().CityDispatchInstalled = true;
  CPed* a = world.AddPed();
  CPed* b = world.AddPed();
  SetList(a, {nullptr, b}, 2);
  city::SanitizeNearPedLists();
  ASSERT_EQ(CountPrefix(world.Log(), "City near-ped nulls compacted=1 total=1"), 1u);
  // Three more repairs, at 300, 600 and 900 ms after the first line, raise the counter but write
  // no line.
  for (int k = 0; k < 3; ++k) {
    platform::host::AdvanceTickMs(300);
    SetList(a, {nullptr, b}, 2);
    city::SanitizeNearPedLists();
  }
  EXPECT_EQ(City().counters.nearPedFixes, 4u);
  EXPECT_EQ(CountPrefix(world.Log(), "City near-ped nulls"), 1u);
  // 9099 ms more puts the clock at 9999 ms after the first line, one short of ten seconds.
  platform::host::AdvanceTickMs(10000 - 900 - 1);
  city::SanitizeNearPedLists();
  EXPECT_EQ(CountPrefix(world.Log(), "City near-ped nulls"), 1u);
  platform::host::AdvanceTickMs(1);
  // At exactly ten seconds the line reports the three repairs held back, even though this call
  // repairs nothing.
  city::SanitizeNearPedLists();
  EXPECT_EQ(world.Log().back(), "City near-ped nulls compacted=3 total=4 listOffset=1388");
  // Nothing was repaired since the last line, so no new line follows however long the wait.
  platform::host::AdvanceTickMs(20000);
  city::SanitizeNearPedLists();
  EXPECT_EQ(CountPrefix(world.Log(), "City near-ped nulls"), 2u);
}

}  // namespace
