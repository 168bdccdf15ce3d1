// The mouse orbit round the car as a plain step: the offsets, the swing
// back, the clamps, the wall and the camera it places.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "camera/free_camera_hooks.h"
#include "camera/vehicle_orbit.h"

namespace {

using camera::OrbitResult;
using camera::OrbitView;
using camera::Vec3f;
using camera::VehicleCameraOrbit;

// A fixed clock in milliseconds, as the cases read it: kNow - 1500 is "1.5 s ago" and a 100 gap is
// a 0.1 s frame. BaseOrbit puts the last mouse input exactly at kNow, so by default the offsets
// are held and do not swing back.
constexpr uint64_t kNow = 100000;
const float kNan = std::numeric_limits<float>::quiet_NaN();

// A wall at `distance` from the pivot along the wanted direction.
struct Wall {
  // When false the callback reports a clear line of sight. calls, from and to keep a record of the
  // queries so the cases can check whether the step asked at all and from where.
  bool present = false;
  float distance = 0;
  int calls = 0;
  Vec3f from, to;
};

// Has the line-of-sight hook signature, with the Wall passed through the void* context. A hit is
// placed `distance` along the unit direction from `from` toward `to`, so it is measured from the
// pivot and does not depend on how far away `to` is.
bool WallLineOfSight(void* context, const Vec3f& from, const Vec3f& to, Vec3f& hit) {
  auto* w = static_cast<Wall*>(context);
  ++w->calls;
  w->from = from;
  w->to = to;
  if (!w->present) return false;
  const Vec3f d = {to.x - from.x, to.y - from.y, to.z - from.z};
  const float n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  hit = {from.x + d.x / n * w->distance, from.y + d.y / n * w->distance, from.z + d.z / n * w->distance};
  return true;
}

// The car at the origin, the camera 6 behind and 2 above it looking at it.
OrbitView BaseView() {
  OrbitView v;
  v.camera = 0x1000;
  v.vehicle = 0x2000;
  v.source = {0, -6, 2};
  // |(0, -6, 2)| = sqrt(40) ≈ 6.325, so front is the unit vector from the camera to the car, about
  // (0, 0.949, -0.316).
  const float n = std::sqrt(40.0f);
  v.front = {0, 6 / n, -2 / n};
  v.fov = 80;
  // These scale mouse input. In the cases below, mouseX 2 moves yaw by 2 × 2.5 × 0.0025 = 0.0125
  // and mouseY 1 moves pitch by 4 × 0.0015 = 0.006.
  v.accelHorizontal = 0.0025f;
  v.accelVertical = 0.0015f;
  v.now = kNow;
  return v;
}

VehicleCameraOrbit BaseOrbit() {
  // The camera and vehicle match BaseView, so the step continues this orbit. A different camera
  // starts a new one, as the last edge case shows. A yaw of 0.5 is large enough that the step
  // writes a camera.
  VehicleCameraOrbit o;
  o.camera = 0x1000;
  o.vehicle = 0x2000;
  o.yaw = 0.5f;
  o.lastMouseTime = kNow;
  o.lastFrameTime = kNow - 33;
  return o;
}

// asin(2 / sqrt(40)) ≈ 0.3218 rad is how far the base camera sits above the car's horizontal
// plane. The pitch clamp cases measure the stored pitch against it.
float Elevation() { return static_cast<float>(std::asin(2.0 / std::sqrt(40.0))); }

// Each row changes the base orbit, view and wall in arrange, then check inspects the step's result
// together with the wall's record of queries.
struct Case {
  const char* what;
  std::function<void(VehicleCameraOrbit&, OrbitView&, Wall&)> arrange;
  std::function<void(const OrbitResult&, const Wall&)> check;
};

TEST(VehicleOrbit, EdgeCases) {
  // exp(-(1 + 8 × 0.3) × 0.1) = exp(-0.34) ≈ 0.7118. This is the factor by which a speed of 0.3
  // shrinks both offsets over a 0.1 s frame.
  const float k034 = static_cast<float>(std::exp(-(1.0f + 8.0f * 0.3f) * 0.1f));
  const Case cases[] = {
      {"mouse ignored while the game disables the controls",
       [](VehicleCameraOrbit& o, OrbitView& v, Wall&) {
         v.mouseX = 5;
         v.controlsDisabled = true;
         o.lastMouseTime = kNow - 100;
       },
       [](const OrbitResult& r, const Wall&) {
         EXPECT_FLOAT_EQ(r.orbit.yaw, 0.5f);
         EXPECT_EQ(r.orbit.lastMouseTime, kNow - 100);  // the swing-back timer keeps running
       }},
      {"mouse turns the offsets",
       [](VehicleCameraOrbit&, OrbitView& v, Wall&) {
         v.mouseX = 2;
         v.mouseY = 1;
       },
       [](const OrbitResult& r, const Wall&) {
         // Positive mouseX lowers yaw: 0.5 - 0.0125 = 0.4875. lastMouseTime then moves to kNow.
         EXPECT_FLOAT_EQ(r.orbit.yaw, 0.5f - 2 * 2.5f * 0.0025f);
         EXPECT_NEAR(r.orbit.pitch, 4.0f * 0.0015f, 1e-6);  // through the elevation and back
         EXPECT_EQ(r.orbit.lastMouseTime, kNow);
       }},
      {"no swing back at speed 0.05",
       [](VehicleCameraOrbit& o, OrbitView& v, Wall&) {
         // The mouse has been idle for 2 s. A 1.5 s idle still holds the offsets, so this case
         // tests only the speed: 0.05 does not start the swing back, while 0.3 does.
         o.lastMouseTime = kNow - 2000;
         o.lastFrameTime = kNow - 100;
         v.moveSpeedX = 0.05f;
       },
       [](const OrbitResult& r, const Wall&) { EXPECT_FLOAT_EQ(r.orbit.yaw, 0.5f); }},
      {"swing back at speed 0.3 over 0.1 s",
       [](VehicleCameraOrbit& o, OrbitView& v, Wall&) {
         o.lastMouseTime = kNow - 2000;
         o.lastFrameTime = kNow - 100;
         o.pitch = 0.1f;
         v.moveSpeedY = 0.3f;
       },
       [k034](const OrbitResult& r, const Wall&) {
         EXPECT_NEAR(k034, std::exp(-0.34), 1e-6);
         // 0.5 × 0.7118 ≈ 0.3559 for yaw and 0.1 × 0.7118 ≈ 0.0712 for pitch. Both offsets decay
         // by the same factor.
         EXPECT_FLOAT_EQ(r.orbit.yaw, 0.5f * k034);
         EXPECT_FLOAT_EQ(r.orbit.pitch, 0.1f * k034);
       }},
      {"a long frame counts as 0.1 s",
       [](VehicleCameraOrbit& o, OrbitView& v, Wall&) {
         o.lastMouseTime = kNow - 2000;
         // A 700 ms gap is capped at 0.1 s, so the result equals the 0.1 s case. The frame time
         // still advances to kNow.
         o.lastFrameTime = kNow - 700;
         v.moveSpeedY = 0.3f;
       },
       [k034](const OrbitResult& r, const Wall&) {
         EXPECT_FLOAT_EQ(r.orbit.yaw, 0.5f * k034);
         EXPECT_EQ(r.orbit.lastFrameTime, kNow);
       }},
      {"speed above 0.6 swings back as 0.6",
       [](VehicleCameraOrbit& o, OrbitView& v, Wall&) {
         o.lastMouseTime = kNow - 2000;
         o.lastFrameTime = kNow - 100;
         // The two speeds form a vector of length 1.0. The expected factor is the one for 0.6:
         // exp(-(1 + 4.8) × 0.1) = exp(-0.58) ≈ 0.560.
         v.moveSpeedX = 0.6f;
         v.moveSpeedY = 0.8f;
       },
       [](const OrbitResult& r, const Wall&) {
         EXPECT_FLOAT_EQ(r.orbit.yaw, 0.5f * static_cast<float>(std::exp(-(1.0f + 8.0f * 0.6f) * 0.1f)));
       }},
      {"mouse input 1.5 s ago still holds the offsets",
       [](VehicleCameraOrbit& o, OrbitView& v, Wall&) {
         o.lastMouseTime = kNow - 1500;
         o.lastFrameTime = kNow - 100;
         v.moveSpeedY = 0.3f;
       },
       [](const OrbitResult& r, const Wall&) { EXPECT_FLOAT_EQ(r.orbit.yaw, 0.5f); }},
      {"the first frame has no time to swing back in",
       [](VehicleCameraOrbit& o, OrbitView& v, Wall&) {
         // Zero times mean no earlier frame. The mouse would count as long idle, but with no
         // previous frame there is no time span to decay over.
         o.lastMouseTime = 0;
         o.lastFrameTime = 0;
         v.moveSpeedY = 0.3f;
       },
       [](const OrbitResult& r, const Wall&) {
         EXPECT_FLOAT_EQ(r.orbit.yaw, 0.5f);
         EXPECT_EQ(r.orbit.lastFrameTime, kNow);
       }},
      {"pitch cut back at elevation 1.2", [](VehicleCameraOrbit& o, OrbitView&, Wall&) { o.pitch = -2; },
       [](const OrbitResult& r, const Wall&) {
         // Elevation is Elevation() - pitch, and pitch -2 would raise it above 1.2 rad. The stored
         // pitch becomes 0.3218 - 1.2 ≈ -0.878, and the camera height is sqrt(40) × sin 1.2 ≈
         // 5.895.
         EXPECT_FLOAT_EQ(r.orbit.pitch, Elevation() - 1.2f);
         EXPECT_NEAR(r.source.z, std::sqrt(40.0) * std::sin(1.2), 1e-4);
       }},
      {"pitch cut back at elevation -0.17", [](VehicleCameraOrbit& o, OrbitView&, Wall&) { o.pitch = 1; },
       [](const OrbitResult& r, const Wall&) {
         // Pitch 1 would bring the elevation to about -0.678. It is held at -0.17 instead, so the
         // stored pitch becomes about 0.4918 and the camera sits about 1.07 below the pivot.
         EXPECT_FLOAT_EQ(r.orbit.pitch, Elevation() + 0.17f);
         EXPECT_NEAR(r.source.z, std::sqrt(40.0) * std::sin(-0.17), 1e-4);
       }},
      {"a wall stops the camera 0.3 short of it",
       [](VehicleCameraOrbit&, OrbitView&, Wall& w) {
         w.present = true;
         w.distance = 3;
       },
       [](const OrbitResult& r, const Wall&) {
         // The pivot is the origin here, so the camera's distance from the origin is 3 - 0.3 =
         // 2.7.
         EXPECT_NEAR(std::sqrt(r.source.x * r.source.x + r.source.y * r.source.y + r.source.z * r.source.z), 2.7, 1e-5);
       }},
      {"a wall close by keeps the camera 0.8 from the pivot",
       [](VehicleCameraOrbit&, OrbitView&, Wall& w) {
         w.present = true;
         w.distance = 0.9f;
       },
       [](const OrbitResult& r, const Wall&) {
         // 0.9 - 0.3 = 0.6 would be nearer than the 0.8 minimum, so the camera stops at 0.8.
         EXPECT_NEAR(std::sqrt(r.source.x * r.source.x + r.source.y * r.source.y + r.source.z * r.source.z), 0.8, 1e-5);
       }},
      {"tiny offsets are zeroed and the camera left alone",
       [](VehicleCameraOrbit& o, OrbitView&, Wall&) {
         // Both offsets are small enough to count as none. They are zeroed, no frame is written
         // and the wall is never queried.
         o.yaw = 0.0019f;
         o.pitch = -0.001f;
       },
       [](const OrbitResult& r, const Wall& w) {
         EXPECT_FALSE(r.write);
         EXPECT_EQ(r.orbit.yaw, 0.0f);
         EXPECT_EQ(r.orbit.pitch, 0.0f);
         EXPECT_EQ(w.calls, 0);
       }},
      {"a camera 0.5 from the pivot is left alone",
       [](VehicleCameraOrbit&, OrbitView& v, Wall&) {
         // At 0.5 or 200 from the car, the step writes nothing and keeps the yaw as it was rather
         // than zeroing it.
         v.source = {0, -0.5f, 0};
         v.front = {0, 1, 0};
       },
       [](const OrbitResult& r, const Wall&) {
         EXPECT_FALSE(r.write);
         EXPECT_FLOAT_EQ(r.orbit.yaw, 0.5f);
       }},
      {"a camera 200 from the pivot is left alone",
       [](VehicleCameraOrbit&, OrbitView& v, Wall&) {
         v.source = {0, -200, 0};
         v.front = {0, 1, 0};
       },
       [](const OrbitResult& r, const Wall&) {
         EXPECT_FALSE(r.write);
         EXPECT_FLOAT_EQ(r.orbit.yaw, 0.5f);
       }},
      {"non-finite offsets reset the orbit", [](VehicleCameraOrbit& o, OrbitView&, Wall&) { o.pitch = kNan; },
       [](const OrbitResult& r, const Wall&) {
         // One NaN offset clears the whole orbit, camera and vehicle included, and nothing is
         // written.
         EXPECT_FALSE(r.write);
         EXPECT_EQ(r.orbit.camera, 0u);
         EXPECT_EQ(r.orbit.vehicle, 0u);
         EXPECT_EQ(r.orbit.yaw, 0.0f);
         EXPECT_EQ(r.orbit.pitch, 0.0f);
         EXPECT_EQ(r.orbit.lastMouseTime, 0u);
       }},
      {"non-finite mouse input is no input",
       [](VehicleCameraOrbit& o, OrbitView& v, Wall&) {
         // A NaN in mouseX drops the finite mouseY as well. The timer is not refreshed, so it
         // reads 10 ms ago.
         v.mouseX = kNan;
         v.mouseY = 1;
         o.lastMouseTime = kNow - 10;
       },
       [](const OrbitResult& r, const Wall&) {
         EXPECT_FLOAT_EQ(r.orbit.yaw, 0.5f);
         EXPECT_EQ(r.orbit.lastMouseTime, kNow - 10);
       }},
      {"another camera starts a new orbit", [](VehicleCameraOrbit&, OrbitView& v, Wall&) { v.camera = 0x1100; },
       [](const OrbitResult& r, const Wall&) {
         // The stored orbit takes the new camera with zero offsets and writes nothing on this
         // frame.
         EXPECT_FALSE(r.write);
         EXPECT_EQ(r.orbit.camera, 0x1100u);
         EXPECT_EQ(r.orbit.yaw, 0.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from fresh base values and a fresh wall, so no case sees state left by an
    // earlier one. SCOPED_TRACE names the case in any failure.
    VehicleCameraOrbit o = BaseOrbit();
    OrbitView v = BaseView();
    Wall w;
    c.arrange(o, v, w);
    c.check(camera::StepVehicleCameraOrbit(o, v, &WallLineOfSight, &w), w);
  }
}

// The camera placed on the turned direction: the pivot is the point of the
// line of sight nearest to the car, the line of sight runs from it to the
// wanted place with the distance kept, and the written and saved Sources are
// remembered for the next frame.
TEST(VehicleOrbit, PlacesTheCameraOnTheTurnedDirection) {
  Wall w;
  const OrbitView v = BaseView();
  const OrbitResult r = camera::StepVehicleCameraOrbit(BaseOrbit(), v, &WallLineOfSight, &w);
  ASSERT_TRUE(r.write);
  const double e = std::asin(2.0 / std::sqrt(40.0));
  // atan2(-6, 0) = -π/2 is the camera's direction from the pivot around the vertical axis, and the
  // stored yaw 0.5 is added to it. The elevation e stays the same because pitch is 0.
  const double a = std::atan2(-6.0, 0.0) + 0.5;
  const double u[3] = {std::cos(a) * std::cos(e), std::sin(a) * std::cos(e), std::sin(e)};
  const double radius = std::sqrt(40.0);
  EXPECT_NEAR(r.source.x, radius * u[0], 1e-5);
  EXPECT_NEAR(r.source.y, radius * u[1], 1e-5);
  // The distance sqrt(40) from the pivot is kept. Only the direction u changes.
  EXPECT_NEAR(r.source.z, radius * u[2], 1e-5);
  EXPECT_NEAR(r.front.x, -u[0], 1e-6);
  EXPECT_NEAR(r.front.y, -u[1], 1e-6);
  EXPECT_NEAR(r.front.z, -u[2], 1e-6);
  const double h = std::sqrt(u[0] * u[0] + u[1] * u[1]);
  EXPECT_NEAR(r.up.x, -u[0] * u[2] / h, 1e-6);
  EXPECT_NEAR(r.up.y, -u[1] * u[2] / h, 1e-6);
  // Up is the unit vector at right angles to front in the vertical plane through it, with a
  // positive z part. h is the horizontal length of u.
  EXPECT_NEAR(r.up.z, h, 1e-6);
  // Exactly one line-of-sight query is made, and it starts at the pivot, the origin.
  EXPECT_EQ(w.calls, 1);
  EXPECT_NEAR(w.from.x, 0, 1e-6);
  EXPECT_NEAR(w.from.y, 0, 1e-6);
  EXPECT_NEAR(w.to.x, r.source.x, 1e-5);
  EXPECT_EQ(r.orbit.orbitCount, 1u);
  EXPECT_TRUE(r.orbit.restorePending);
  // savedSource holds the camera's own place before the orbit moved it, and writtenSource holds
  // the place this step wrote. orbitCount and restorePending are set on the first written frame.
  EXPECT_EQ(r.orbit.savedSource.y, -6.0f);
  EXPECT_EQ(r.orbit.writtenSource.x, r.source.x);
  // The pivot follows the line of sight: a car off to the side moves it.
  OrbitView side = v;
  // The line of sight still runs along x = 0, and its point nearest to (3, 0, 0) is the origin. So
  // the query still starts at x = 0.
  side.vehiclePosition = {3, 0, 0};
  const OrbitResult s = camera::StepVehicleCameraOrbit(BaseOrbit(), side, &WallLineOfSight, &w);
  EXPECT_NEAR(w.from.x, 0, 1e-6);
  EXPECT_TRUE(s.write);
}

// Whatever the mouse, speeds and geometry, a camera the orbit writes looks
// along a unit direction with a unit up at right angles to it, never upside
// down.
TEST(VehicleOrbit, WrittenFramesAreOrthonormalAndUpright) {
  // A fixed seed makes all 5000 trials the same on every run.
  std::mt19937 random(20261214);
  std::uniform_real_distribution<float> unit(-1, 1);
  int written = 0;
  for (int i = 0; i < 5000; ++i) {
    OrbitView v = BaseView();
    v.vehiclePosition = {unit(random) * 100, unit(random) * 100, unit(random) * 20};
    const Vec3f offset = {unit(random) * 20, unit(random) * 20, unit(random) * 8};
    v.source = {v.vehiclePosition.x + offset.x, v.vehiclePosition.y + offset.y, v.vehiclePosition.z + offset.z};
    // Front points roughly back at the car, with up to 3 of jitter per axis. This means it often
    // misses the car.
    Vec3f f = {-offset.x + unit(random) * 3, -offset.y + unit(random) * 3, -offset.z + unit(random) * 3};
    const float n = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    if (n < 1e-3f) continue;
    v.front = {f.x / n, f.y / n, f.z / n};
    v.mouseX = unit(random) * 40;
    v.mouseY = unit(random) * 40;
    v.moveSpeedX = unit(random);
    v.moveSpeedY = unit(random);
    v.fov = 40 + 40 * (unit(random) + 1);
    // Controls are disabled in about one trial in five, and a wall is present in about one in
    // three.
    v.controlsDisabled = random() % 5 == 0;
    VehicleCameraOrbit o = BaseOrbit();
    o.yaw = unit(random) * 4;
    o.pitch = unit(random) * 2;
    o.lastMouseTime = kNow - static_cast<uint64_t>(random() % 4000);
    Wall w;
    w.present = random() % 3 == 0;
    w.distance = (unit(random) + 1) * 10;
    const OrbitResult r = camera::StepVehicleCameraOrbit(o, v, &WallLineOfSight, &w);
    // Frames that are not written carry no camera to check.
    if (!r.write) continue;
    ++written;
    const Vec3f& F = r.front;
    const Vec3f& U = r.up;
    EXPECT_NEAR(F.x * F.x + F.y * F.y + F.z * F.z, 1.0f, 1e-5f);
    EXPECT_NEAR(U.x * U.x + U.y * U.y + U.z * U.z, 1.0f, 1e-5f);
    EXPECT_NEAR(U.x * F.x + U.y * F.y + U.z * F.z, 0.0f, 1e-5f);
    // A non-negative up.z is the test's meaning of "never upside down".
    EXPECT_GE(U.z, 0.0f);
    // Stopping at the first failure keeps one bad frame from producing thousands of repeated
    // messages.
    if (::testing::Test::HasFailure()) break;
  }
  // This makes sure that enough trials actually wrote a frame for the checks above to mean
  // something.
  EXPECT_GT(written, 1000);
}

}  // namespace

namespace {

// A fresh orbit and the mouse 8 to the left at FOV 80: yaw 0.05 about the car
// at the origin, seen from 6 behind and 2 above. The DLL host expects the
// same numbers from the shipped DLL.
TEST(VehicleOrbit, TheFirstFrameOfAMouseTurn) {
  OrbitView v = BaseView();
  v.mouseX = -8;
  Wall w;
  // The step starts from a default-constructed orbit, yet a frame is written on this first call.
  const OrbitResult r = camera::StepVehicleCameraOrbit(VehicleCameraOrbit{}, v, &WallLineOfSight, &w);
  ASSERT_TRUE(r.write);
  // -(-8) × 2.5 × 0.0025 = 0.05.
  EXPECT_FLOAT_EQ(r.orbit.yaw, 0.05f);
  // The horizontal radius 6 is turned by 0.05 rad: 6 sin 0.05 ≈ 0.29988 and -6 cos 0.05 ≈
  // -5.99250, with the height of 2 kept. Front is -source / sqrt(40), and up.z is 6 / sqrt(40) ≈
  // 0.94868.
  const float expected[9] = {0.2998750f,  -5.9925016f, 2.0f,       -0.0474144f, 0.9474977f,
                             -0.3162278f, -0.0158048f, 0.3158326f, 0.9486833f};
  const float got[9] = {r.source.x, r.source.y, r.source.z, r.front.x, r.front.y, r.front.z, r.up.x, r.up.y, r.up.z};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(got[i], expected[i], 1e-5) << i;
}

}  // namespace
