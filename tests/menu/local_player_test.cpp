// The local player on 1.0 EN: FindPlayerPed first, else the ped pool.
#include <gtest/gtest.h>

#include <cstring>

#include "club/local_player.h"
#include "game/addresses.h"
#include "game/pool.h"
#include "game/version.h"
#include "sim/synthetic_game.h"

using namespace club;
using namespace game;
using namespace sim;

namespace {

// One pool slot as the case describes it: whether it is in use, the ped type written into the
// entry, and whether the entry gets a nonzero RW object.
struct Slot {
  bool used;
  int32_t pedType;
  bool rwObject;
};

struct PoolCase {
  const char* name;
  int32_t size;
  std::vector<Slot> slots;
  int expected;  // slot index, -1 none
};

// With FindPlayerPed returning null, the expected slot is the first used one whose ped type is 0
// and whose RW object is nonzero. In the first case slot 0 has type 4 and is skipped, so slot 1 is
// chosen. A size of 1000, zero or a negative size gives no player even though slot 0 would
// qualify.
TEST(LocalPlayer, FindPlayerPedFirstThenThePedPool) {
  const PoolCase cases[] = {
      {"first player slot", 4, {{true, 4, true}, {true, 0, true}, {true, 0, true}, {false, 0, true}}, 1},
      {"free slot skipped", 3, {{false, 0, true}, {true, 0, true}, {true, 1, true}}, 1},
      {"player without RW object skipped", 3, {{true, 0, false}, {true, 0, true}, {true, 0, true}}, 1},
      {"no player", 2, {{true, 4, true}, {true, 5, true}}, -1},
      {"size 1000 is not scanned", 1000, {{true, 0, true}}, -1},
      {"size 0", 0, {{true, 0, true}}, -1},
      {"negative size", -1, {{true, 0, true}}, -1},
  };
  for (const PoolCase& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SyntheticGame game(sim::Build::En10);
    void* found = nullptr;
    // The game's FindPlayerPed is replaced at its rebased address by a function returning found,
    // which is null for the pool part of each case.
    game.RegisterFunction<void*()>(game::RebaseGameAddress(game::En10(game::Sym::FindPlayerPed)),
                                   [&]() { return found; });
    // At least one entry and one flag byte are allocated, so the size 0 and negative cases still
    // have real arrays, and found below points into allocated memory.
    const size_t slots = std::max<size_t>(c.slots.size(), 1);
    auto* entries = static_cast<uint8_t*>(game.Allocate(slots * game::kPedPoolEntrySize));
    auto* flags = static_cast<uint8_t*>(game.Allocate(slots));
    for (size_t i = 0; i < c.slots.size(); ++i) {
      // The two flag values the test uses for a used and a free slot.
      flags[i] = c.slots[i].used ? 0x01 : 0x81;
      uint8_t* ped = entries + i * game::kPedPoolEntrySize;
      std::memcpy(ped + offsetof(CPed, pedType), &c.slots[i].pedType, 4);
      const uint32_t rw = c.slots[i].rwObject ? 0x4000 : 0;
      std::memcpy(ped + offsetof(CEntity, rwObject), &rw, 4);
    }
    auto* pool = static_cast<game::Pool*>(game.Allocate(sizeof(game::Pool)));
    pool->entries.set(entries);
    pool->flags.set(flags);
    pool->size = c.size;
    // The pool pointer is stored at the PedPool symbol, where GetLocalPlayerPed reads it.
    game.WriteU32(game::En10(game::Sym::PedPool), game::AddrOf(pool));

    CPed* expected = c.expected < 0 ? nullptr : reinterpret_cast<CPed*>(entries + c.expected * game::kPedPoolEntrySize);
    EXPECT_EQ(club::GetLocalPlayerPed(), expected);

    // The game's own answer wins over the pool.
    found = entries + (slots - 1) * game::kPedPoolEntrySize;
    EXPECT_EQ(club::GetLocalPlayerPed(), found);
  }
}

TEST(LocalPlayer, NoPoolMeansNoPlayer) {
  sim::SyntheticGame game(sim::Build::En10);
  game.RegisterFunction<void*()>(game::RebaseGameAddress(game::En10(game::Sym::FindPlayerPed)),
                                 []() -> void* { return nullptr; });
  // A zero pool pointer together with a null FindPlayerPed leaves nothing to scan.
  game.WriteU32(game::En10(game::Sym::PedPool), 0);
  EXPECT_EQ(club::GetLocalPlayerPed(), nullptr);
}

}  // namespace
