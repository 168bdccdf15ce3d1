// The club's differential scenes of the player among the guests, played by
// the simulator: the lines that show each path happened.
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

bool Starts(const std::vector<std::string>& log, const std::string& prefix) {
  return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

bool Has(const std::vector<std::string>& log, const std::string& text) {
  return std::find(log.begin(), log.end(), text) != log.end();
}

// The player walks into a dancing guest and keeps pushing: it steps aside,
// and once he has gone it returns to its spot; the riot block's clap is not
// the club's own.
TEST(ClubScenes, AGuestPushedByThePlayerStepsAsideAndReturns) {
  const std::string folder = FreshFolder();
  const std::vector<std::string> log = PlayScenarioLog(folder, "club_step_aside_10en");
  EXPECT_TRUE(Starts(log, "Club guest stepped aside: model=57 moved="));
  EXPECT_FALSE(Starts(log, "Club guest bumped but no safe spot"));
  EXPECT_TRUE(Has(log, "Club actor returning to assigned spot: model=57"));
  EXPECT_TRUE(Has(log, "Club actor back at assigned spot: model=57"));
  EXPECT_TRUE(Has(log, "Club crowd: riot.ifp loaded; slot 225 length=1.600000 (stock, clap disabled)"));
}

// A panel that clears its control file and starts counting from 1 again in
// a longer file: both sessions' commands are applied once each, in order.
TEST(ClubScenes, ARestartedPanelLosesNoCommand) {
  const std::string folder = FreshFolder();
  const std::vector<std::string> log = PlayScenarioLog(folder, "club_control_restart_10en");
  std::vector<std::string> applied;
  for (const std::string& line : log)
    if (line.rfind("Club GUI action=", 0) == 0) applied.push_back(line);
  EXPECT_EQ(applied, (std::vector<std::string>{"Club GUI action=3 value=1", "Club GUI action=4 value=1",
                                               "Club GUI action=5 value=0", "Club GUI action=7 value=1",
                                               "Club GUI action=6 value=1"}));
  EXPECT_TRUE(Has(log, "Club party reset in place; no ped destructors called"));
}

// The player punches a guest: its health drops, it hits back (the hit on
// him written for the private server), security responds; under the input
// lock his punch does nothing; an eject has him escorted out and put
// outside, and the door turns him away during the break.
TEST(ClubScenes, APunchBringsSecurityAndAnEjectPutsThePlayerOutside) {
  const std::string folder = FreshFolder();
  const std::vector<std::string> log = PlayScenarioLog(folder, "club_security_10en");
  EXPECT_TRUE(Has(log, "Local crowd damage: model=57 health=92.000000"));
  EXPECT_EQ(std::count(log.begin(), log.end(), "Local crowd damage: model=57 health=92.000000"), 1);
  EXPECT_TRUE(Has(log, "Club NPC response: victim retaliates model=57"));
  EXPECT_TRUE(Has(log, "Club NPC response: security intervenes model=127"));
  EXPECT_TRUE(Has(log, "Local club hit forwarded to private server: model=57"));
  const std::string impact = ReadText(folder + "QuorlatineClubImpact.txt");
  EXPECT_EQ(impact.substr(impact.find(' ')), " 6\n") << impact;
  EXPECT_TRUE(Has(log, "Club security grabbed player; escort route started"));
  EXPECT_TRUE(Has(log, "Club security ejected player through the entrance transition"));
  EXPECT_FALSE(Starts(log, "Escort stopped"));
  // In the game's calls: the punch under the lock held back, and the door's
  // answer when he comes back during the break.
  const std::string trace = ReadText(folder + "scenario.trace");
  EXPECT_NE(trace.find("player punches ped36 damage=8 refused health=92"), std::string::npos);
  EXPECT_NE(trace.find("CHud::SetHelpMessage \"Door staff: not yet. Take a short break outside.\""), std::string::npos);
  const std::string escort = ReadText(folder + "QuorlatineClubEscortEvent.txt");
  EXPECT_EQ(escort.substr(escort.find(' ')), " 0\n") << escort;
}

}  // namespace
