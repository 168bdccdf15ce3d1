// Deleting a ped the plug-in created: deformations restored first, the log
// lines in order, a stale fire pointer let go before the destructor, and a
// fault in either guarded game call logged and passed on.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bounce/state.h"
#include "club/owned_ped.h"
#include "club/ped_memory.h"
#include "club/state.h"
#include "core/state.h"
#include "game/game_addr.h"
#include "platform/diagnostics.h"
#include "platform/files.h"
#include "platform/host/host_diagnostics.h"
#include "tests/support/club_world.h"

namespace {

using club::Club;
using clubworld::ClubWorld;
using Lines = std::vector<std::string>;

// A page of the game image that the tests take out of memory.
constexpr uintptr_t kGonePage = 0xB60000;

// Formats with printf rules into a 512-byte buffer, so the expected log lines are built the same
// way the plug-in prints its numbers; anything longer is cut at 511 characters.
std::string Text(const char* format, auto... values) {
  char b[512];
  std::snprintf(b, sizeof(b), format, values...);
  return b;
}

// Gives the 32-bit game address of a host pointer; the log lines print addresses in this form, not
// as host pointers.
unsigned Addr(const void* p) { return game::AddrOf(p); }

// Builds the first line a removal logs, taking the vtable and destructor address from the world,
// so a test only supplies the health text and the fire value.
std::string UnlinkLine(const ClubWorld& world, const CPed* ped, const char* health, uint32_t fire) {
  return Text("Owned ped unlink begin ped=%u model=%d vtable=%u delete=%u health=%s fire=%u", Addr(ped),
              static_cast<int>(ped->entity.modelIndex), world.PedVtable(), world.DestructorAddress(), health, fire);
}

// A bone block as the render pass leaves it: changed, its original saved.
struct BouncedBlock {
  // One bone matrix; zero-initialised, so its saved original bytes are all zero.
  game::RwMatrix bones[1] = {};
  // Registers the block with the saved list before changing it, so a restore copies the zero bytes
  // back and pos.z returns from 5 to 0.
  BouncedBlock() {
    bounce::SavedBlockRecord record{bones, std::vector<uint8_t>(sizeof(bones), 0)};
    bones[0].pos.z = 5.0f;  // the bounce
    bounce::Bounce().SavedBlockList.push_back(std::move(record));
  }
  // True only when both the saved list has been emptied and the bone holds its original value
  // again.
  bool restored() const { return bounce::Bounce().SavedBlockList.empty() && bones[0].pos.z == 0.0f; }
};

// The callback runs at each game call, so a restore done after "remove" or "delete 1" would fail
// here; each call must also get the entity embedded in the ped.
TEST(RemoveOwnedPed, CleanRemovalRestoresFirstAndLogsInOrder) {
  ClubWorld world;
  ASSERT_TRUE(club::DetectPrivatePedMemory());
  CPed* ped = world.AddPed(186);
  world.SetHealth(ped, 75.5f);
  const BouncedBlock block;
  // Lines written before the removal, such as the layout line from detection, are skipped so that
  // only the removal's three lines are compared.
  const size_t layoutLines = world.Log().size();

  world.onCall = [&](const std::string& call, const void* object) {
    EXPECT_TRUE(block.restored()) << call;
    EXPECT_EQ(object, &ped->entity) << call;
  };
  club::RemoveOwnedPed(ped);

  EXPECT_EQ(world.Calls(), (Lines{"remove", "delete 1"}));
  const Lines log = world.Log();
  EXPECT_EQ(Lines(log.begin() + static_cast<ptrdiff_t>(layoutLines), log.end()),
            (Lines{UnlinkLine(world, ped, "75.500000", 0), "Removing owned club ped model=186 fire=0",
                   "Owned ped deleting destructor returned"}));
}

// A null ped leaves the bounce in place and produces no game call and no log line.
TEST(RemoveOwnedPed, NullDoesNothing) {
  ClubWorld world;
  const BouncedBlock block;
  club::RemoveOwnedPed(nullptr);
  EXPECT_FALSE(block.restored());
  EXPECT_TRUE(world.Calls().empty());
  EXPECT_TRUE(world.Log().empty());
}

// A fire pointer is kept only when it is zero or points at a fire burning this same ped; otherwise
// it is cleared before the destructor runs.
TEST(RemoveOwnedPed, AStaleFirePointerIsLetGoBeforeTheDestructor) {
  ClubWorld world;
  world.MakeUnreadable(kGonePage);
  struct Case {
    const char* name;
    enum { None, Own, Foreign, Unreadable, CutShort } fire;
    bool kept;
  } cases[] = {
      {"no fire", Case::None, true},
      {"the ped's own fire", Case::Own, true},
      {"a fire burning another ped", Case::Foreign, false},
      {"a fire in memory that is gone", Case::Unreadable, false},
      {"a fire whose entity pointer lies past readable memory", Case::CutShort, false},
  };
  // One world serves all cases; each case frees its two slots at the end so the next case starts
  // from the same pool.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPed* ped = world.AddPed();
    CPed* other = world.AddPed();
    uint32_t fire = 0;
    switch (c.fire) {
      case Case::None: break;
      case Case::Own: fire = Addr(world.AddFire(ped)); break;
      case Case::Foreign: fire = Addr(world.AddFire(other)); break;
      // 0x100 bytes into the page that was made unreadable, so the fire itself cannot be read.
      case Case::Unreadable: fire = kGonePage + 0x100; break;
      // 16 bytes before the unreadable page: the fire starts in readable memory, but its entity
      // pointer lies past the edge.
      case Case::CutShort: fire = kGonePage - 0x10; break;
    }
    world.SetFire(ped, fire);
    // Sentinel for a destructor that never ran; no expected value in the cases equals it.
    uint32_t fireAtDestructor = 0xDEAD;
    world.onCall = [&](const std::string& call, const void*) {
      if (call == "delete 1") fireAtDestructor = world.Fire(ped);
    };
    club::RemoveOwnedPed(ped);
    // Kept cases must see the original value at "delete 1", and cleared cases must see 0.
    EXPECT_EQ(fireAtDestructor, c.kept ? fire : 0u);
    // The second line names the pointer as it was before it was let go.
    EXPECT_EQ(world.Log()[world.Log().size() - 2], Text("Removing owned club ped model=7 fire=%u", fire));
    world.FreeSlot(ped);
    world.FreeSlot(other);
  }
}

