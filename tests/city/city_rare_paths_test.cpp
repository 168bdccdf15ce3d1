// The city's rare paths as the differential scenarios play them in the
// simulator: a road cars fall through, a burning wreck, drivers knocked
// about, a driver shot dead, a parked car blocked in on both sides. Each scenario's log carries
// the lines of its path.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/plugin_state.h"
#include "tests/support/simulator_run.h"

namespace {

using testing_support::FreshFolder;
using testing_support::PlayScenarioLog;
using testing_support::ReadText;


struct RarePath {
  const char* scenario;
  std::vector<std::string> starts;  // the starts of lines of the log, in its order
  std::vector<std::string> status;  // fields of QuorlatineCity.json
};

class CityRarePaths : public testing::TestWithParam<RarePath> {};

TEST_P(CityRarePaths, TheLogShowsThePath) {
  const RarePath& path = GetParam();
  const std::string folder = FreshFolder();
  const std::vector<std::string> log = PlayScenarioLog(folder, path.scenario);
  auto from = log.begin();
  for (const std::string& start : path.starts) {
    from = std::find_if(from, log.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    ASSERT_NE(from, log.end()) << start;
  }
  const std::string status = ReadText(folder + "QuorlatineCity.json");
  for (const std::string& field : path.status) EXPECT_NE(status.find(field), std::string::npos) << field;
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, CityRarePaths,
    testing::Values(
        // Three cars set down on the broken road fail their settle check on
        // the same link pair; the spawner then refuses the pair.
        RarePath{"city_broken_link_vcmp_10en",
                 {"City traffic spawn rolled back after settle: upZ=0.800000 rightZ=-0.600000 wheels=0 "
                  "speedZ=-0.300000 links=5>9 fails=1 slot=0 ",
                  "City traffic spawn rolled back after settle: upZ=0.800000 rightZ=-0.600000 wheels=0 "
                  "speedZ=-0.300000 links=5>9 fails=3 slot=0 ",
                  "City traffic retired (parked, never reused) why=failed settle check reason=kept slot=0 ",
                  "City traffic spawn skipped: lane point rejected reason=bad-link "},
                 {"\"bad_link_pairs\":1"}},
        // The burning car is released as damaged, blown up once its fire has
        // burnt 5 s, and retired once the player is far from the wreck.
        RarePath{"city_burn_out_vcmp_10en",
                 {"City traffic released reason=damaged slot=1 model=135 ",
                  "City burn-out BlowUpCar replaced by VC:MP (local cars exploded by Quorlatine)",
                  "City burnt-out local car exploded (stock BlowUpCar) timer=5066.666504 culprit=set slot=1 ",
                  "City traffic retired (parked, never reused) why=released car out of reach reason=damaged slot=1 "
                  "model=135 status=5"},
                 {"\"burn_outs\":1"}},
        // The driver thrown from its seat is re-glued; knocked out of its
        // car it is parked, and the car released and later retired. A driver
        // claiming its car from no seat is taken out after 6 s.
        RarePath{"city_driver_knocked_vcmp_10en",
                 {"City driver was off its seat by 5.000000 m slot=1 ",
                  "City driver orphan: re-glued to its car (was 5.000000 m from the car centre, now 0.000000 m) "
                  "slot=1 ",
                  "City traffic released reason=driver-gone slot=1 ",
                  "City driver orphan: parked (off its seat) slot=1 ", "City driver extracted (ghost) slot=0 ",
                  "City driver extraction done npcInCar=0 npcState=1 npcBy=2 carDriver=none status=2",
                  "City traffic retired (parked, never reused) why=released car out of reach reason=driver-gone "
                  "slot=1 "},
                 {"\"driver_orphans\":1", "\"driver_reglues\":1", "\"driver_extractions\":1"}},
        // A driver shot dead in a car off its rails: the car released and
        // left abandoned.
        RarePath{"city_driver_shot_vcmp_10en",
                 {"City car left the rails (physics) slot=0 ", "City traffic released reason=driver-dead slot=0 ",
                  "City dead driver: car abandoned slot=0 model=130 status=4 "},
                 {}},
        // Passing on neither side, the car waits 30 s; given up while the
        // player looks at it, it is kept, and given up once he looks away;
        // its slot takes its car again.
        RarePath{"city_blocked_vcmp_10en",
                 {"City car waits behind a parked vehicle slot=1 model=135 obstacle=130 ",
                  "City traffic gave up waiting (parked off the street) slot=1 model=135 pass=1 heldMs=0",
                  "City car pass ended (gave up) slot=1 model=135 ",
                  "City traffic created model=135 driverModel=33 slot=1 "},
                 {"\"queue_giveups\":1", "\"giveup_deferred_on_screen\":1"}}));

}  // namespace
