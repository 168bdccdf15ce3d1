// Ped pool handles: a handle names its ped only while the slot's flag byte
// is the one the handle was made with.
#include <gtest/gtest.h>

#include "game/addresses.h"
#include "game/pool.h"
#include "tests/support/club_world.h"

namespace {

TEST(PedPoolHandle, ResolvesOnlyTheSlotItWasMadeFor) {
  clubworld::ClubWorld world(4);
  CPed* first = world.AddPed();
  CPed* second = world.AddPed();
  const int32_t firstHandle = world.HandleOf(first);
  const int32_t secondHandle = world.HandleOf(second);
  // A handle packs a slot index with that slot's flag byte; both fresh slots start at flag 1.
  ASSERT_EQ(firstHandle, game::PoolHandle(0, 1));
  ASSERT_EQ(secondHandle, game::PoolHandle(1, 1));

  // Reusing slot 1 raises its flag byte to 2, so secondHandle, made with flag 1, goes stale and
  // the new handle is PoolHandle(1, 2).
  world.ReuseSlot(second);  // a new ped in the same slot
  const int32_t reusedHandle = world.HandleOf(second);
  CPed* third = world.AddPed();
  world.FreeSlot(third);

  struct Case {
    const char* name;
    int32_t handle;
    const CPed* expected;
  } cases[] = {
      {"live", firstHandle, first},
      {"stale generation", secondHandle, nullptr},
      {"the slot's new ped", reusedHandle, second},
      {"free slot", world.HandleOf(third), nullptr},
      {"free slot's own flag byte", game::PoolHandle(2, world.pool().flags.get()[2]), nullptr},
      {"never used slot", game::PoolHandle(3, 0), nullptr},
      {"negative", -1, nullptr},
      {"negative with a live low byte", static_cast<int32_t>(0xFFFFFF01u), nullptr},
      {"index at pool size", game::PoolHandle(4, 1), nullptr},
      {"index far beyond", game::PoolHandle(0x7FFF, 1), nullptr},
  };
  // Each case goes through both lookups: ResolvePedHandle gives a CPed pointer, and
  // PoolView::Resolve gives the entry address, with 0 where the pointer is null.
  for (const Case& c : cases) {
    EXPECT_EQ(game::ResolvePedHandle(c.handle), c.expected) << c.name;
    const std::optional<game::PoolView> pool = game::ReadPedPool();
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->Resolve(c.handle), reinterpret_cast<uintptr_t>(c.expected)) << c.name;
  }
}

// HandleOf reverses Resolve: only the start address of a used slot gives a handle. A free slot, an
// address inside an entry, or one outside the entries array all give -1.
TEST(PedPoolHandle, HandleOfAnEntry) {
  clubworld::ClubWorld world(4);
  CPed* first = world.AddPed();
  CPed* second = world.AddPed();
  world.ReuseSlot(second);
  CPed* third = world.AddPed();
  world.FreeSlot(third);
  const std::optional<game::PoolView> pool = game::ReadPedPool();
  ASSERT_TRUE(pool);
  // The first ped sits in slot 0, so the other addresses are built from it. With 4 slots, base + 4
  // * kPedPoolEntrySize is the first byte past the array.
  const uintptr_t base = reinterpret_cast<uintptr_t>(first);
  struct Case {
    const char* name;
    uintptr_t entry;
    int32_t handle;
  } cases[] = {
      {"first slot", base, world.HandleOf(first)},
      {"a reused slot", reinterpret_cast<uintptr_t>(second), game::PoolHandle(1, 2)},
      {"a free slot", reinterpret_cast<uintptr_t>(third), -1},
      {"inside an entry", base + 4, -1},
      {"before the entries", base - game::kPedPoolEntrySize, -1},
      {"past the last entry", base + 4 * game::kPedPoolEntrySize, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pool->HandleOf(c.entry), c.handle) << c.name;
    // Only real handles are expected to resolve back to the same entry address.
    if (c.handle >= 0) {
      EXPECT_EQ(pool->Resolve(c.handle), c.entry) << c.name;
    }
  }
}

// The pool is accepted only with a pointer present and a size from 1 up to kPedPoolMaxSlots. When
// it is rejected, a handle that was valid before resolves to null.
TEST(PedPoolHandle, NoPoolOfThatShapeResolvesNothing) {
  struct Case {
    const char* name;
    int32_t size;
    bool removed;
    bool available;
  } cases[] = {
      {"the pool", 4, false, true},        {"largest size", game::kPedPoolMaxSlots, false, true},
      {"no pool pointer", 4, true, false}, {"size 0", 0, false, false},
      {"negative size", -3, false, false}, {"size beyond the game's", game::kPedPoolMaxSlots + 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The world holds kPedPoolMaxSlots real entries, so the largest accepted size still describes
    // memory that exists.
    clubworld::ClubWorld world(game::kPedPoolMaxSlots);
    CPed* ped = world.AddPed();
    const int32_t handle = world.HandleOf(ped);
    // Only the size field is changed after the ped is placed, so each case differs from a working
    // pool in that one field.
    world.pool().size = c.size;
    if (c.removed) world.RemovePool();
    EXPECT_EQ(game::ReadPedPool().has_value(), c.available);
    EXPECT_EQ(game::ResolvePedHandle(handle), c.available ? ped : nullptr);
  }
}

TEST(PedPoolHandle, UnreadableFlagBytesMeanNoPool) {
  clubworld::ClubWorld world(4);
  CPed* ped = world.AddPed();
  const int32_t handle = world.HandleOf(ped);
  // The pool's arrays point into a page of the image that is not committed.
  world.MakeUnreadable(0xB70000);
  // Only the flags pointer is moved into the unreadable page; the entries stay readable, so the
  // refusal comes from the flag bytes alone.
  world.pool().flags.raw = 0xB70000;
  EXPECT_FALSE(game::ReadPedPool().has_value());
  EXPECT_EQ(game::ResolvePedHandle(handle), nullptr);
}

}  // namespace
