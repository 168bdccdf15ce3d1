// The city's rare paths as the differential scenarios play them in the
// simulator: a road cars fall through, a burning wreck, drivers knocked
// about or wanting out, a driver shot dead, a parked car blocked in on both
// sides, a cab behind a car that waits, a game whose ped layout is unknown,
// cars set down by physics. Each scenario's log carries the lines of its
// path (and none it must not), its trace the notes of the world and the
// game calls the path makes, which the DLL host's run of the same file
// makes in the game's calling form.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/plugin_state.h"
#include "tests/support/simulator_run.h"

namespace {

using testing_support::FreshFolder;
using testing_support::Lines;
using testing_support::PlayScenarioLog;
using testing_support::ReadText;

struct RarePath {
  const char* scenario;
  std::vector<std::string> starts;       // the starts of lines of the log, in its order
  std::vector<std::string> status;       // fields of QuorlatineCity.json
  std::vector<std::string> absent = {};  // starts of lines the log must not hold
  std::vector<std::string> notes = {};   // notes of scenario.trace
  std::vector<std::string> calls = {};   // game calls of scenario.trace, each a whole line after its frame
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
  for (const std::string& start : path.absent)
    EXPECT_EQ(std::find_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }),
              log.end())
        << start;
  const std::string status = ReadText(folder + "QuorlatineCity.json");
  for (const std::string& field : path.status) EXPECT_NE(status.find(field), std::string::npos) << field;
  const std::string trace = ReadText(folder + "scenario.trace");
  for (const std::string& note : path.notes) EXPECT_NE(trace.find(" note " + note + "\n"), std::string::npos) << note;
  const std::vector<std::string> lines = Lines(trace);
  for (const std::string& call : path.calls)
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& l) {
                             const size_t space = l.find(' ');
                             return space != std::string::npos && l.compare(space + 1, std::string::npos, call) == 0;
                           }),
              lines.end())
        << call;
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
        // burnt 5 s, and retired once the player is far from the wreck. Its
        // driver, killed and set alight by the blast, drives the slot's next
        // car, its fire put out first.
        RarePath{"city_burn_out_vcmp_10en",
                 {"City traffic released reason=damaged slot=1 model=135 ",
                  "City burn-out BlowUpCar replaced by VC:MP (local cars exploded by Quorlatine)",
                  "City burnt-out local car exploded (stock BlowUpCar) timer=5066.666504 culprit=set slot=1 ",
                  "City traffic retired (parked, never reused) why=released car out of reach reason=damaged slot=1 "
                  "model=135 status=5",
                  "City traffic created model=149 driverModel=33 slot=1 "},
                 {"\"burn_outs\":1"},
                 {},
                 {"city car set burning: cityCar2", "city ped set alight: walker6"},
                 {"CFire::Extinguish this=walker6.fire"}},
        // The driver thrown from its seat is re-glued; knocked out of its
        // car it is parked, and the car released and later retired. A driver
        // that wants out is taken out at the wheel (the car left abandoned)
        // and, moved over, from the passenger seat (the car left as it
        // was); a driver claiming its car from no seat is taken out after
        // 6 s.
        RarePath{
            "city_driver_knocked_vcmp_10en",
            {"City driver was off its seat by 5.000000 m slot=1 ",
             "City driver orphan: re-glued to its car (was 5.000000 m from the car centre, now 0.000000 m) "
             "slot=1 ",
             "City traffic released reason=driver-gone slot=1 ", "City driver orphan: parked (off its seat) slot=1 ",
             "City traffic released reason=driver-gone slot=4 model=151 status=2 driver=npc ",
             "City driver extracted (leave objective) slot=4 ",
             "City driver extraction done npcInCar=0 npcState=1 npcBy=2 carDriver=none status=4",
             "City traffic released reason=driver-gone slot=5 model=152 status=2 driver=none ",
             "City driver extracted (leave objective) slot=5 ",
             "City driver extraction done npcInCar=0 npcState=1 npcBy=2 carDriver=none status=2",
             "City driver extracted (ghost) slot=0 ",
             "City driver extraction done npcInCar=0 npcState=1 npcBy=2 carDriver=none status=2",
             "City traffic retired (parked, never reused) why=released car out of reach reason=driver-gone "
             "slot=1 "},
            {"\"driver_orphans\":1", "\"driver_reglues\":1", "\"driver_extractions\":3"},
            {},
            {"city driver wants out of its car: walker10",
             "city driver moved over to the passenger seat, wants out: walker11"},
            {"vehicle routine taking its driver out this=cityCar5",
             "vehicle routine taking a passenger out this=cityCar6 walker11"}},
        // A driver shot dead in a car off its rails: the car released and
        // left abandoned.
        RarePath{"city_driver_shot_vcmp_10en",
                 {"City car left the rails (physics) slot=0 ", "City traffic released reason=driver-dead slot=0 ",
                  "City dead driver: car abandoned slot=0 model=130 status=4 "},
                 {}},
        // Passing on neither side, the car waits 30 s; given up while the
        // player looks at it, it is kept, and given up once he looks away;
        // its slot takes its car again. (The car the cab came up behind
        // made way in the outer lane and is not the one that waits.)
        RarePath{"city_blocked_vcmp_10en",
                 {"City car waits behind a parked vehicle slot=0 model=130 obstacle=130 ",
                  "City traffic gave up waiting (parked off the street) slot=0 model=130 pass=1 heldMs=0",
                  "City car pass ended (gave up) slot=0 model=130 ",
                  "City traffic created model=130 driverModel=9 slot=0 "},
                 {"\"queue_giveups\":1", "\"giveup_deferred_on_screen\":1"}},
        // The cab comes up behind a car waiting behind the parked car: the
        // car makes way, its wait ends for it, and at the junction it takes
        // the outer lane, out of the cab's path.
        RarePath{"city_cab_yield_waiting_vcmp_10en",
                 {"City car waits behind a parked vehicle slot=1 model=135 obstacle=130 ",
                  "City yield: car will change lane for the cab lanes=2 lane=0 slot=1 model=135 ",
                  "City car pass ended (cab yield) slot=1 model=135 ",
                  "City yield: car lane change for the cab lane 0->1 of 2 slot=1 model=135 ",
                  "City yield ended (cab passed) mode=lane change slot=1 model=135 "},
                 {"\"yields_lane\":1", "\"cabs_seen_max\":1"},
                 {"City car passes a parked vehicle slot=1 "},
                 {"cab comes up behind cityCar2", "cab level with cityCar2, 4.44255066 m right of its path"}},
        // Curve code hooked by another module: the cars are set down by
        // physics, placed on the road by the game and switched from rails.
        RarePath{"city_physics_placement_vcmp_10en",
                 {"City rail spawn functions not verified; physics placement used",
                  "City traffic created model=130 driverModel=9 slot=0 lane=1 laneSpan=74.246216 midLink=0 "
                  "z=10.750000 heightAboveRoad=0.750000 baseOffset=0.800000 used=0.750000 nodes=2>6 "
                  "headingDot=0.707107 upZ=1.000000 rail=0 curveMs=0 status=3 placeDz=0.000000 nearestCar=81.455704 "
                  "wheelDrops=0.000000,0.000000,0.000000,0.000000"},
                 {"\"rail_spawn\":false"},
                 {},
                 {},
                 {"CAutomobile::PlaceOnRoadProperly this=cityCar1", "switch a vehicle from rail to physics cityCar1"}},
        // No ped layout: no car or walker is made, none released, and the
        // reason is said once.
        RarePath{"city_ped_layout_unknown_vcmp_10en",
                 {"Private ped memory: health=0 fire=0 ready=0",
                  "City traffic: ped layout not known (no ped health field); no new city cars or walkers"},
                 {"\"cars_created\":0"},
                 {"City traffic created", "City walker created", "City traffic released"}}));

}  // namespace
