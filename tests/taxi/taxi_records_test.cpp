/*
 * Pins the names TaxiPassStateName gives to pass states, and the non-zero defaults of the drive,
 * scan, pass, agent, plan and probe records.
 */
#include "taxi/taxi_records.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace taxi;

namespace {

// States 0 to 5 each have their own name. 6 and -1 lie outside that range and fall back to "none",
// the same name as state 0.
TEST(TaxiPassStateName, EveryStateAndAnyOther) {
  struct Case {
    int32_t state;
    const char* name;
  } cases[] = {{0, "none"}, {1, "wait"}, {2, "out"}, {3, "beside"}, {4, "back"}, {5, "abort"}, {6, "none"},
               {-1, "none"}};
  for (const Case& c : cases) EXPECT_EQ(taxi::TaxiPassStateName(c.state), c.name) << c.state;
}

// The values other than zero that the drive's decisions start from; a reset
// drive must look like a new one.
TEST(TaxiRecords, DefaultsThatAreNotZero) {
  // Default-constructed, so each value checked comes from the type's own initializers and its
  // nested members' defaults.
  const taxi::TaxiDriveState d;
  EXPECT_EQ(d.lastLoggedYieldModel, -2);
  EXPECT_EQ(d.agentCount, -1);
  EXPECT_EQ(d.vehicleCount, -1);
  EXPECT_TRUE(d.lastWaitingReason.empty());

  const taxi::RouteScanResult& y = d.yieldSnapshot;
  EXPECT_EQ(y.cap, 1e9f);
  EXPECT_EQ(y.model, -1);
  EXPECT_EQ(y.agentId, -1);
  EXPECT_EQ(y.nearestModel, -1);
  EXPECT_EQ(y.nearestAhead, -1.0f);
  EXPECT_EQ(y.nearestLateral, -1.0f);

  const taxi::TaxiPassState& p = d.pass;
  EXPECT_EQ(p.state, taxi::kPassNone);
  EXPECT_EQ(p.passSpeedCap, 1e9f);
  EXPECT_EQ(p.profile.length, 1.0f);
  EXPECT_EQ(p.blockerId, -1);
  EXPECT_EQ(p.blockerModel, -1);
  EXPECT_EQ(p.blockerHalfLength, 2.5f);
  EXPECT_EQ(p.blockerHalfWidth, 1.1f);
  EXPECT_EQ(p.reason, "none");
  EXPECT_EQ(p.reverseBlockerModel, -1);
  EXPECT_EQ(p.reverseBlockerId, -1);
  EXPECT_EQ(p.lowTargetTime, 1e9f);

  const taxi::TaxiAgent a;
  EXPECT_EQ(a.halfWidth, 1.1f);
  EXPECT_EQ(a.halfLength, 2.5f);
  EXPECT_EQ(a.model, -1);
  EXPECT_EQ(a.agentId, -1);

  // A default plan reports ok as false while its reason reads "ok", and backStartTime starts at
  // -1.
  const taxi::PassPlanResult r;
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.reason, "ok");
  EXPECT_EQ(r.backStartTime, -1.0f);

  // The verdict defaults to "road", the word a status line shows when an ack's verdict is left
  // unset.
  const taxi::RouteProbeResult probe;
  EXPECT_EQ(probe.verdict, "road");
  EXPECT_FALSE(probe.hit);
  EXPECT_EQ(probe.hitModel, -1);
}

}  // namespace
