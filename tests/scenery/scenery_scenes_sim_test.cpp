// The bounce scenes, played by the simulator: the lines that show every
// vehicle class drawn, the building groups finding their parts in the game's
// building pools, the bounce in a replay and under the game's code pause,
// and the model lookup following the table VC:MP moved.
#include <gtest/gtest.h>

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

// Every vehicle class is drawn through its own slots and bounces. The two
// walls, the air conditioner and the low-detail wall make one group (its top
// the taller wall's, not the low-detail wall's 14 m), the shed one of its
// own; the deleted building in each pool's first slot is not a part.
TEST(ScenerySceneTest, EveryVehicleClassBouncesAndTheBuildingGroupsScanBothPools) {
  for (const char* name : {"bounce_all_10en", "bounce_all_steam"}) {
    SCOPED_TRACE(name);
    const std::vector<std::string> log = PlayScenarioLog(FreshFolder(), name);
    for (const char* kind : {"0 model 130", "5 model 131", "1 model 132", "3 model 133", "4 model 134"})
      EXPECT_TRUE(HasLine(log, std::string("transport kind ") + kind + " rendered with bounce")) << kind;
    EXPECT_FALSE(HasLineStarting(log, "scenery groups: pool skipped"));
    EXPECT_TRUE(HasLine(
        log, "shared building transforms ready for 5 loaded parts; actual mesh bounds replace collision placeholders"));
    for (const char* part :
         {"bldg_wall01 model=610", "bldg_wall02 model=611", "bldg_aircon01 model=612", "lodbldg_wall01 model=613"})
      EXPECT_TRUE(HasLine(log, std::string("building bounce applied: ") + part + " ground=0.000000 top=12.000000"))
          << part;
    EXPECT_TRUE(HasLine(log, "building bounce applied: bldg_shed01 model=614 ground=0.000000 top=3.000000"));
    EXPECT_FALSE(HasLineStarting(log, "scenery held still: ground unavailable for bldg_"));
  }
}

// The car's body as drawn in each frame, by the frame: its at axis.
std::map<int, std::string> CarAtByFrame(const std::string& folder) {
  std::map<int, std::string> at;
  for (const std::string& line : Lines(ReadText(folder + "scenario.trace"))) {
    const size_t body = line.find("   car1.body "), axis = line.find(" at=(");
    if (body == std::string::npos || axis == std::string::npos) continue;
    at[std::stoi(line.substr(0, body))] = line.substr(axis + 4, line.find(')', axis) - axis - 3);
  }
  return at;
}

// In a replay the world bounces on; the game's code pause alone holds it.
TEST(ScenerySceneTest, AReplayBouncesAndTheCodePauseHolds) {
  const std::string folder = FreshFolder();
  const std::vector<std::string> log = PlayScenarioLog(folder, "bounce_all_10en");
  EXPECT_TRUE(HasLine(log, "replay automobile rendered with bounce active"));
  const std::map<int, std::string> at = CarAtByFrame(folder);
  size_t squashed = 0;
  for (int frame = 120; frame < 150; ++frame) squashed += at.at(frame) != "(0,0,1)";
  EXPECT_GT(squashed, 20u);
  for (int frame = 150; frame < 180; ++frame) EXPECT_EQ(at.at(frame), "(0,0,1)") << frame;
}

// VC:MP moves the model table into its module after the start-up verified
// the stock code: the lookup follows the instruction that indexes it, to
// the copy, back to the stock table while the operand names a region too
// short for the table, and to the copy again. The palm and the wall are
// bounced through the copy (an empty copy would hold them still).
TEST(ScenerySceneTest, TheModelLookupFollowsTheTableVcmpMoved) {
  const std::string folder = FreshFolder();
  const std::vector<std::string> log = PlayScenarioLog(folder, "scenery_model_table_vcmp_10en");
  EXPECT_TRUE(HasLineStarting(log, "verified 1.0 EN full Render/PreRender"));
  std::vector<std::string> tables;
  for (const std::string& line : log)
    if (line.rfind("scenery model info table ", 0) == 0) tables.push_back(line);
  EXPECT_EQ(tables, (std::vector<std::string>{
                        "scenery model info table 0x0092D4C8 (static)",
                        "scenery model info table 0x104E8000 (relocated by VC:MP; static 1.0 table unused)",
                        "scenery model info table 0x0092D4C8 (relocated table unreadable; static kept)",
                        "scenery model info table 0x104E8000 (relocated by VC:MP; static 1.0 table unused)",
                    }));
  EXPECT_TRUE(TraceHasLine(folder, "1 note vcmp moved the model info table to 0x104E8000"));
  for (const char* frame : {"5", "35"})
    for (const char* body : {"palm1", "wall1"})
      EXPECT_TRUE(TraceHasLine(folder, std::string(frame) + " RwFrameUpdateObjects " + body + ".body"))
          << frame << " " << body;
}

}  // namespace
