// Game code rewritten under the plug-in by another program, played by the
// simulator from the differential scenarios: the re-check that follows
// names the site in one line and lets go of the feature for the rest of the
// run, so the game draws and steers as the stock game from then on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/plugin_state.h"
#include "tests/support/simulator_run.h"

namespace {

using testing_support::FreshFolder;
using testing_support::Lines;
using testing_support::ReadText;

struct Case {
  const char* scenario;
  const char* disengaged;  // the log line, after its tick
  const char* shown;       // what the trace shows of the game at the end,
  const char* after;       // when the case checks it
};

const Case kCases[] = {
    {"widescreen_rewritten_site_10en",
     "Widescreen: disengaged (stock 4:3 scaling and FOV from now on): aspect call 0x4A5C63 was rewritten after install",
     " display view: ",
     "aspect 1.33333337 1.33333337 1.33333337 1.33333337 1.33333337, ms_fAspectRatio 1.33333337, ms_fFOV 70, view "
     "FOV 70, HUD x-scale 0.00156250002"},
    {"free_camera_rewritten_site_10en",
     "Free camera: disengaged (vanilla camera control from now on): CCam::Process_FollowPedWithMouse heading := "
     "camera, CanStrafeOrMouseControl(CamTargetEntity) (reVC Cam:1528) at 0x47CD73 was rewritten after install (now "
     "calls 0x501890)",
     " camera on foot: ", "tests yes yes yes yes yes, heading "},
    {"free_camera_in_car_rewritten_site_10en",
     "Free camera: disengaged (vanilla camera control from now on): CCam::Process MODE_CAM_ON_A_STRING -> "
     "Process_Cam_On_A_String (reVC Cam:230-237) at 0x483B79 was rewritten after install (now calls 0x47FE8C)",
     nullptr, nullptr},
};

TEST(RewrittenSite, TheReCheckDisengagesAndTheGameRunsStock) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.scenario);
    const std::string folder = FreshFolder();
    const testing_support::SimulatorRun run = testing_support::PlayScenario(folder, c.scenario);
    ASSERT_TRUE(run.ok) << run.errors;
    const std::vector<std::string>& log = run.log;
    EXPECT_EQ(std::count(log.begin(), log.end(), c.disengaged), 1);
    if (!c.shown) continue;
    const std::vector<std::string> trace = Lines(ReadText(folder + "scenario.trace"));
    const auto last = std::find_if(trace.rbegin(), trace.rend(),
                                   [&](const std::string& l) { return l.find(c.shown) != std::string::npos; });
    ASSERT_NE(last, trace.rend());
    EXPECT_EQ(last->substr(last->find(c.shown) + std::string(c.shown).size()).rfind(c.after, 0), 0u) << *last;
  }
}

}  // namespace