// With a second fire operand that differs, detection fails, so removal must write neither field
// even though the fire belongs to another ped.
TEST(RemoveOwnedPed, WithoutALayoutTheFieldsAreNotTouched) {
  ClubWorld world;
  world.SetOperands(852, 1316, 1200);
  ASSERT_FALSE(club::DetectPrivatePedMemory());
  CPed* ped = world.AddPed();
  CPed* other = world.AddPed();
  const uint32_t foreign = Addr(world.AddFire(other));
  world.SetFire(ped, foreign);
  club::RemoveOwnedPed(ped);
  // The foreign fire pointer survives because no layout is ready.
  EXPECT_EQ(world.Fire(ped), foreign);
  const Lines log = world.Log();
  // Four lines: the not-ready layout line, unlink, removing, and destructor returned.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1], UnlinkLine(world, ped, "0.000000", 0));
  EXPECT_EQ(log[2], "Removing owned club ped model=7 fire=0");
}

// Three refusals: a ped that cannot be read, a vtable that cannot be read, and a readable vtable
// holding no usable destructor slot; each writes exactly one line and makes no call.
TEST(RemoveOwnedPed, APedThatCannotBeDeletedIsLeftAlone) {
  ClubWorld world;
  world.MakeUnreadable(kGonePage);
  CPed* unreadable = reinterpret_cast<CPed*>(kGonePage);
  CPed* noVtable = world.AddPed();
  noVtable->entity.vtable = kGonePage;
  CPed* emptySlot = world.AddPed();
  // A fresh 16-byte block from the game heap serves as a vtable that can be read but holds no
  // destructor the removal accepts.
  auto* vtable = static_cast<uint32_t*>(world.game().Allocate(16));
  emptySlot->entity.vtable = Addr(vtable);

  club::RemoveOwnedPed(unreadable);
  club::RemoveOwnedPed(noVtable);
  club::RemoveOwnedPed(emptySlot);
  // Nor do the guarded steps call the game for such a ped.
  club::UnlinkOwnedPedGuarded(nullptr);
  // The guarded steps refuse a null or unreadable ped silently: the log must hold only the three
  // refusal lines.
  club::DeleteOwnedPedGuarded(nullptr);
  club::DeleteOwnedPedGuarded(unreadable);
  club::DeleteOwnedPedGuarded(noVtable);
  EXPECT_TRUE(world.Calls().empty());
  EXPECT_EQ(world.Log(),
            (Lines{Text("Owned ped removal refused: ped=%u is not readable", kGonePage),
                   Text("Owned ped removal refused: ped=%u vtable=%u holds no readable deleting destructor",
                        Addr(noVtable), kGonePage),
                   Text("Owned ped removal refused: ped=%u vtable=%u holds no readable deleting destructor",
                        Addr(emptySlot), Addr(vtable))}));
}

