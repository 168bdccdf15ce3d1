// The club's differential scenes of the player among the guests, played by
// the simulator: the lines that show each path happened.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/plugin_state.h"
#include "tests/support/simulator_run.h"

namespace {

using testing_support::FreshFolder;
using testing_support::Lines;
using testing_support::ReadText;

std::vector<std::string> RunScenario(const std::string& folder, const std::string& name) {
  testing_support::SimulatorRun run = testing_support::PlayScenario(folder, name);
  EXPECT_TRUE(run.ok) << run.errors;
  return std::move(run.log);
}

bool Starts(const std::vector<std::string>& log, const std::string& prefix) {
  return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

bool Has(const std::vector<std::string>& log, const std::string& text) {
  return std::find(log.begin(), log.end(), text) != log.end();
}

using Vec = std::array<float, 3>;

// A matrix row of a trace line ("right=(x,y,z)").
Vec RowOf(const std::string& line, const std::string& row) {
  Vec v{NAN, NAN, NAN};
  const size_t at = line.find(" " + row + "=(");
  if (at != std::string::npos) std::sscanf(line.c_str() + at + row.size() + 3, "%f,%f,%f", &v[0], &v[1], &v[2]);
  return v;
}

bool Near(const Vec& a, const Vec& b) {
  return std::fabs(a[0] - b[0]) < 1e-3f && std::fabs(a[1] - b[1]) < 1e-3f && std::fabs(a[2] - b[2]) < 1e-3f;
}

Vec Negated(const Vec& v) { return {-v[0], -v[1], -v[2]}; }

// A ped as the trace shows it drawn: its body frame, then every bone.
struct Bone {
  Vec right, pos;
};
struct DrawnPed {
  std::string frame, name;
  Bone body;
  std::vector<Bone> bones;
};

std::vector<DrawnPed> DrawnPeds(const std::vector<std::string>& trace) {
  std::vector<DrawnPed> out;
  for (size_t i = 0; i < trace.size(); ++i) {
    const size_t at = trace[i].find(" ped render this=");
    if (at == std::string::npos) continue;
    DrawnPed d{trace[i].substr(0, at), trace[i].substr(at + 17), {}, {}};
    const std::string shown = d.frame + "   ";
    for (size_t k = i + 1; k < trace.size() && trace[k].rfind(shown, 0) == 0; ++k) {
      const Bone b{RowOf(trace[k], "right"), RowOf(trace[k], "pos")};
      if (trace[k].find(".bones[") != std::string::npos) {
        d.bones.push_back(b);
      } else {
        d.body = b;
      }
    }
    out.push_back(std::move(d));
  }
  return out;
}

// Drawn with the pelvis turned over about its right axis, as the video
// dances' mirror does.
bool Mirrored(const DrawnPed& d) { return d.bones.size() == 20 && Near(d.bones[0].right, Negated(d.body.right)); }

// The player walks into a dancing guest and keeps pushing: it steps aside,
// and once he has gone it returns to its spot; the riot block's clap is not
// the club's own.
TEST(ClubScenes, AGuestPushedByThePlayerStepsAsideAndReturns) {
  const std::string folder = FreshFolder();
  const std::vector<std::string> log = RunScenario(folder, "club_step_aside_10en");
  EXPECT_TRUE(Starts(log, "Club guest stepped aside: model=57 moved="));
  EXPECT_FALSE(Starts(log, "Club guest bumped but no safe spot"));
  EXPECT_TRUE(Has(log, "Club actor returning to assigned spot: model=57"));
  EXPECT_TRUE(Has(log, "Club actor back at assigned spot: model=57"));
  EXPECT_TRUE(Has(log, "Club crowd: riot.ifp loaded; slot 225 length=1.600000 (stock, clap disabled)"));
  // The guests are drawn; without [Club] VideoDance none is mirrored.
  const std::vector<DrawnPed> drawn = DrawnPeds(Lines(ReadText(folder + "scenario.trace")));
  EXPECT_GT(drawn.size(), 1000u);
  EXPECT_TRUE(std::none_of(drawn.begin(), drawn.end(), Mirrored));
}

// With [Club] VideoDance on, a guest whose record asks for the mirrored pose
// and who dances a video dance is drawn with its skeleton mirrored through
// the plane of its right axis: the pelvis turned over where it stands, the
// right clavicle where the left one stood and the other way round, the toes
// (which the skeleton lacks) left out. A guest drawn in the same frame
// without the mirrored pose keeps the pose the game gave it.
TEST(ClubScenes, AVideoDancerIsDrawnWithItsSkeletonMirrored) {
  const std::string folder = FreshFolder();
  RunScenario(folder, "club_video_dance_10en");
  const std::vector<std::string> trace = Lines(ReadText(folder + "scenario.trace"));
  const std::vector<DrawnPed> drawn = DrawnPeds(trace);
  const auto dancer = std::find_if(drawn.begin(), drawn.end(), Mirrored);
  ASSERT_NE(dancer, drawn.end());
  const float z = dancer->body.pos[2];
  EXPECT_TRUE(Near(dancer->bones[0].pos, dancer->body.pos));
  // Standing, the right clavicle (node 6) is 0.4 below the left (node 10);
  // mirrored, each takes the place of the other.
  EXPECT_NEAR(dancer->bones[6].pos[2], z, 1e-3f);
  EXPECT_NEAR(dancer->bones[10].pos[2], z - 0.4f, 1e-3f);
  EXPECT_TRUE(
      Has(trace, dancer->frame + " bone id to node index of a skin hierarchy " + dancer->name + ".skin 2000 -> -1"));
  EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&](const DrawnPed& d) {
    return d.frame == dancer->frame && d.name != dancer->name && d.bones.size() == 20 &&
           Near(d.bones[0].right, d.body.right);
  }));
}

// The player punches a guest: its health drops, it hits back (the hit on
// him written for the private server), security responds; under the input
// lock his punch does nothing; an eject has him escorted out and put
// outside, and the door turns him away during the break.
TEST(ClubScenes, APunchBringsSecurityAndAnEjectPutsThePlayerOutside) {
  const std::string folder = FreshFolder();
  const std::vector<std::string> log = RunScenario(folder, "club_security_10en");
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
  // Outside he smokes: the cigarette drawn untextured as he is drawn, the
  // game's raster set back after it.
  const size_t cigarette = trace.find(" RwRenderStateSet 1 0 -> 1\n");
  ASSERT_NE(cigarette, std::string::npos);
  EXPECT_NE(trace.find("   im3d 20 vertices (", cigarette), std::string::npos);
  EXPECT_NE(trace.find(" RwRenderStateSet 1 scene raster -> 1\n", cigarette), std::string::npos);
  const std::string escort = ReadText(folder + "QuorlatineClubEscortEvent.txt");
  EXPECT_EQ(escort.substr(escort.find(' ')), " 0\n") << escort;
}

}  // namespace
