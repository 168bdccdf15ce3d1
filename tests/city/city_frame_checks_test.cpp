// One frame of the city asks the system about game memory once per region:
// the busy street of the city tick benchmark stays within a few dozen region
// queries a frame (each one a system call in the game), and a vehicle model's
// half extents are read once a frame.
#include <gtest/gtest.h>

#include <cstdint>

#include "city/frame_checks.h"
#include "city/state.h"
#include "city/vehicles_ahead.h"
#include "platform/host/host_platform.h"
#include "tests/city/city_supervision_fixture.h"
#include "tests/support/busy_city.h"

namespace {

using citytest::SupervisionFixture;

// Region queries a frame may make on the busy street: the tick and the
// twelve cars' control steps, and a frame whose tick also runs the upkeep
// (the spawners stood in for, the status file not due).
constexpr double kFrameChecks = 24.0;
constexpr double kUpkeepFrameChecks = 40.0;

TEST(CityFrameChecks, TheBusyStreetAsksAFewDozenTimesAFrame) {
  busycity::BusyCity street;
  ASSERT_TRUE(street.AsLaidOut());
  constexpr int kFrames = 48;
  uint64_t plain = 0, upkeep = 0;
  for (int k = 0; k < kFrames; ++k) {
    const bool withUpkeep = k % 12 == 0;
    const uint64_t before = platform::host::MemoryQueryCount();
    street.Tick(withUpkeep);
    street.ControlStep();
    (withUpkeep ? upkeep : plain) += platform::host::MemoryQueryCount() - before;
  }
  EXPECT_TRUE(street.AsLaidOut());
  EXPECT_LE(static_cast<double>(plain) / (kFrames - kFrames / 12), kFrameChecks);
  EXPECT_LE(static_cast<double>(upkeep) / (kFrames / 12), kUpkeepFrameChecks);
}

using CityFrameExtents = SupervisionFixture;

// Within a part of a frame a model's box is read once; the other part and the
// next frame read it again, and outside a frame every call reads it.
TEST_F(CityFrameExtents, AModelsBoxIsReadOncePerFrame) {
  CVehicle* v = Vehicle(5.0f, 0.0f);
  sup.SetModelBox(130, {-1.0f, -2.0f, -1.0f}, {1.0f, 2.0f, 1.0f});
  float w = 0.0f, l = 0.0f;
  {
    const city::CityFrameScope frame(city::CityFramePart::ControlSteps);
    city::VehicleHalfExtents(v, w, l);
    EXPECT_FLOAT_EQ(w, 1.0f);
    sup.SetModelBox(130, {-1.5f, -3.0f, -1.0f}, {1.5f, 3.0f, 1.0f});
    city::VehicleHalfExtents(v, w, l);
    EXPECT_FLOAT_EQ(w, 1.0f) << "the frame's reading";
  }
  city::VehicleHalfExtents(v, w, l);
  EXPECT_FLOAT_EQ(w, 1.5f) << "outside a frame";
  {
    const city::CityFrameScope frame(city::CityFramePart::ControlSteps);
    city::VehicleHalfExtents(v, w, l);
    EXPECT_FLOAT_EQ(w, 1.0f) << "the same frame still";
  }
  {
    const city::CityFrameScope tick(city::CityFramePart::Tick);
    city::VehicleHalfExtents(v, w, l);
    EXPECT_FLOAT_EQ(w, 1.5f) << "the tick's part of the frame reads afresh";
  }
  ++City().tick.processPulses;
  const city::CityFrameScope frame(city::CityFramePart::ControlSteps);
  city::VehicleHalfExtents(v, w, l);
  EXPECT_FLOAT_EQ(w, 1.5f);
  EXPECT_FLOAT_EQ(l, 3.0f);
}

}  // namespace
