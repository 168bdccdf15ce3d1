#include "core/stage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

struct Seen {
  std::string stage;
  int32_t model;
  std::string last;
};

Seen Now() {
  ThreadStageRecord r = ThreadStage();
  return {r.stage, r.model, LastPluginStage.load()};
}

void ExpectSeen(const Seen& s, const char* stage, int32_t model, const char* last) {
  EXPECT_EQ(s.stage, stage);
  EXPECT_EQ(s.model, model);
  EXPECT_EQ(s.last, last);
}

TEST(StageScope, NestingPutsBackEachLevel) {
  ResetStageForTest();
  ExpectSeen(Now(), "outside scenery", -1, "startup");
  {
    StageScope outer("ped render", 7);
    ExpectSeen(Now(), "ped render", 7, "ped render");
    {
      StageScope inner("restore render frames", -1);
      ExpectSeen(Now(), "restore render frames", -1, "restore render frames");
    }
    ExpectSeen(Now(), "ped render", 7, "ped render");
  }
  // The last scope's exit leaves the thread's previous stage text, not the
  // "startup" that stood before the first scope opened.
  ExpectSeen(Now(), "outside scenery", -1, "outside scenery");
  ResetStageForTest();
}

TEST(StageScope, ModelIdsRoundTrip) {
  ResetStageForTest();
  for (int32_t model : {0, -1, 1, 6499, 32767, -32768, INT32_MAX, INT32_MIN}) {
    StageScope s("scenery PreRender", model);
    EXPECT_EQ(ThreadStage().model, model);
  }
  EXPECT_EQ(ThreadStage().model, -1);
}

TEST(StageScope, EachThreadKeepsItsOwnPair) {
  ResetStageForTest();
  StageScope game("transport render", 130);
  Seen fresh{}, inside{}, after{};
  std::thread other([&] {
    fresh = Now();
    {
      StageScope s("city native car control", 12);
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
  EXPECT_STREQ(ThreadStage().stage, "transport render");
  EXPECT_EQ(ThreadStage().model, 130);
}

}  // namespace
