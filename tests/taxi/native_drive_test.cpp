// The native drive on the taxi street: a step with D hands the drive its
// route and speed, the drive writes the cab's move and turn speeds, and the
// street's kinematic stand-in for the physics carries them out between
// frames of 20 ms (the game's time step of 1).
#include "taxi/native_drive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "club/state.h"
#include "game/game_addr.h"
#include "platform/clock.h"
#include "platform/host/host_platform.h"
#include "taxi/game_layout.h"
#include "taxi/state.h"
#include "tests/support/allocation_count.h"
#include "tests/support/taxi_world.h"

namespace {

using sim::TaxiStreet;
using taxi::Vec2;
using taxi::Vec3;
using taxiworld::TaxiWorld;

constexpr float kFrame = 0.02f;

taxi::TaxiDriveState& Drive() { return taxi::Taxi().drive; }

// The cab's speed along its heading in m/s, as the drive last wrote it.
float CabSpeed(const CVehicle* cab) {
  const Vec2 m = TaxiStreet::MoveSpeedOf(cab);
  const Vec2 f = TaxiStreet::ForwardOf(cab);
  return 50.0f * (m.x * f.x + m.y * f.y);
}

float Heading(const CVehicle* cab) {
  const Vec2 f = TaxiStreet::ForwardOf(cab);
  return std::atan2(-f.x, f.y);
}

// Turns the cab's matrix to the heading (the game's convention).
void SetHeading(CVehicle* cab, float heading) {
  const Vec3 p = TaxiStreet::PositionOf(cab);
  TaxiStreet::Place(cab, p, {-std::sin(heading), std::cos(heading)});
}

// A drive step north along x = 0 from the cab at the origin.
std::string DriveStep(uint64_t id, float speed, float length = 100.0f) {
  return "QLTW2 " + std::to_string(id) + " 2 0 0 0 0 " + std::to_string(length) + " 0 E D " + std::to_string(speed);
}

// A frame of the taxi, then 20 ms of the street's physics.
void Tick(TaxiWorld& world) {
  world.Frame(20);
  world.street().Step(kFrame);
}

TEST(DriveTaxi, AStepThenSilence) {
  TaxiWorld world;
  world.WriteStep(DriveStep(1, 10));
  const uint64_t start = world.Now();
  float previous = 0.0f;
  bool braked = false;
  std::vector<std::string> resetAt;
  while (world.Now() - start <= 3100) {
    const uint64_t age = world.Now() - start;
    Tick(world);
    const float speed = CabSpeed(world.cab());
    if (age <= 700) {
      EXPECT_GE(speed, previous) << age;  // towards D
      EXPECT_NE(Drive().lastDriveStepTick, 0u);
    } else if (age <= 3000) {
      EXPECT_LE(speed, previous) << age;  // braking
      braked = braked || speed < previous;
    }
    previous = speed;
  }
  EXPECT_GT(CabSpeed(world.cab()), -1e-6f);
  EXPECT_TRUE(braked);
  EXPECT_EQ(CabSpeed(world.cab()), 0.0f);
  // Reset: nothing is written any more.
  EXPECT_EQ(Drive().lastDriveStepTick, 0u);
  EXPECT_EQ(Drive().agentCount, -1);
  TaxiStreet::SetMoveSpeed(world.cab(), {0, 0.1f});
  for (int i = 0; i < 10; ++i) world.Frame(20);
  EXPECT_FLOAT_EQ(TaxiStreet::MoveSpeedOf(world.cab()).y, 0.1f);
  EXPECT_EQ(world.LogLines("Taxi drive: native driving").size(), 1u);
}

TEST(DriveTaxi, AFastCabIsBrakedToAStopBeforeTheReset) {
  TaxiWorld world;
  TaxiStreet::SetMoveSpeed(world.cab(), {0, 0.5f});  // 25 m/s
  world.WriteStep(DriveStep(1, 25));
  const uint64_t start = world.Now();
  while (world.Now() - start <= 3100) Tick(world);
  // Still rolling at 3000 ms, so the drive goes on braking.
  EXPECT_NE(Drive().lastDriveStepTick, 0u);
  EXPECT_GT(CabSpeed(world.cab()), 1.0f);
  uint64_t stoppedAt = 0;
  while (world.Now() - start <= 8000 && Drive().lastDriveStepTick != 0) {
    Tick(world);
    if (!stoppedAt && CabSpeed(world.cab()) == 0.0f) stoppedAt = world.Now();
  }
  EXPECT_EQ(Drive().lastDriveStepTick, 0u);
  EXPECT_EQ(CabSpeed(world.cab()), 0.0f);
  // The reset comes on the frame after the one that wrote 0.
  EXPECT_EQ(world.Now() - stoppedAt, 20u);
  const std::vector<std::string> braking = world.LogLines("Taxi drive: braking the cab to a stop");
  ASSERT_EQ(braking.size(), 1u);
  EXPECT_EQ(braking[0].rfind("Taxi drive: braking the cab to a stop reason=no-drive-step speed=", 0), 0u) << braking[0];
}

TEST(DriveTaxi, TheFirstFrameTakesTheMeasuredSpeed) {
  struct Case {
    const char* name;
    Vec2 move;  // per 1/50 s
    float low, high;
  } cases[] = {
      {"rolling forward at 10 m/s", {0, 0.2f}, 9.5f, 10.5f},
      {"rolling backwards", {0, -0.2f}, 0.0f, 0.5f},
      {"rolling sideways", {0.2f, 0}, 0.0f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaxiWorld world;
    TaxiStreet::SetMoveSpeed(world.cab(), c.move);
    world.WriteStep(DriveStep(1, 10));
    world.Frame(20);
    EXPECT_TRUE(Drive().started);
    EXPECT_GE(Drive().currentSpeed, c.low);
    EXPECT_LE(Drive().currentSpeed, c.high);
  }
}

// Two driven frames with the cab turned by hand in between: the drive's
// command of the first, what the "physics" achieved, and the make-up of the
// second.
struct MakeUp {
  float commanded;  // rad over the first frame
  float heading2;   // after the second frame
  float applied;    // the make-up sum
};

MakeUp TurnShortBy(TaxiWorld& world, float shortfall, Vec2 moveBefore2) {
  // A route 3 m to the left: the cab steers left.
  world.WriteStep("QLTW2 1 2 -3 0 0 -3 100 0 E D 10");
  TaxiStreet::SetMoveSpeed(world.cab(), {0, 0.2f});
  world.Frame(20);
  const float rate = Drive().previousYawRate;
  const float commanded = rate * Drive().previousFrameStep;
  const float before = Heading(world.cab());
  SetHeading(world.cab(), before + commanded - shortfall);
  TaxiStreet::SetMoveSpeed(world.cab(), moveBefore2);
  world.Frame(20);
  return {commanded, Heading(world.cab()) - (before + commanded - shortfall), Drive().makeUpSum};
}

TEST(DriveTaxi, YawMakeUp) {
  {
    SCOPED_TRACE("0.05 rad short: 0.03 made up");
    TaxiWorld world;
    const MakeUp m = TurnShortBy(world, 0.05f, {0, 0.2f});
    EXPECT_GE(std::fabs(m.commanded / 0.02f), 0.02f);
    EXPECT_NEAR(m.heading2, 0.03f, 1e-5f);
    EXPECT_NEAR(m.applied, 0.03f, 1e-5f);
    EXPECT_EQ(world.street().matrixUpdates, 1);
    EXPECT_EQ(world.street().frameUpdates, 1);
    // Turned as told next time: no make-up, the rest was not carried over.
    SetHeading(world.cab(), Heading(world.cab()) + Drive().previousYawRate * Drive().previousFrameStep);
    world.Frame(20);
    EXPECT_NEAR(Drive().makeUpSum, 0.03f, 1e-5f);
    EXPECT_EQ(world.street().matrixUpdates, 1);
  }
  {
    SCOPED_TRACE("0.01 rad short: all of it");
    TaxiWorld world;
    const MakeUp m = TurnShortBy(world, 0.01f, {0, 0.2f});
    EXPECT_NEAR(m.heading2, 0.01f, 1e-5f);
  }
  {
    SCOPED_TRACE("below 1 m/s: none, but the sums grow");
    TaxiWorld world;
    const MakeUp m = TurnShortBy(world, 0.05f, {0, 0.019f});
    EXPECT_NEAR(m.heading2, 0.0f, 1e-6f);
    EXPECT_EQ(m.applied, 0.0f);
    EXPECT_EQ(world.street().matrixUpdates, 0);
    EXPECT_NEAR(Drive().commandedTurnSum, std::fabs(m.commanded), 1e-6f);
    EXPECT_NEAR(Drive().achievedTurnSum, -std::fabs(m.commanded - 0.05f), 1e-6f);
  }
}

TEST(DriveTaxi, WriteBack) {
  TaxiWorld world;
  world.WriteStep("QLTW2 1 2 -3 0 0 -3 100 0 E D 10");
  TaxiStreet::SetMoveSpeed(world.cab(), {0, 0.2f});
  // The bit of value 4 of the flag byte is cleared every driven frame.
  TaxiStreet::SetCollidable(world.cab(), true);
  const uint8_t flags = TaxiStreet::Flags51(world.cab());
  taxi::layout::SetField<uint8_t>(world.cab(), taxi::layout::kFlags51, static_cast<uint8_t>(flags | 0x04));
  world.Frame(20);
  EXPECT_EQ(TaxiStreet::Flags51(world.cab()), flags & ~0x04);
  const Vec2 f = TaxiStreet::ForwardOf(world.cab());
  const Vec2 m = TaxiStreet::MoveSpeedOf(world.cab());
  EXPECT_NEAR(m.x, Drive().currentSpeed * f.x / 50.0f, 1e-6f);
  EXPECT_NEAR(m.y, Drive().currentSpeed * f.y / 50.0f, 1e-6f);
  EXPECT_GT(Drive().previousYawRate, 0.0f);  // toward the route on the left
  EXPECT_FLOAT_EQ(TaxiStreet::TurnSpeedOf(world.cab()), Drive().previousYawRate / 50.0f);
}

TEST(DriveTaxi, WhatPausesTheDrive) {
  struct Case {
    const char* name;
    void (*change)(TaxiWorld&);
  } cases[] = {
      {"a driver at the wheel", [](TaxiWorld& w) { TaxiStreet::SetDriver(w.cab(), w.player()); }},
      {"on its side",
       [](TaxiWorld& w) {
         TaxiStreet::Place(w.cab(), {0, 0, 0}, {0.1f, 0.1f});
       }},
      {"its slot freed", [](TaxiWorld& w) { w.street().FreeVehicle(w.cab()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaxiWorld world;
    world.WriteStep(DriveStep(1, 10));
    world.Frame(20);
    c.change(world);
    TaxiStreet::SetMoveSpeed(world.cab(), {0.05f, 0.05f});
    world.Frame(20);
    EXPECT_FLOAT_EQ(TaxiStreet::MoveSpeedOf(world.cab()).x, 0.05f);
    EXPECT_NE(Drive().lastDriveStepTick, 0u);  // paused, not reset
  }
}

// A controller that keeps sending drive steps every 200 ms, each from the
// route's start `startY` on x = 0.
void SendFrom(TaxiWorld& world, uint64_t& id, float startY) {
  world.WriteStep("QLTW2 " + std::to_string(id++) + " 2 0 " + std::to_string(startY) + " 0 0 " +
                  std::to_string(startY + 100.0f) + " 0 E D 10");
}

// Frames of 20 ms (a step every 10th) until the drive has said it brakes
// and the cab stands, at most `boundMs`: whether it braked all the way,
// never speeding up, to exactly 0.
bool BrakedToAStop(TaxiWorld& world, CVehicle* cab, uint64_t& id, float startY, uint64_t boundMs) {
  const uint64_t start = world.Now();
  float previous = CabSpeed(cab);
  bool braking = false;
  for (int frame = 0; world.Now() - start <= boundMs; ++frame) {
    if (frame % 10 == 0) SendFrom(world, id, startY);
    Tick(world);
    const float speed = CabSpeed(cab);
    braking = braking || Drive().stopping;
    if (braking && speed > previous + 1e-6f) return false;
    if (braking && speed == 0.0f && !Drive().stopping) return true;
    previous = speed;
  }
  return false;
}

// Whatever ends the drive of a rolling cab brakes it first; a found cab is
// driven only while the drive lets no other one roll.
TEST(DriveTaxi, TheCabHeldIsBrakedBeforeAnyOtherIsTakenOrTheDriveStops) {
  using taxi::DriveHold;
  struct Case {
    const char* name;
    taxi::DriveHoldSituation s;  // off, overdue, found, found is held, held moving
    DriveHold hold;
    const char* reason;  // of a brake
  } cases[] = {
      {"the held cab found again", {false, false, true, true, true}, DriveHold::kDriveFound, nullptr},
      {"the held cab found standing", {false, false, true, true, false}, DriveHold::kDriveFound, nullptr},
      {"a cab found, none rolling", {false, false, true, false, false}, DriveHold::kDriveNewCab, nullptr},
      {"another cab found while one rolls", {false, false, true, false, true}, DriveHold::kBrakeHeld, "other-cab"},
      {"no cab found while one rolls", {false, false, false, false, true}, DriveHold::kBrakeHeld, "cab-not-found"},
      {"no step for 3 s", {false, true, true, true, true}, DriveHold::kBrakeHeld, "no-drive-step"},
      {"the taxi switched off", {true, false, true, true, true}, DriveHold::kBrakeHeld, "taxi-off"},
      {"switched off, nothing rolling", {true, false, true, true, false}, DriveHold::kLetGo, nullptr},
      {"overdue, nothing rolling", {false, true, true, false, false}, DriveHold::kLetGo, nullptr},
      {"nothing found, nothing rolling", {false, false, false, false, false}, DriveHold::kLetGo, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(taxi::ChooseDriveHold(c.s), c.hold);
    if (c.reason) {
      EXPECT_STREQ(taxi::DriveBrakeReason(c.s), c.reason);
    }
  }
}

// The drive lets go of the cab it moves while the controller's steps keep
// coming: the cab is braked to a stop first, said once with the reason,
// and then left standing to the game.
TEST(DriveTaxi, ACabLetGoOfWhileMovingIsBrakedToAStop) {
  struct Case {
    const char* name;
    const char* reason;
    float startY;                     // where the controller's routes start after the change
    CVehicle* (*change)(TaxiWorld&);  // the cab the steps find after it, if any
  } cases[] = {
      // Every route starts more than 20 m behind the cab: 3 s after a step
      // last found it.
      {"no step finds the cab", "cab-not-found", -30.0f, [](TaxiWorld&) -> CVehicle* { return nullptr; }},
      // The routes start at a second cab standing there.
      {"a step finds another cab", "other-cab", -30.0f,
       [](TaxiWorld& w) {
         return w.street().AddVehicle(188, {0, -30, 0});
       }},
      {"the taxi switched off", "taxi-off", 0.0f,
       [](TaxiWorld&) -> CVehicle* {
         club::Club().LocalCrowd = 0;
         return nullptr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaxiWorld world;
    TaxiStreet::Place(world.player(), {12, -8, 0});
    TaxiStreet::SetMoveSpeed(world.cab(), {0, 0.2f});  // 10 m/s
    uint64_t id = 1;
    for (int frame = 0; frame < 50; ++frame) {
      if (frame % 10 == 0) SendFrom(world, id, std::max(TaxiStreet::PositionOf(world.cab()).y - 5.0f, 0.0f));
      Tick(world);
    }
    ASSERT_GT(CabSpeed(world.cab()), 9.0f);
    CVehicle* other = c.change(world);
    EXPECT_TRUE(BrakedToAStop(world, world.cab(), id, c.startY, 6000));
    EXPECT_EQ(world.LogLines("Taxi drive: braking the cab to a stop reason=").size(), 1u);
    EXPECT_EQ(world.LogLines(std::string("Taxi drive: braking the cab to a stop reason=") + c.reason).size(), 1u);
    // Standing, it is the game's again.
    TaxiStreet::SetMoveSpeed(world.cab(), {0.05f, 0.05f});
    for (int frame = 0; frame < 20; ++frame) {
      if (frame % 10 == 0) SendFrom(world, id, c.startY);
      Tick(world);
    }
    EXPECT_FLOAT_EQ(TaxiStreet::MoveSpeedOf(world.cab()).x, 0.05f);
    // The other cab is driven once the first stands, from its own motion.
    if (other) {
      EXPECT_GT(CabSpeed(other), 0.5f);
    }
  }
}

// A drive step from `from` 100 m the way `way` points.
std::string RouteStep(uint64_t id, Vec2 from, Vec2 way, float speed) {
  return "QLTW2 " + std::to_string(id) + " 2 " + std::to_string(from.x) + " " + std::to_string(from.y) + " 0 " +
         std::to_string(from.x + 100.0f * way.x) + " " + std::to_string(from.y + 100.0f * way.y) + " 0 E D " +
         std::to_string(speed);
}

// While the drive brakes a cab it lets go of, the controller's steps hand
// it routes that start elsewhere and run elsewhere: from another cab beside
// it, either side, away from its lane, or from where no cab stands. The
// braked cab is steered by the route it was last driven along, north on
// x = 0: it keeps its heading and its line until it stands, and a cab those
// steps found is driven once it does, not before. What it touches meanwhile
// is placed against that route too.
TEST(DriveTaxi, ACabBrakedToAStopKeepsTheRouteItWasDrivenAlong) {
  enum class LetGo {
    kOtherCab,       // the steps find the other cab at once
    kLaggingRoutes,  // routes 30 m behind the cab on its line until it brakes
    kSilence,        // no step until it brakes
    kTaxiOff,        // the taxi off until it brakes, then on again
  };
  struct Case {
    const char* name;
    const char* reason;
    LetGo letGo;
    float speed;    // m/s, driven before
    Vec2 start;     // where the routes during the brake start, from the cab
    bool cabThere;  // a cab stands there, facing their way
    Vec2 way;       // which way they run
    bool touched;   // a car 4 m ahead and 3 m right of the cab hits it as it brakes
  } cases[] = {
      {"another cab 15 m east, its route east", "other-cab", LetGo::kOtherCab, 10, {15, 0}, true, {1, 0}, false},
      {"another cab 15 m east, its route east, and a car hits the cab",
       "other-cab",
       LetGo::kOtherCab,
       10,
       {15, 0},
       true,
       {1, 0},
       true},
      {"another cab 15 m west, its route west", "other-cab", LetGo::kOtherCab, 10, {-15, 0}, true, {-1, 0}, false},
      {"another cab 15 m east, its route south", "other-cab", LetGo::kOtherCab, 10, {15, 0}, true, {0, -1}, false},
      {"another cab 15 m west, its route south", "other-cab", LetGo::kOtherCab, 10, {-15, 0}, true, {0, -1}, false},
      {"no step finds the cab, then routes run east from beside it",
       "cab-not-found",
       LetGo::kLaggingRoutes,
       10,
       {25, 0},
       false,
       {1, 0},
       false},
      // At 25 m/s the cab still rolls 3 s after the last drive step.
      {"no drive step for 3 s, then a step finds another cab",
       "no-drive-step",
       LetGo::kSilence,
       25,
       {15, 0},
       true,
       {1, 0},
       false},
      {"the taxi off, and on again with a step finding another cab",
       "taxi-off",
       LetGo::kTaxiOff,
       10,
       {-15, 0},
       true,
       {-1, 0},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaxiWorld world;
    CVehicle* cab = world.cab();
    TaxiStreet::Place(world.player(), {40, -40, 0});
    TaxiStreet::SetMoveSpeed(cab, {0, c.speed / 50.0f});
    uint64_t id = 1;
    auto cabY = [cab] { return TaxiStreet::PositionOf(cab).y; };
    for (int frame = 0; frame < 50; ++frame) {
      if (frame % 10 == 0) world.WriteStep(RouteStep(id++, {0, std::max(cabY() - 5.0f, 0.0f)}, {0, 1}, c.speed));
      Tick(world);
    }
    ASSERT_GT(CabSpeed(cab), c.speed - 1.0f);
    if (c.letGo == LetGo::kTaxiOff) club::Club().LocalCrowd = 0;

    CVehicle* other = nullptr;
    bool away = false;  // the routes run elsewhere
    Vec2 start{};
    float worstHeading = 0.0f, worstLine = 0.0f;
    bool braked = false, stood = false, otherMovedBefore = false, touched = false;
    for (int frame = 0, sinceStep = 0; frame < 500 && !stood; ++frame, ++sinceStep) {
      if (!away && (c.letGo == LetGo::kOtherCab || Drive().stopping)) {
        away = true;
        sinceStep = 0;
        start = {c.start.x, cabY() + c.start.y};
        if (c.cabThere) other = world.street().AddVehicle(188, {start.x, start.y, 0}, c.way);
        if (c.letGo == LetGo::kTaxiOff) club::Club().LocalCrowd = 1;
      }
      if (c.touched && !touched && Drive().stopping) {
        touched = true;
        const Vec3 p = TaxiStreet::PositionOf(cab);
        TaxiStreet::SetDamageEntity(cab, world.street().AddVehicle(150, {p.x + 3.0f, p.y + 4.0f, 0}));
      }
      if (sinceStep % 10 == 0) {
        if (away)
          world.WriteStep(RouteStep(id++, start, c.way, 10.0f));
        else if (c.letGo == LetGo::kLaggingRoutes)
          world.WriteStep(RouteStep(id++, {0, cabY() - 30.0f}, {0, 1}, 10.0f));
      }
      Tick(world);
      worstHeading = std::max(worstHeading, std::fabs(Heading(cab)));
      worstLine = std::max(worstLine, std::fabs(TaxiStreet::PositionOf(cab).x));
      braked = braked || Drive().stopping;
      stood = braked && !Drive().stopping && CabSpeed(cab) == 0.0f;
      otherMovedBefore = otherMovedBefore || (other && !stood && CabSpeed(other) != 0.0f);
    }
    ASSERT_TRUE(stood);
    EXPECT_LT(worstHeading, 0.02f);
    EXPECT_LT(worstLine, 0.05f);
    EXPECT_EQ(world.LogLines("Taxi drive: braking the cab to a stop reason=").size(), 1u);
    EXPECT_EQ(world.LogLines(std::string("Taxi drive: braking the cab to a stop reason=") + c.reason).size(), 1u);
    const std::vector<std::string> contacts = world.LogLines("Taxi contact: damage-entity vehicle model=150 ");
    if (c.touched) {
      ASSERT_EQ(contacts.size(), 1u);
      EXPECT_NE(contacts[0].find(" ahead=4.0 lateral=-3.0 "), std::string::npos) << contacts[0];
    } else {
      EXPECT_TRUE(contacts.empty());
    }
    if (!other) continue;
    EXPECT_FALSE(otherMovedBefore);
    for (int frame = 0; frame < 50; ++frame) {
      if (frame % 10 == 0) world.WriteStep(RouteStep(id++, start, c.way, 10.0f));
      Tick(world);
    }
    EXPECT_GT(CabSpeed(other), 0.5f);
  }
}

// The taxi switched off while its cab is braked: the cab is held by its
// pool handle, so a cab the game deleted, whose slot another cab took at
// the same address, or that got a driver is let go at once and never
// written to again; the drive forgets it 3 s after its last step.
TEST(DriveTaxi, ACabGoneWhileItIsBrakedIsLetGo) {
  struct Case {
    const char* name;
    void (*change)(TaxiWorld&);
  } cases[] = {
      {"its slot freed", [](TaxiWorld& w) { w.street().FreeVehicle(w.cab()); }},
      {"its slot taken by another cab", [](TaxiWorld& w) { w.street().ReuseVehicleSlot(w.cab()); }},
      {"a driver at the wheel", [](TaxiWorld& w) { TaxiStreet::SetDriver(w.cab(), w.player()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaxiWorld world;
    TaxiStreet::SetMoveSpeed(world.cab(), {0, 0.2f});
    world.WriteStep(DriveStep(1, 10));
    Tick(world);
    club::Club().LocalCrowd = 0;
    Tick(world);
    ASSERT_TRUE(Drive().stopping);
    c.change(world);
    TaxiStreet::SetMoveSpeed(world.cab(), {0.05f, 0.05f});
    for (int i = 0; i < 200; ++i) Tick(world);
    EXPECT_FLOAT_EQ(TaxiStreet::MoveSpeedOf(world.cab()).x, 0.05f);
    EXPECT_FLOAT_EQ(TaxiStreet::MoveSpeedOf(world.cab()).y, 0.05f);
    EXPECT_EQ(Drive().lastDriveStepTick, 0u);
  }
}

// The cab touching parked cars: `count` of them on top of it.
std::vector<CVehicle*> Touching(TaxiWorld& world, int count, Vec3 at = {2.0f, 0, 0}) {
  std::vector<CVehicle*> cars;
  for (int i = 0; i < count; ++i) cars.push_back(world.street().AddVehicle(150, at));
  return cars;
}

size_t BoxLines(const TaxiWorld& world) { return world.LogLines("Taxi contact: box").size(); }

TEST(DriveTaxi, BoxContacts) {
  {
    SCOPED_TRACE("one line per agent per 1500 ms");
    TaxiWorld world;
    world.WriteStep(DriveStep(1, 0));
    Touching(world, 1);
    // Not touching: 2.25 m to the side of the cab's 1 m half-width.
    world.street().AddVehicle(150, {4.35f, 0, 0});
    world.Frame(20);
    EXPECT_EQ(BoxLines(world), 1u);
    for (int i = 0; i < 70; ++i) world.Frame(20);  // 1420 ms later
    EXPECT_EQ(BoxLines(world), 1u);
    world.Frame(100);
    world.Frame(20);
    EXPECT_EQ(BoxLines(world), 2u);
    EXPECT_EQ(Drive().contacts, 2);
  }
  for (const bool sixtyFifth : {false, true}) {
    SCOPED_TRACE(sixtyFifth ? "the 65th agent pushes out the oldest" : "64 agents are remembered");
    TaxiWorld world(80);
    world.WriteStep(DriveStep(1, 0));
    const std::vector<CVehicle*> cars = Touching(world, 64);
    world.Frame(20);
    EXPECT_EQ(BoxLines(world), 64u);
    if (sixtyFifth) Touching(world, 1);
    world.Frame(20);
    EXPECT_EQ(BoxLines(world), sixtyFifth ? 65u : 64u);
    // Only the first car is still touching.
    for (size_t i = 1; i < cars.size(); ++i) TaxiStreet::Place(cars[i], {40, 40, 0});
    world.Frame(20);
    EXPECT_EQ(BoxLines(world), sixtyFifth ? 66u : 64u);
  }
}

TEST(DriveTaxi, DamageContacts) {
  TaxiWorld world;
  world.WriteStep(DriveStep(1, 0));
  CVehicle* near = world.street().AddVehicle(150, {0, 8, 0});
  CVehicle* far = world.street().AddVehicle(150, {0, 13, 0});
  auto damageLines = [&] { return world.LogLines("Taxi contact: damage-entity").size(); };
  TaxiStreet::SetDamageEntity(world.cab(), near);
  for (int i = 0; i < 5; ++i) world.Frame(20);
  EXPECT_EQ(damageLines(), 1u);
  // Farther than 12 m, or not a vehicle of the pool: remembered, not reported.
  TaxiStreet::SetDamageEntity(world.cab(), far);
  world.Frame(20);
  TaxiStreet::SetDamageEntity(world.cab(), world.player());
  world.Frame(20);
  EXPECT_EQ(damageLines(), 1u);
  EXPECT_EQ(Drive().lastHit, game::AddrOf(world.player()));
  // The same one again after none: reported again.
  TaxiStreet::SetDamageEntity(world.cab(), nullptr);
  world.Frame(20);
  TaxiStreet::SetDamageEntity(world.cab(), near);
  world.Frame(20);
  EXPECT_EQ(damageLines(), 2u);
}

TEST(DriveTaxi, ANonFiniteDecisionStopsTheCab) {
  TaxiWorld world;
  TaxiStreet::SetMoveSpeed(world.cab(), {0, 0.2f});
  world.WriteStep(DriveStep(1, 10));
  world.Frame(20);
  // The game's physics lost the cab's position.
  TaxiStreet::Place(world.cab(), {0, std::nanf(""), 0});
  world.Frame(20);
  EXPECT_EQ(TaxiStreet::MoveSpeedOf(world.cab()).x, 0.0f);
  EXPECT_EQ(TaxiStreet::MoveSpeedOf(world.cab()).y, 0.0f);
  EXPECT_EQ(TaxiStreet::TurnSpeedOf(world.cab()), 0.0f);
  EXPECT_EQ(Drive().currentSpeed, 0.0f);
  // Whatever follows, the game only ever gets finite figures, and the line
  // is said once per drive.
  for (int i = 0; i < 20; ++i) {
    world.Frame(20);
    EXPECT_TRUE(std::isfinite(TaxiStreet::MoveSpeedOf(world.cab()).x));
    EXPECT_TRUE(std::isfinite(TaxiStreet::MoveSpeedOf(world.cab()).y));
    EXPECT_TRUE(std::isfinite(TaxiStreet::TurnSpeedOf(world.cab())));
  }
  EXPECT_EQ(world.LogLines("Taxi drive: non-finite decision; cab stopped").size(), 1u);
  EXPECT_EQ(world.street().matrixUpdates, 0);
}

// Once its lists have grown, a driven frame with no line to log asks the
// heap for nothing.
TEST(DriveTaxi, AWarmDrivenFrameAllocatesNothing) {
  TaxiWorld world;
  for (float y : {10.0f, 30.0f, 50.0f}) world.street().AddVehicle(150, {-6, y, 0});
  world.street().AddPed(9, {8, 20, 0});
  world.WriteStep(DriveStep(1, 10));
  world.Frame(20);
  world.RemoveStep();
  auto frame = [&world] {
    platform::host::AdvanceTickMs(20);
    const uint64_t now = platform::TickCount64();
    taxi::Taxi().drive.lastDriveStepTick = now;
    taxi::Taxi().localCab.tick = now;
    taxi::DriveTaxi(now);
    world.street().Step(kFrame);
  };
  for (int i = 0; i < 20; ++i) frame();
  const size_t lines = world.Log().size();
  testing_support::StartCountingAllocations();
  for (int i = 0; i < 60; ++i) frame();
  EXPECT_EQ(testing_support::StopCountingAllocations(), 0);
  EXPECT_EQ(world.Log().size(), lines);
  EXPECT_EQ(Drive().agentCount, 5);  // the player on foot too
}

// A parked car just ahead of the standing cab, steps coming every 200 ms:
// the drive yields to it and, once it has stood for 3 s, backs off when the
// way behind is clear, or says why not; a summary every 2 s.
TEST(DriveTaxi, TheLinesOfADriveStuckBehindAParkedCar) {
  struct Case {
    const char* name;
    Vec3 player;
    std::vector<std::string> lines;  // without the summaries
  } cases[] = {
      {"clear behind",
       {12, -8, 0},
       {"Taxi drive: native driving of the local cab started",
        "Taxi drive: yielding to vehicle model=150 dist=2.5 (stationary) speed=0.0 limit=0.0",
        "Taxi drive: reverse start (stopped vehicle, model=150 gap=2.5, clear behind); backing off up to 5 m at "
        "1.5 m/s (#1)",
        "Taxi drive: yielding to vehicle model=150 dist=2.5 (stationary) speed=-0.1 limit=0.0",
        "Taxi drive: yielding to vehicle model=150 dist=6.8 speed=-1.5 limit=1.1",
        "Taxi drive: reverse stop (distance) after 4.8 m speed=-1.5 (aborts 0)"}},
      {"the player standing behind the cab",
       {0, -8, 0},
       {"Taxi drive: native driving of the local cab started",
        "Taxi drive: yielding to vehicle model=150 dist=2.5 (stationary) speed=0.0 limit=0.0",
        "Taxi drive: reverse refused (something behind); blocked front and back, waiting (refusals 1)",
        "Taxi drive: yielding to vehicle model=150 dist=2.5 (stationary) speed=0.0 limit=0.0",
        "Taxi drive: yielding to vehicle model=150 dist=2.5 (stationary) speed=0.0 limit=0.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaxiWorld world;
    world.street().AddVehicle(150, {0, 7.5f, 0});
    TaxiStreet::Place(world.player(), c.player);
    for (int frame = 0; frame < 400; ++frame) {
      if (frame % 10 == 0) world.WriteStep("QLTW2 " + std::to_string(frame / 10 + 1) + " 2 0 -15 0 0 100 0 E D 10");
      Tick(world);
    }
    std::vector<std::string> lines;
    size_t summaries = 0;
    for (const std::string& l : world.LogLines("Taxi drive:")) {
      if (l.rfind("Taxi drive: agents=", 0) == 0)
        ++summaries;
      else
        lines.push_back(l);
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(summaries, 4u);  // 8 s
  }
  // The summary's figures.
  TaxiWorld world;
  world.street().AddVehicle(150, {0, 7.5f, 0});
  world.WriteStep(DriveStep(1, 10));
  world.Frame(20);
  EXPECT_EQ(world.LogLines("Taxi drive: agents=").at(0),
            "Taxi drive: agents=2 vehicles=1 nearest ahead model=150 ahead=7.5 lateral=0.0 speed=0.0 target=10.0 "
            "pass=none lat=0.0 offLine=0.0 yawEff=-1.00 makeup=0.00");
}

// Behind a car at 5 m/s with a car parked in the pass lane: the cab waits,
// saying why each time the reason changes, and passes once the lane is
// free; the reverse, waiting and pass lines share 300 per drive.
TEST(DriveTaxi, WaitingBehindASlowCar) {
  const std::vector<std::string> all = {
      "Taxi pass: waiting behind model=150 gap=19.2 (target lane busy) speed=6.6",
      "Taxi pass: waiting behind model=150 gap=15.0 (target lane busy behind) speed=5.3",
      "Taxi pass: start #1 blocker model=150 queue=1 (5 m) gap=14.5 speed=5.2 blockerSpeed=5.0 offset=3.5 "
      "shift=31.1 m plan=86.8 m / 7.7 s"};
  for (const int32_t linesBefore : {0, 299}) {
    SCOPED_TRACE(linesBefore);
    TaxiWorld world;
    CVehicle* slow = world.street().AddVehicle(150, {0, 25, 0});
    TaxiStreet::SetMoveSpeed(slow, {0, 0.1f});
    world.street().AddVehicle(151, {3.5f, 45, 0});  // parked in the pass lane
    TaxiStreet::Place(world.player(), {12, -8, 0});
    for (int frame = 0; frame < 500; ++frame) {
      if (frame % 10 == 0) {
        const Vec3 p = TaxiStreet::PositionOf(world.cab());
        world.WriteStep("QLTW2 " + std::to_string(frame / 10 + 1) + " 2 0 " + std::to_string(p.y) + " 0 0 " +
                        std::to_string(p.y + 100) + " 0 E D 12 P 3.5 0 100");
      }
      Tick(world);
      if (frame == 0) Drive().driveLogLines = linesBefore;
    }
    EXPECT_EQ(world.LogLines("Taxi pass"), linesBefore ? std::vector<std::string>{all[0]} : all);
    EXPECT_EQ(Drive().pass.startCount, 1);
  }
}

// The distance from the point to the polyline, horizontally.
float DistanceToRoute(const std::vector<Vec3>& route, Vec3 p) {
  float best = 1e9f;
  for (size_t i = 0; i + 1 < route.size(); ++i) {
    const Vec3 a = route[i], b = route[i + 1];
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    best = std::min(best, std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy)));
  }
  return best;
}

// At 8 m/s the steering turns at most 0.75 rad/s, a circle of 10.7 m: the
// cab swings wide of the corner by less than 5 m and is back on the line
// within 0.5 m on the straights. A physics that turns the cab only 70 % of
// what it is told is made up for.
TEST(DriveTaxi, AKinematicCabFollowsAnLShapedRoute) {
  for (const float efficiency : {1.0f, 0.7f}) {
    SCOPED_TRACE(efficiency);
    TaxiWorld world;
    world.street().turnEfficiency = efficiency;
    const std::vector<Vec3> route = {{0, 0, 0}, {0, 40, 0}, {-60, 40, 0}};
    float worst = 0.0f, worstStraight = 0.0f;
    uint64_t id = 1;
    for (int frame = 0; frame < 600; ++frame) {
      // As a controller would: the route from the cab's place on it onward.
      if (frame % 10 == 0) {
        const Vec3 p = TaxiStreet::PositionOf(world.cab());
        const bool firstLeg = std::fabs(p.x) < std::fabs(p.y - 40.0f) && p.y < 40.0f;
        const std::string points = firstLeg ? "3 0 " + std::to_string(std::max(p.y, 0.0f)) + " 0 0 40 0 -60 40 0"
                                            : "2 " + std::to_string(std::min(p.x, 0.0f)) + " 40 0 -60 40 0";
        world.WriteStep("QLTW2 " + std::to_string(id++) + " " + points + " E D 8");
      }
      Tick(world);
      const Vec3 p = TaxiStreet::PositionOf(world.cab());
      worst = std::max(worst, DistanceToRoute(route, p));
      if (p.y < 30.0f || p.x < -25.0f) worstStraight = std::max(worstStraight, DistanceToRoute(route, p));
    }
    const Vec3 end = TaxiStreet::PositionOf(world.cab());
    EXPECT_LT(end.x, -35.0f);  // well along the second leg
    EXPECT_LT(worst, 5.0f);
    EXPECT_LT(worstStraight, 0.5f);
  }
}

}  // namespace
