#pragma once
// A synthetic game laid out as a supported executable, the plug-in log
// captured, and the verification state put back after each test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "core/state.h"
#include "game/binding.h"
#include "profiles/verified_build.h"
#include "profiles/verify.h"
#include "sim/profile_image.h"
#include "sim/synthetic_game.h"
#include "tests/support/plugin_state.h"

using namespace core;
using namespace game;
using namespace profiles;
using namespace sim;

class VerificationState : public ::testing::Test {
 protected:
  VerificationState() {
    logPath_ = sim::TempPath(std::string("verify-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                             ".log");
    std::remove(logPath_.c_str());
    savedLog_ = core::Core().PluginLog;
    core::Core().PluginLog = logPath_;
  }
  ~VerificationState() override { core::Core().PluginLog = savedLog_; }

  // The log's lines without the tick and the line end.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::FILE* f = std::fopen(logPath_.c_str(), "rb");
    if (!f) return lines;
    char buffer[1024];
    while (std::fgets(buffer, sizeof(buffer), f)) {
      std::string line(buffer);
      EXPECT_TRUE(line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) << line;
      line.resize(line.size() - 2);
      size_t blank = line.find(' ');
      EXPECT_NE(blank, std::string::npos);
      lines.push_back(line.substr(blank + 1));
    }
    std::fclose(f);
    return lines;
  }
  void ClearLog() { std::remove(logPath_.c_str()); }

 private:
  std::string logPath_;
  std::string savedLog_;
};
