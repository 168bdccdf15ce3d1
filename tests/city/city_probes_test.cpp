// The city's one-time checks of game code: when they may decide, what they
// compare, the one line each writes and the verdict they keep.
#include "city/city_probes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "city/state.h"
#include "game/addresses.h"
#include "profiles/verified_build.h"
#include "tests/city/city_fixture.h"

namespace {

using citytest::CityFixture;
using citytest::CountPrefix;

// Writes code bytes and 32-bit operands at each game symbol's address, so every probe reads
// exactly what the test put there.
struct CityProbe : CityFixture {
  void Code(game::Sym s, std::initializer_list<uint8_t> bytes) { world.game().Write(game::En10(s), bytes); }
  void Operand(game::Sym s, uint32_t v) { world.game().WriteU32(game::En10(s), v); }
  void StockLayoutCode() {
    Code(game::Sym::VehicleHealthLoad, {0xD9, 0x85, 0x04, 0x02, 0x00, 0x00});
    Code(game::Sym::VehicleFireLoad, {0x8B, 0x8D, 0xE8, 0x01, 0x00, 0x00});
  }
  // Three list-offset operands and two count-offset operands; in the cases below, the layout is
  // ready only when the three list values agree, the two counts agree and the values are ones the
  // probe knows.
  void NearPedOperands(uint32_t a, uint32_t b, uint32_t c, uint32_t n1, uint32_t n2) {
    Operand(game::Sym::NearPedListOperand1, a);
    Operand(game::Sym::NearPedListOperand2, b);
    Operand(game::Sym::NearPedListOperand3, c);
    Operand(game::Sym::NearPedCountOperand1, n1);
    Operand(game::Sym::NearPedCountOperand2, n2);
  }
};

// Silent and undecided until the city's vehicle control is installed; then
// one line, and the same answer for the rest of the run.
TEST_F(CityProbe, DispatchProbesWaitForTheControlDispatch) {
  StockLayoutCode();
  Code(game::Sym::BlowUpCarSite, {0xE9});
  NearPedOperands(1388, 1388, 1388, 1428, 1428);
  // Before the dispatch is installed, each probe returns false, leaves its verdict undecided and
  // writes nothing, however often it is called.
  for (int k = 0; k < 3; ++k) {
    EXPECT_FALSE(city::ProbeVehicleHealthLayout());
    EXPECT_FALSE(city::ProbeBlowUpCarPatch());
    EXPECT_FALSE(city::ProbeNearPedLayout().ready);
  }
  EXPECT_EQ(City().probes.vehicleHealthLayout, city::kProbeUndecided);
  EXPECT_TRUE(world.Log().empty());

  // Once the dispatch is in, the probes decide; three rounds still log just one line per probe.
  City().CityDispatchInstalled = true;
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(city::ProbeVehicleHealthLayout());
    EXPECT_TRUE(city::ProbeBlowUpCarPatch());
    const city::NearPedLayout layout = city::ProbeNearPedLayout();
    EXPECT_TRUE(layout.ready);
    EXPECT_EQ(layout.listOffset, 1388u);
    EXPECT_EQ(layout.countOffset, 1428u);
  }
  const std::vector<std::string> log = world.Log();
  EXPECT_EQ(log, (std::vector<std::string>{
                     "City vehicle health/fire layout stock (0x204/0x1E8)",
                     "City burn-out BlowUpCar replaced by VC:MP (local cars exploded by Quorlatine)",
                     "City near-ped layout list=1388/1388/1388 count=1428/1428 ready",
                 }));
  // A decided verdict holds whatever the code says later.
  Code(game::Sym::VehicleHealthLoad, {0x90});
  EXPECT_TRUE(city::ProbeVehicleHealthLayout());
}

// The simulator's city scene holds the code as the game does beside the
// multiplayer client, so its probes decide yes once the dispatch is in.
TEST_F(CityProbe, TheSceneCodePassesTheDispatchProbes) {
  // No code is written here, so the probes see only the code of the simulator's scene.
  City().CityDispatchInstalled = true;
  EXPECT_TRUE(city::ProbeBlowUpCarPatch());
  EXPECT_TRUE(city::ProbeVehicleHealthLayout());
  const city::NearPedLayout layout = city::ProbeNearPedLayout();
  EXPECT_TRUE(layout.ready);
  EXPECT_EQ(layout.listOffset, 1388u);
  EXPECT_EQ(layout.countOffset, 1428u);
}

