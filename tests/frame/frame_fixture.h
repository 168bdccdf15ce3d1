#pragma once
// A started plug-in on a synthetic executable, and the steps of its
// game-process frames as the dispatch announces them.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/game_process_frame.h"
#include "app/startup.h"
#include "bounce/scenery_ground.h"
#include "bounce/state.h"
#include "compat/vcmp_ped_layout_fix.h"
#include "net/net_settings.h"
#include "net/state.h"
#include "platform/files.h"
#include "platform/host/host_input.h"
#include "platform/host/host_platform.h"
#include "profiles/verified_build.h"
#include "sim/profile_image.h"
#include "sim/synthetic_game.h"
#include "tests/support/plugin_state.h"
#include "ui/menu_state.h"
#include "ui/state.h"

using namespace app;
using namespace bounce;
using namespace compat;
using namespace net;
using namespace profiles;
using namespace sim;
using namespace ui;

namespace frame_testing {

struct Step {
  std::string name;
  bool traceAllowed;  // SceneryTraceAllowed as the step began
  bool operator==(const Step&) const = default;
};

inline std::vector<Step>& RecordedSteps() {
  static std::vector<Step> steps;
  return steps;
}

inline void RecordStep(const char* name) { RecordedSteps().push_back({name, bounce::Bounce().SceneryTraceAllowed}); }

inline std::vector<std::string> StepNames() {
  std::vector<std::string> out;
  for (const Step& s : RecordedSteps()) out.push_back(s.name);
  return out;
}

// The process as it is before the plug-in loads.
inline void ResetFrameState() {
  testing_support::ResetPluginState();
  ui::Ui().PluginMenuState = ui::MenuState{};
  net::Net().PluginNetSettings = NetSettings{};
  platform::host::ReleaseAllKeys();
  RecordedSteps().clear();
}

class StartedPluginTest : public ::testing::Test {
 protected:
  // A fresh process on a verified image of the build, with the INI text in
  // the plug-in's folder, started and recording its frame steps.
  void Boot(sim::Build build, const std::string& ini = "") {
    game_.reset();
    ResetFrameState();
    game_ = std::make_unique<sim::SyntheticGame>(build);
    sim::WriteProfileImage(*game_);
    folder_ = testing_support::FreshFolder();
    if (!ini.empty()) platform::WriteWholeFile(folder_ + "Quorlatine.ini", ini.data(), ini.size());
    platform::host::SetOwnModulePath(folder_ + "Quorlatine.asi");
    platform::host::SetTickMs(9000);
    ASSERT_EQ(app::RunPluginStartup(), StartupOutcome::Running);
    app::SetFrameStepObserver(&RecordStep);
  }
  void TearDown() override {
    game_.reset();
    ResetFrameState();
  }
  std::vector<std::string> LogLines() const {
    return testing_support::Lines(testing_support::ReadText(folder_ + "Quorlatine.log"));
  }

  std::unique_ptr<sim::SyntheticGame> game_;
  std::string folder_;
};

}  // namespace frame_testing
