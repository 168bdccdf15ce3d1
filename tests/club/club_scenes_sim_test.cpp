// The club's differential scenes of the player among the guests, played by
// the simulator: the lines that show each path happened.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/plugin_state.h"
#include "tests/support/simulator_run.h"

namespace {

using testing_support::FreshFolder;
using testing_support::HasLine;
using testing_support::HasLineStarting;
using testing_support::Lines;
using testing_support::PlayScenarioLog;
using testing_support::ReadText;
using testing_support::TraceHasLine;

// A ped as the trace shows it drawn: "N ped render this=NAME pose=DIGEST",
// and " mirrored" when the world saw its skeleton turned into the mirror
// image of the standing pose it gave.
struct DrawnPed {
  std::string frame, name, pose;
  bool mirrored = false;
};

std::vector<DrawnPed> DrawnPeds(const std::vector<std::string>& trace) {
  std::vector<DrawnPed> out;
  for (const std::string& line : trace) {
    const size_t at = line.find(" ped render this="), pose = line.find(" pose=");
    if (at == std::string::npos || pose == std::string::npos) continue;
    const size_t digest = pose + 6, end = line.find(' ', digest);
    out.push_back({line.substr(0, at), line.substr(at + 17, pose - at - 17), line.substr(digest, end - digest),
                   end != std::string::npos && line.substr(end) == " mirrored"});
  }
  return out;
}

bool Mirrored(const DrawnPed& d) { return d.mirrored; }

// The first of the prefixes that begins no line after the line the one
// before it began; empty when each does, in this order.
std::string FirstMissing(const std::vector<std::string>& lines, const std::vector<std::string>& prefixes) {
  auto at = lines.begin();
  for (const std::string& prefix : prefixes) {
    at = std::find_if(at, lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    if (at == lines.end()) return prefix;
    ++at;
  }
  return "";
}

// The video-dance scenario's simulator trace, its [Club] VideoDance key
// turned to `video`.
std::vector<std::string> VideoDanceTrace(bool video) {
  const std::string folder = FreshFolder();
  std::string text = ReadText(QL_SOURCE_DIR "/tests/differential/club_video_dance_10en.scenario");
  const size_t key = text.find("VideoDance=1");
  EXPECT_NE(key, std::string::npos);
  if (!video && key != std::string::npos) text.replace(key, 12, "VideoDance=0");
  std::ofstream(folder + "video.scenario", std::ios::binary) << text;
  const testing_support::SimulatorRun run = testing_support::RunSimulator(
      folder, "--scenario " + folder + "video.scenario --trace " + folder + "scenario.trace");
  EXPECT_TRUE(run.ok) << run.errors;
  return Lines(ReadText(folder + "scenario.trace"));
}

class VideoDanceScene : public testing::Test {
 protected:
  static void SetUpTestSuite() { trace_ = new std::vector<std::string>(VideoDanceTrace(true)); }
  static void TearDownTestSuite() {
    delete trace_;
    trace_ = nullptr;
  }
  static const std::vector<std::string>& Trace() { return *trace_; }

 private:
  static std::vector<std::string>* trace_;
};
std::vector<std::string>* VideoDanceScene::trace_ = nullptr;

// The player walks into a dancing guest and keeps pushing: it steps aside,
// and once he has gone it returns to its spot; the riot block's clap is not
// the club's own.
TEST(ClubScenes, AGuestPushedByThePlayerStepsAsideAndReturns) {
  const std::string folder = FreshFolder();
  const std::vector<std::string> log = PlayScenarioLog(folder, "club_step_aside_10en");
  EXPECT_TRUE(HasLineStarting(log, "Club guest stepped aside: model=57 moved="));
  EXPECT_FALSE(HasLineStarting(log, "Club guest bumped but no safe spot"));
  EXPECT_TRUE(HasLine(log, "Club actor returning to assigned spot: model=57"));
  EXPECT_TRUE(HasLine(log, "Club actor back at assigned spot: model=57"));
  EXPECT_TRUE(HasLine(log, "Club crowd: riot.ifp loaded; slot 225 length=1.600000 (stock, clap disabled)"));
  // The guests are drawn; without [Club] VideoDance none is mirrored.
  const std::vector<DrawnPed> drawn = DrawnPeds(Lines(ReadText(folder + "scenario.trace")));
  EXPECT_GT(drawn.size(), 1000u);
  EXPECT_TRUE(std::none_of(drawn.begin(), drawn.end(), Mirrored));
}

// With [Club] VideoDance on, guests whose records ask for the mirrored pose
// and who dance a video dance are drawn with their skeletons mirrored, while
// others drawn in the same frame keep the pose the game gave them. Played
// again with the key off, the run draws the same peds in the same frames,
// none mirrored: the poses differ exactly where the first run mirrored.
TEST_F(VideoDanceScene, VideoDancersAreDrawnMirroredAndOnlyThey) {
  const std::vector<DrawnPed> on = DrawnPeds(Trace());
  const auto dancer = std::find_if(on.begin(), on.end(), Mirrored);
  ASSERT_NE(dancer, on.end());
  EXPECT_TRUE(std::any_of(on.begin(), on.end(), [&](const DrawnPed& d) {
    return d.frame == dancer->frame && d.name != dancer->name && !d.mirrored;
  }));
  // The feet ends, which the skeleton lacks, are looked up and left out.
  const std::string lookups = dancer->frame + " bone id to node index of a skin hierarchy " + dancer->name + ".skin ";
  EXPECT_TRUE(std::any_of(Trace().begin(), Trace().end(), [&](const std::string& l) {
    return l.rfind(lookups, 0) == 0 && l.find(", 2000 -> -1, ") != std::string::npos;
  }));

  const std::vector<DrawnPed> off = DrawnPeds(VideoDanceTrace(false));
  ASSERT_EQ(off.size(), on.size());
  EXPECT_TRUE(std::none_of(off.begin(), off.end(), Mirrored));
  size_t mirrored = 0;
  for (size_t i = 0; i < on.size(); ++i) {
    SCOPED_TRACE(on[i].frame + " " + on[i].name);
    ASSERT_EQ(off[i].frame, on[i].frame);
    ASSERT_EQ(off[i].name, on[i].name);
    EXPECT_EQ(off[i].pose != on[i].pose, on[i].mirrored);
    mirrored += on[i].mirrored ? 1 : 0;
  }
  EXPECT_GT(mirrored, 100u);
}

// Put out in the street, the player stands still and smokes: as he is drawn
// the cigarette is drawn untextured in his right hand, the game's raster
// set back after it, and smoke rises from its tip.
TEST_F(VideoDanceScene, ThePlayerOutsideIsDrawnWithHisCigarette) {
  const std::vector<std::string>& trace = Trace();
  const auto untextured = std::find_if(trace.begin(), trace.end(), [](const std::string& l) {
    return l.find(" RwRenderStateSet 1 0 -> 1") != std::string::npos;
  });
  ASSERT_NE(untextured, trace.end());
  const std::string frame = untextured->substr(0, untextured->find(' '));
  std::vector<std::string> drawing;
  for (auto it = std::find(trace.begin(), trace.end(), frame + " drawing"); it != trace.end(); ++it) {
    if (it->rfind(frame + " ", 0) != 0) break;
    drawing.push_back(it->substr(frame.size() + 1));
  }
  EXPECT_EQ(FirstMissing(drawing,
                         {"ped render this=player pose=", "bone id to node index of a skin hierarchy ped1.skin 24 -> 9",
                          "RwRenderStateGet 1 - -> 1", "RwRenderStateSet 1 0 -> 1", "  im3d 20 vertices (",
                          "RwIm3DTransform - 20 0 2 ",
                          "RwIm3DRenderLine 0 1 -> 1, 1 2 -> 1, 2 3 -> 1, 4 5 -> 1, 5 6 -> 1, 6 7 -> 1, "
                          "8 9 -> 1, 9 10 -> 1, 10 11 -> 1, 12 13 -> 1, 13 14 -> 1, 14 15 -> 1, "
                          "16 17 -> 1, 17 18 -> 1, 18 19 -> 1",
                          "RwIm3DEnd -> 1", "RwRenderStateSet 1 scene raster -> 1", "particle spawner 19 ("}),
            "")
      << "frame " << frame;
}

// The "Club GUI action=" lines of a log: the panel's commands applied.
std::vector<std::string> PanelCommands(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const std::string& line : log)
    if (line.rfind("Club GUI action=", 0) == 0) out.push_back(line);
  return out;
}

// A panel that clears its control file and starts counting from 1 again in
// a longer file: both sessions' commands are applied once each, in order.
// The deck screen finds its texture by name in the booth model's
// dictionary, its material holding none.
TEST(ClubScenes, ARestartedPanelLosesNoCommand) {
  const std::string folder = FreshFolder();
  const std::vector<std::string> log = PlayScenarioLog(folder, "club_control_restart_10en");
  const std::vector<std::string> applied = PanelCommands(log);
  EXPECT_EQ(applied, (std::vector<std::string>{"Club GUI action=3 value=1", "Club GUI action=4 value=1",
                                               "Club GUI action=5 value=0", "Club GUI action=7 value=1",
                                               "Club GUI action=6 value=1"}));
  EXPECT_TRUE(HasLine(log, "Club party reset in place; no ped destructors called"));
  // The booth's texture only in its model's dictionary: found there by name.
  const std::string screens = ReadText(folder + "QuorlatineDeckScreens.json");
  EXPECT_EQ(screens.rfind("{\"status\":\"updated\",\"texture_source\":\"txd-store fallback\",", 0), 0u) << screens;
  EXPECT_NE(ReadText(folder + "scenario.trace")
                .find(" named texture search djbooth dictionary \"djbooth\" -> djbooth texture\n"),
            std::string::npos);
}

// A panel that starts over three times: after emptying its file, with a
// session whose first line is the old session's bytes; with a shorter file
// whose second line a poll catches half written; then with a shorter file
// whose only line takes the input. Each new session is counted from its
// start; the half line is never applied.
TEST(ClubScenes, APanelStartingOverIsFollowedWhenItsFileIsSeenShorter) {
  const std::string folder = FreshFolder();
  const std::vector<std::string> log = PlayScenarioLog(folder, "club_control_midline_10en");
  const std::vector<std::string> applied = PanelCommands(log);
  EXPECT_EQ(applied, (std::vector<std::string>{"Club GUI action=5 value=0", "Club GUI action=5 value=0",
                                               "Club GUI action=6 value=1", "Club GUI action=4 value=1",
                                               "Club GUI action=7 value=1"}));
  EXPECT_EQ(std::count(log.begin(), log.end(), "Club party reset in place; no ped destructors called"), 2);
  const std::string crowd = ReadText(folder + "QuorlatineClubCrowd.json");
  EXPECT_NE(crowd.find("\"gui_focus\":1,"), std::string::npos) << crowd;
}

// The player punches a guest: its health drops, it hits back (the hit on
// him written for the private server), security responds; under the input
// lock his punch does nothing; an eject has him escorted out and put
// outside, and the door turns him away during the break.
TEST(ClubScenes, APunchBringsSecurityAndAnEjectPutsThePlayerOutside) {
  const std::string folder = FreshFolder();
  const std::vector<std::string> log = PlayScenarioLog(folder, "club_security_10en");
  EXPECT_TRUE(HasLine(log, "Local crowd damage: model=57 health=92.000000"));
  EXPECT_EQ(std::count(log.begin(), log.end(), "Local crowd damage: model=57 health=92.000000"), 1);
  EXPECT_TRUE(HasLine(log, "Club NPC response: victim retaliates model=57"));
  EXPECT_TRUE(HasLine(log, "Club NPC response: security intervenes model=127"));
  EXPECT_TRUE(HasLine(log, "Local club hit forwarded to private server: model=57"));
  const std::string impact = ReadText(folder + "QuorlatineClubImpact.txt");
  EXPECT_EQ(impact.substr(impact.find(' ')), " 6\n") << impact;
  EXPECT_TRUE(HasLine(log, "Club security grabbed player; escort route started"));
  EXPECT_TRUE(HasLine(log, "Club security ejected player through the entrance transition"));
  EXPECT_FALSE(HasLineStarting(log, "Escort stopped"));
  // In the game's calls: the punch under the lock held back, and the door's
  // answer when he comes back during the break.
  const std::string trace = ReadText(folder + "scenario.trace");
  EXPECT_NE(trace.find("player punches ped36 damage=8 refused health=92"), std::string::npos);
  // His swing under the lock is held back by the club's melee hook: the
  // game's melee fire routine is never called for it.
  EXPECT_TRUE(TraceHasLine(folder, "160   player swings at ped36 held"));
  EXPECT_EQ(trace.find("\n160 melee fire routine "), std::string::npos);
  EXPECT_NE(trace.find("CHud::SetHelpMessage \"Door staff: not yet. Take a short break outside.\""), std::string::npos);
  const std::string escort = ReadText(folder + "QuorlatineClubEscortEvent.txt");
  EXPECT_EQ(escort.substr(escort.find(' ')), " 0\n") << escort;
  // The game's pad queries at the club's call sites: the jump held back on
  // the dance floor, both locks' queries under the panel's input lock, and
  // everything asked again once he stands on the gallery and the lock is
  // gone.
  for (const char* line :
       {"0 note club: the game's pad queries: jump held back -> false, lock A asked -> true, lock B asked -> true",
        "150 note club: the game's pad queries: jump held back -> false, lock A held back -> false, lock B held back "
        "-> false",
        "170 note club: the game's pad queries: jump asked -> true, lock A held back -> false, lock B held back -> "
        "false",
        "172 note club: the game's pad queries: jump asked -> true, lock A asked -> true, lock B asked -> true"})
    EXPECT_TRUE(TraceHasLine(folder, line)) << line;
}

// A fight with a ped the club did not make stays the game's: the club's
// damage and melee hooks hand the punch, the swing and the blow to the
// game's routines with the words the game's call gave them, and the club
// neither answers the hit nor sends one out.
TEST(ClubScenes, AFightWithAPedOfTheGamesOwnGoesToTheGamesRoutines) {
  const std::string folder = FreshFolder();
  const std::vector<std::string> log = PlayScenarioLog(folder, "club_stranger_fight_10en");
  for (const char* line : {"15 ped damage routine this=stranger player 0 8 0 0 -> true",
                           "15   player punches stranger damage=8 landed health=92",
                           "15 melee fire routine this=weapon stranger blow start -> true",
                           "15 ped damage routine this=player stranger 0 4 3 1 -> true",
                           "15   stranger swings at player fired, landed health=96",
                           // The player's own swing without the panel's lock.
                           "17 melee fire routine this=weapon player blow start -> true",
                           "17 ped damage routine this=stranger player 0 4 3 1 -> true",
                           "17   player swings at stranger fired, landed health=88"})
    EXPECT_TRUE(TraceHasLine(folder, line)) << line;
  for (const char* line : {"Local crowd damage:", "Club NPC response:", "Local club hit forwarded"})
    EXPECT_FALSE(HasLineStarting(log, line)) << line;
  EXPECT_FALSE(std::ifstream(folder + "QuorlatineClubImpact.txt").good());
}

// The club's stage: the room's two parts in the game's second building pool
// form its group, which the booth and the stacks follow; the stage prop
// probe finds the booth and the stacks in the renderer's visible list and
// the light rig in its invisible one; the deck screen's texture is found
// through the game's walk over the booth model's atomics.
TEST(ClubScenes, TheStageFollowsTheRoomAndTheBoothScreenIsFoundInTheModelsAtomics) {
  const std::string folder = FreshFolder();
  const std::vector<std::string> log = PlayScenarioLog(folder, "club_10en");
  EXPECT_TRUE(HasLine(log, "Malibu room group ready for stage props: ground=8.940000 top=13.000000"));
  EXPECT_TRUE(HasLine(
      log, "shared building transforms ready for 2 loaded parts; actual mesh bounds replace collision placeholders"));
  EXPECT_TRUE(HasLine(log,
                      "stage prop bounce applied: DJ booth model=6000 path=game-process update bottom=9.440000 "
                      "top=10.540000 followsRoom=1 roomGround=8.940000 roomTop=13.000000"));
  size_t probes = 0;
  for (const std::string& line : log) {
    if (line.rfind("stage prop probe: model=", 0) != 0) continue;
    ++probes;
    const bool rig = line.rfind("stage prop probe: model=6002 ", 0) == 0;
    EXPECT_NE(line.find(rig ? " visibleList=0 invisibleList=1 " : " visibleList=1 invisibleList=0 "), std::string::npos)
        << line;
  }
  EXPECT_EQ(probes, 4u);
  const std::string trace = ReadText(folder + "scenario.trace");
  EXPECT_NE(trace.find(" walk over a clump's atomics booth model clump - - -> booth model clump\n"), std::string::npos);
  const std::string screens = ReadText(folder + "QuorlatineDeckScreens.json");
  EXPECT_EQ(screens.rfind("{\"status\":\"updated\",\"texture_source\":\"material\",", 0), 0u) << screens;
}

// Fists through the game's damage call: a club actor's strike on the player
// goes out for the private server and is not applied; the same strike on a
// ped of the game's own goes to the game's routine with the game's words.
TEST(ClubScenes, AGuestsFistStrikesGoOutOnThePlayerAndToTheGameOnAStranger) {
  const std::string folder = FreshFolder();
  const std::vector<std::string> log = PlayScenarioLog(folder, "club_fist_fight_10en");
  for (const char* line : {"5   player punches ped3 damage=8 landed health=92",
                           "5   ped3 strikes player refused health=100",
                           "37 ped damage routine this=stranger ped3 0 4 3 1 -> true",
                           "37   ped3 strikes stranger landed health=96, player refused health=100",
                           "38   stranger strikes ped3 landed health=88"})
    EXPECT_TRUE(TraceHasLine(folder, line)) << line;
  const std::string trace = ReadText(folder + "scenario.trace");
  EXPECT_EQ(trace.find("ped damage routine this=player "), std::string::npos) << "a club actor's hit never reaches the game";
  EXPECT_EQ(trace.find("melee fire routine "), std::string::npos);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Local club hit forwarded to private server: model=9"), 2);
  const std::string impact = ReadText(folder + "QuorlatineClubImpact.txt");
  EXPECT_EQ(impact.substr(impact.find(' ')), " 4\n") << impact;
  // The stranger's strike on the guest is the club's to apply; only the
  // player's punch brought a response.
  EXPECT_TRUE(HasLine(log, "Local crowd damage: model=9 health=88.000000"));
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.rfind("Club NPC response:", 0) == 0; }),
            1);
}

}  // namespace