// The vectored handlers see a fault first; the guard's filter then logs it
// and lets it go on, so it reaches the test's own handler and nothing after
// the faulting call runs.
class GuardedFault : public ::testing::Test {
 protected:
  // Clears earlier handlers so that this vectored handler is the only one seen; it snapshots the
  // plug-in log file at the moment it runs.
  void SetUp() override {
    platform::host::ClearExceptionHandlers();
    platform::AddVectoredExceptionHandler(true, [](const platform::ExceptionFacts&) {
      std::string text;
      platform::ReadWholeFile(core::Core().PluginLog, text);
      logWhenVectored = text;
      ++vectoredCalls;
    });
    // The counters are statics because the handler lambda captures nothing; they are reset on each
    // SetUp.
    vectoredCalls = 0;
    logWhenVectored.clear();
  }
  // Removes the handler so it cannot outlive the fixture and run in later tests.
  void TearDown() override { platform::host::ClearExceptionHandlers(); }

  // The log prints each field in decimal: code 0xC0000005 as 3221225477, address 0x4DB3A7 as
  // eip=5092263, ecx 0x11223344 as 287454020, ebx 0x55667788 as 1432778632.
  static platform::ExceptionFacts Fault() {
    platform::ExceptionFacts f;
    f.code = 0xC0000005u;
    f.address = 0x4DB3A7;
    f.ecx = 0x11223344;
    f.ebx = 0x55667788;
    f.eax = 1;
    return f;
  }

  // Counts the vectored handler runs; a fault must reach it exactly once.
  static inline int vectoredCalls = 0;
  // The log as the vectored handler found it: the filter had not run yet.
  static inline std::string logWhenVectored;
};

TEST_F(GuardedFault, InTheWorldRemoval) {
  ClubWorld world;
  ASSERT_TRUE(club::DetectPrivatePedMemory());
  CPed* ped = world.AddPed();
  const uint32_t fire = Addr(world.AddFire(ped));
  world.SetFire(ped, fire);
  // The game's world removal will raise Fault(), so nothing after "remove" may run.
  world.FailWorldRemoval(Fault());
  bool caught = false;
  try {
    club::RemoveOwnedPed(ped);
  } catch (const platform::host::UnhandledFault& fault) {
    caught = true;
    EXPECT_EQ(fault.facts.code, 0xC0000005u);
  }
  EXPECT_TRUE(caught);
  // The vectored handler ran before the filter: its snapshot has the unlink line but no exception
  // line.
  EXPECT_EQ(vectoredCalls, 1);
  EXPECT_EQ(logWhenVectored.find("OWNED PED CLEANUP EXCEPTION"), std::string::npos);
  EXPECT_NE(logWhenVectored.find("Owned ped unlink begin"), std::string::npos);
  // "delete 1" is missing, which shows that the fault ended the removal before the destructor
  // call.
  EXPECT_EQ(world.Calls(), Lines{"remove"});
  EXPECT_EQ(world.Log(),
            (Lines{"Private ped memory: health=852 fire=1316 ready=1", UnlinkLine(world, ped, "100.000000", fire),
                   Text("OWNED PED CLEANUP EXCEPTION phase=unlink ped=%u code=3221225477 eip=5092263 ecx=287454020 "
                        "ebx=1432778632 fire=%u",
                        Addr(ped), fire)}));
}