TEST_F(CityProbe, VehicleLayoutAndBurnOutVerdicts) {
  City().CityDispatchInstalled = true;
  StockLayoutCode();
  // A fire load that differs from the stock pattern gives a no verdict and disables the health
  // checks.
  Code(game::Sym::VehicleFireLoad, {0x8B, 0x8D, 0xE8, 0x02, 0x00, 0x00});
  EXPECT_FALSE(city::ProbeVehicleHealthLayout());
  // A different byte at the burn-out site gives the stock verdict, which counts as false.
  Code(game::Sym::BlowUpCarSite, {0xE8});
  EXPECT_FALSE(city::ProbeBlowUpCarPatch());
  const std::vector<std::string> log = world.Log();
  EXPECT_EQ(CountPrefix(log, "City vehicle health/fire layout changed; health checks disabled"), 1u);
  EXPECT_EQ(CountPrefix(log, "City burn-out BlowUpCar stock"), 1u);
}

TEST_F(CityProbe, UnreadableBurnOutByteIsAskedAgain) {
  City().CityDispatchInstalled = true;
  // An unreadable site leaves the verdict undecided and writes no line, so a later call probes
  // again.
  world.MakeUnreadable(game::En10(game::Sym::BlowUpCarSite));
  EXPECT_FALSE(city::ProbeBlowUpCarPatch());
  EXPECT_EQ(City().probes.blowUpCarPatch, city::kProbeUndecided);
  EXPECT_TRUE(world.Log().empty());
}

TEST_F(CityProbe, NearPedOperandTable) {
  struct Case {
    uint32_t list[3];
    uint32_t count[2];
    bool ready;
    const char* line;
  };
  const Case cases[] = {
      {{608, 608, 608}, {1428, 1428}, true, "City near-ped layout list=608/608/608 count=1428/1428 ready"},
      {{1388, 608, 1388},
       {1428, 1428},
       false,
       "City near-ped layout list=1388/608/1388 count=1428/1428 unknown; sanitiser disabled"},
      {{1388, 1388, 1388},
       {1428, 1432},
       false,
       "City near-ped layout list=1388/1388/1388 count=1428/1432 unknown; sanitiser disabled"},
      {{700, 700, 700},
       {1428, 1428},
       false,
       "City near-ped layout list=700/700/700 count=1428/1428 unknown; sanitiser disabled"},
  };
  City().CityDispatchInstalled = true;
  for (const Case& c : cases) {
    // The verdict is reset for each case; otherwise the first case's answer would be kept and no
    // new line written.
    City().probes = city::CityProbes{};
    NearPedOperands(c.list[0], c.list[1], c.list[2], c.count[0], c.count[1]);
    const city::NearPedLayout layout = city::ProbeNearPedLayout();
    EXPECT_EQ(layout.ready, c.ready) << c.line;
    EXPECT_EQ(layout.listOffset, c.list[0]);
    // listOffset reports the first list operand even when the layout is not ready.
    EXPECT_EQ(world.Log().back(), c.line);
  }
}

TEST_F(CityProbe, CarFixDecidesOnItsFirstCall) {
  // The car repair probe needs no installed dispatch: its first call decides, and the second
  // returns the same answer without a second line.
  Code(game::Sym::AutomobileFix, {0x53, 0x55, 0x89, 0xCB, 0x83, 0xEC, 0x48, 0x8D, 0x8B, 0xA0, 0x02, 0x00, 0x00});
  EXPECT_TRUE(city::ProbeCarFix());
  EXPECT_TRUE(city::ProbeCarFix());
  EXPECT_EQ(world.Log(), std::vector<std::string>{"City car repair (CAutomobile::Fix 0x588530) verified"});

  City().probes = city::CityProbes{};
  // A non-retail executable makes the probe report unavailable once; the flag is shared state, so
  // it is put back for the tests that follow.
  profiles::Verified().IsRetailExecutable = false;
  EXPECT_FALSE(city::ProbeCarFix());
  EXPECT_FALSE(city::ProbeCarFix());
  EXPECT_EQ(CountPrefix(world.Log(), "City car repair (CAutomobile::Fix 0x588530) unavailable"), 1u);
  profiles::Verified().IsRetailExecutable = true;
}

}  // namespace
