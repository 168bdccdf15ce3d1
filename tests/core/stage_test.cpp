/*
 * Tests core::StageScope, which sets the calling thread's stage text and model id and the
 * process-wide LastPluginStage, and on exit puts the thread's previous pair back.
 * ResetStageForTest leaves "outside scenery" with -1 and a last stage of "startup".
 */
#include "core/stage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace core;

namespace {

// A snapshot of the thread's pair and the shared last stage at one moment.
struct Seen {
  std::string stage;
  int32_t model;
  std::string last;
};

// Copies the stage text into std::string, so a later scope cannot change a snapshot already taken.
Seen Now() {
  core::ThreadStageRecord r = core::ThreadStage();
  return {r.stage, r.model, core::LastPluginStage.load()};
}

void ExpectSeen(const Seen& s, const char* stage, int32_t model, const char* last) {
  EXPECT_EQ(s.stage, stage);
  EXPECT_EQ(s.model, model);
  EXPECT_EQ(s.last, last);
}

TEST(StageScope, NestingPutsBackEachLevel) {
  core::ResetStageForTest();
  ExpectSeen(Now(), "outside scenery", -1, "startup");
  {
    core::StageScope outer("ped render", 7);
    ExpectSeen(Now(), "ped render", 7, "ped render");
    {
      core::StageScope inner("restore render frames", -1);
      ExpectSeen(Now(), "restore render frames", -1, "restore render frames");
    }
    ExpectSeen(Now(), "ped render", 7, "ped render");
  }
  // The last scope's exit leaves the thread's previous stage text, not the
  // "startup" that stood before the first scope opened.
  ExpectSeen(Now(), "outside scenery", -1, "outside scenery");
  core::ResetStageForTest();
}

TEST(StageScope, ModelIdsRoundTrip) {
  core::ResetStageForTest();
  // The extremes of int32 round-trip too. Once the last scope in the loop closes, the model is -1
  // again.
  for (int32_t model : {0, -1, 1, 6499, 32767, -32768, INT32_MAX, INT32_MIN}) {
    core::StageScope s("scenery PreRender", model);
    EXPECT_EQ(core::ThreadStage().model, model);
  }
  EXPECT_EQ(core::ThreadStage().model, -1);
}

// The new thread starts with the default pair, but LastPluginStage is shared by all threads, so it
// still shows the game thread's "transport render".
TEST(StageScope, EachThreadKeepsItsOwnPair) {
  core::ResetStageForTest();
  core::StageScope game("transport render", 130);
  Seen fresh{}, inside{}, after{};
  std::thread other([&] {
    fresh = Now();
    {
      core::StageScope s("city native car control", 12);
      inside = Now();
    }
    after = Now();
  });
  other.join();
  ExpectSeen(fresh, "outside scenery", -1, "transport render");
  EXPECT_EQ(inside.stage, "city native car control");
  EXPECT_EQ(inside.model, 12);
  EXPECT_EQ(after.stage, "outside scenery");
  // The game thread's own pair is untouched by the other thread.
  EXPECT_STREQ(core::ThreadStage().stage, "transport render");
  EXPECT_EQ(core::ThreadStage().model, 130);
}

}  // namespace