// A fault inside the destructor is logged with phase "deleting destructor" and rethrown, after
// both game calls have been made.
TEST_F(GuardedFault, InTheDestructor) {
  ClubWorld world;
  ASSERT_TRUE(club::DetectPrivatePedMemory());
  CPed* ped = world.AddPed();
  world.FailDestructor(Fault());
  EXPECT_THROW(club::RemoveOwnedPed(ped), platform::host::UnhandledFault);
  EXPECT_EQ(world.Calls(), (Lines{"remove", "delete 1"}));
  const Lines log = world.Log();
  // Layout, unlink, removing, exception: the "destructor returned" line is never written.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[2], "Removing owned club ped model=7 fire=0");
  EXPECT_EQ(log[3], Text("OWNED PED CLEANUP EXCEPTION phase=deleting destructor ped=%u code=3221225477 "
                         "eip=5092263 ecx=287454020 ebx=1432778632 fire=0",
                         Addr(ped)));
}

// The filter reads the fire field only from a readable ped with a ready
// layout.
TEST(OwnedPedCleanupFilter, FireFieldOnlyWhenSafe) {
  // Each filter call logs one line, and fire is non-zero only for a readable ped with a ready
  // layout.
  ClubWorld world;
  world.MakeUnreadable(kGonePage);
  world.LoadVcmp(true);
  world.UseMovedLayout(true);
  ASSERT_TRUE(club::DetectPrivatePedMemory());
  CPed* ped = world.AddPed();
  world.SetFire(ped, 0x00ABCDEF);
  // The last bytes before memory that is gone: not the 1320 the filter needs.
  auto* atEdge = reinterpret_cast<CPed*>(kGonePage - 0x400);
  // The log shows code 0x80000003 as 2147483651 and address 0x10 as eip=16.
  platform::ExceptionFacts facts;
  facts.code = 0x80000003u;
  facts.address = 0x10;
  facts.ecx = 1;
  facts.ebx = 2;

  // Readable ped with a ready moved layout: the fire field reads 0x00ABCDEF.
  club::OwnedPedCleanupFilter(facts, ped, "unlink");
  club::OwnedPedCleanupFilter(facts, nullptr, "unlink");
  // Only 0x400, which is 1024, bytes are readable from this address, so fire is logged as 0.
  club::OwnedPedCleanupFilter(facts, atEdge, "deleting destructor");
  // Bad operands make the layout not ready and log a second layout line, which becomes log[4].
  world.SetOperands(1, 2, 3);
  ASSERT_FALSE(club::DetectPrivatePedMemory());
  club::OwnedPedCleanupFilter(facts, ped, "unlink");

  const Lines log = world.Log();
  // Layout line, three filter lines, the not-ready layout line, and one more filter line.
  ASSERT_EQ(log.size(), 6u);
  const char* format = "OWNED PED CLEANUP EXCEPTION phase=%s ped=%u code=2147483651 eip=16 ecx=1 ebx=2 fire=%u";
  EXPECT_EQ(log[1], Text(format, "unlink", Addr(ped), 0x00ABCDEFu));
  EXPECT_EQ(log[2], Text(format, "unlink", 0u, 0u));
  EXPECT_EQ(log[3], Text(format, "deleting destructor", Addr(atEdge), 0u));
  // The same readable ped now gives fire=0 because the layout is no longer ready.
  EXPECT_EQ(log[5], Text(format, "unlink", Addr(ped), 0u));
}

}  // namespace
