// The cab's presentation on the taxi street: the cosmetic driver comes and
// goes with a fresh cab near the player, the steering law turns the wheels
// toward the cab's real turning, and the answer's tail reports the wheels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bounce/state.h"
#include "club/state.h"
#include "game/binding.h"
#include "taxi/cab_presentation.h"
#include "taxi/state.h"
#include "tests/support/taxi_world.h"

namespace {

using sim::TaxiStreet;
using taxiworld::TaxiWorld;

// The cab as the last routed step found it, `agoMs` before now.
void TrackCab(TaxiWorld& world, uint64_t agoMs) {
  // The stamp is the age every freshness check below measures. 100 ms is a cab just found, while
  // 1400, 1600 and 3100 ms probe where driver creation and steering stop trusting the track.
  taxi::Taxi().localCab = {game::AddrOf(world.cab()), world.Now() - agoMs};
}

// Null once no cosmetic driver is seated, which the removal tests rely on.
CPed* Driver() { return game::PtrAt<CPed>(taxi::Taxi().cosmeticDriver.ped); }

// Exact-match count, so a message meant to appear once is also checked not to repeat across
// frames.
size_t Count(const std::vector<std::string>& lines, const std::string& text) {
  size_t n = 0;
  for (const std::string& l : lines) n += l == text ? 1 : 0;
  return n;
}

// ---- the steering law

TEST(TaxiSteerTarget, WheelbaseGainClampAndStandstill) {
  // Both asserted figures follow from geometric = atan(2.8 * yawRate / speed) and target = 2.2 *
  // geometric. At 0.5 rad/s and 10 m/s, 2.8 * 0.05 = 0.14, so geometric is atan(0.14) = 0.139 rad
  // and target is 0.306 rad.
  const taxi::SteerTarget turning = taxi::TaxiSteerTarget(0.5f, 10.0f);
  EXPECT_NEAR(turning.geometric, std::atan(0.14f), 1e-6);
  EXPECT_NEAR(turning.geometric, 0.139f, 5e-4);
  EXPECT_NEAR(turning.target, 0.306f, 5e-4);
  // At 0.8 m/s or slower, forward or reverse, both figures are zero rather than growing without
  // bound as the speed nears zero.
  for (float slow : {0.8f, -0.8f, 0.0f}) {
    const taxi::SteerTarget s = taxi::TaxiSteerTarget(0.5f, slow);
    EXPECT_EQ(s.geometric, 0.0f);
    EXPECT_EQ(s.target, 0.0f);
  }
  // atan(2.8 * 2 / 5) = 0.842 rad, times 2.2 is 1.85, which is clamped to 0.61 rad; the negative
  // rate mirrors it.
  EXPECT_FLOAT_EQ(taxi::TaxiSteerTarget(2.0f, 5.0f).target, 0.61f);
  EXPECT_FLOAT_EQ(taxi::TaxiSteerTarget(-2.0f, 5.0f).target, -0.61f);
  // A NaN yaw rate yields a straight target instead of propagating into the wheel angle.
  EXPECT_EQ(taxi::TaxiSteerTarget(NAN, 5.0f).target, 0.0f);
}

// The cab driving at 10 m/s along +y and turning at `yawRate` rad/s, frames
// of 1/50 s.
void Drive(TaxiWorld& world, float speed, float yawRate) {
  TaxiStreet::SetMoveSpeed(world.cab(), {0, speed / 50.0f});
  TaxiStreet::SetTurnSpeed(world.cab(), yawRate / 50.0f);
  world.street().SetTimeStep(1.0f);
}

// The cab must be freshly tracked, or steering is left alone, as the 3100 ms case further down
// shows.
TEST(WriteTaxiSteering, ApproachesTheTargetByAThirdOfTheRestPerCall) {
  TaxiWorld world;
  TrackCab(world, 100);
  Drive(world, 10.0f, 0.5f);
  const float target = taxi::TaxiSteerTarget(0.5f, 10.0f).target;
  float expected = 0.0f;
  for (int call = 0; call < 3; ++call) {
    taxi::WriteTaxiSteering(world.cab());
    // Each call moves 35% of the remaining gap: 0.306 goes to 0.107, then 0.177, then 0.222.
    expected += (target - expected) * 0.35f;
    EXPECT_NEAR(TaxiStreet::SteerAngleOf(world.cab()), expected, 1e-5) << call;
  }
  // At a walking pace the wheels straighten the same way.
  Drive(world, 0.8f, 0.5f);
  taxi::WriteTaxiSteering(world.cab());
  // Below 0.8 m/s the target is 0, so one call keeps 65% of the last written angle.
  EXPECT_NEAR(TaxiStreet::SteerAngleOf(world.cab()), expected * 0.65f, 1e-5);
}

TEST(WriteTaxiSteering, TheReportNeverPassesTheClamp) {
  TaxiWorld world;
  TrackCab(world, 100);
  Drive(world, 5.0f, 2.0f);
  // The right front wheel's 0.5 rad shows in the report as 28.6 degrees.
  world.street().SetRightFrontWheel(world.cab(), 0.5f);
  // After 60 calls the gap has shrunk by 0.65^60, so the written angle sits at the 0.61 rad clamp,
  // reported as 35.0 degrees.
  for (int i = 0; i < 60; ++i) taxi::WriteTaxiSteering(world.cab());
  const std::string tail = taxi::TakeTaxiAnswerTail();
  const size_t at = tail.find(" steer=");
  ASSERT_NE(at, std::string::npos) << tail;
  EXPECT_EQ(tail.substr(at), " steer=35.0,28.6");
  // std::stof stops at the comma, so this reads only the written angle.
  EXPECT_LE(std::stof(tail.substr(at + 7)), 35.0f);
  // Gathering starts again: nothing more to say.
  EXPECT_EQ(taxi::TakeTaxiAnswerTail(), "");
}

// Each case must come out with its steer angle, the bounce's current vehicle, the tail and the log
// all untouched.
TEST(WriteTaxiSteering, LeavesEveryOtherVehicleAlone) {
  const std::vector<std::pair<const char*, std::function<CVehicle*(TaxiWorld&)>>> cases = {
      {"another car",
       [](TaxiWorld& w) {
         return w.street().AddVehicle(150, {5, 0, 0});
       }},
      {"a cab that is not the tracked one",
       [](TaxiWorld& w) {
         return w.street().AddVehicle(188, {5, 0, 0});
       }},
      {"the tracked cab with a driver",
       [](TaxiWorld& w) {
         TaxiStreet::SetDriver(w.cab(), w.player());
         return w.cab();
       }},
      {"the tracked cab found 3100 ms ago",
       [](TaxiWorld& w) {
         TrackCab(w, 3100);
         return w.cab();
       }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    TaxiWorld world;
    // Every case starts with the world's cab freshly tracked, so only the stale-cab case changes
    // the stamp.
    TrackCab(world, 100);
    CVehicle* vehicle = make(world);
    Drive(world, 10.0f, 0.5f);
    // These override what Drive set whenever the vehicle under test is the world's cab itself.
    TaxiStreet::SetMoveSpeed(vehicle, {0, 0.2f});
    TaxiStreet::SetTurnSpeed(vehicle, 0.01f);
    TaxiStreet::SetSteerAngle(vehicle, 0.25f);
    // Kept so the check below can show the call did not change the bounce's current vehicle.
    CVehicle* bouncing = bounce::Bounce().CurrentBouncingVehicle;
    taxi::WriteTaxiSteering(vehicle);
    EXPECT_EQ(TaxiStreet::SteerAngleOf(vehicle), 0.25f);
    EXPECT_EQ(bounce::Bounce().CurrentBouncingVehicle, bouncing);
    EXPECT_EQ(taxi::TakeTaxiAnswerTail(), "");
    EXPECT_TRUE(world.LogLines("Taxi steer:").empty());
  }
}

// 150 frames of 20 ms span 3000 ms, so a once-per-second log gives exactly three lines.
TEST(WriteTaxiSteering, LogsOncePerSecondWhileTheCabSteers) {
  TaxiWorld world;
  Drive(world, 10.0f, 0.5f);
  world.street().SetRightFrontWheel(world.cab(), 0.1f);
  TaxiStreet::SetSteerAngle(world.cab(), 0.2f);
  for (int i = 0; i < 150; ++i) {  // 3 s of frames
    // Re-tracked every frame, since Frame advances the clock and the stamp would otherwise go
    // stale.
    TrackCab(world, 100);
    taxi::WriteTaxiSteering(world.cab());
    world.Frame(20);
  }
  const std::vector<std::string> lines = world.LogLines("Taxi steer:");
  ASSERT_EQ(lines.size(), 3u);
  // wrote=6.1 deg is 0.107 rad, one 35% step from 0 toward 0.306. So the approach starts from the
  // previous write (0.0), not from the 0.2 rad (11.5 deg) the game kept. 0.1 rad on the wheel
  // shows as 5.7.
  EXPECT_EQ(lines[0],
            "Taxi steer: yawRate=0.50 rad/s forward=10.0 m/s geometric=8.0 wrote=6.1 deg; previous frame wrote=0.0, "
            "game kept m_fSteerAngle=11.5, rendered wheel RF=5.7 deg");
}

// ---- the wheels

TEST(TakeTaxiAnswerTail, NothingWithoutFramesThenTheWheelFigures) {
  // With no frames counted, the tail is empty.
  TaxiWorld world;
  EXPECT_EQ(taxi::TakeTaxiAnswerTail(), "");
  CVehicle* cab = world.cab();
  auto* bytes = reinterpret_cast<uint8_t*>(cab);
  bytes[0x5C4] = 3;  // one wheel in the air
  const int32_t states[4] = {0, 1, 2, 3};
  // The NaN suspension value is left out of the range, which stays 0.20..0.90.
  const float suspension[4] = {0.2f, 0.5f, NAN, 0.9f};
  for (int i = 0; i < 4; ++i) {
    std::memcpy(bytes + 0x5CC + 4 * i, &states[i], 4);
    std::memcpy(bytes + 0x484 + 4 * i, &suspension[i], 4);
  }
  world.street().SetTimeStep(1.0f);
  // Moving at 10 m/s, 45 degrees off its nose.
  TaxiStreet::SetMoveSpeed(cab, {0.1414214f, 0.1414214f});
  float heading = 0.0f;
  std::memcpy(bytes + 0x4D0, &heading, 4);
  // This first frame has no earlier heading, so it adds no curvature; only the next frame
  // contributes, giving the range 0.10..0.10.
  taxi::CountTaxiWheelStates(cab, 10.0f);
  heading = 0.02f;  // 1 rad/s at 10 m/s: k = 0.1
  std::memcpy(bytes + 0x4D0, &heading, 4);
  taxi::CountTaxiWheelStates(cab, 10.0f);
  // Each frame adds to the counts, so two frames double the per-frame figures.
  EXPECT_EQ(taxi::TakeTaxiAnswerTail(), " f=2 air=2 skid=4 fixed=2 k=0.10..0.10 sus=0.20..0.90 crab=45.0");
  EXPECT_EQ(taxi::TakeTaxiAnswerTail(), "");
  // The heading carries over the reset: the next frame has a curvature.
  heading = 0.0f;
  std::memcpy(bytes + 0x4D0, &heading, 4);
  // A heading going from 0.02 back to 0 is -1 rad/s, so k is -0.10.
  taxi::CountTaxiWheelStates(cab, 10.0f);
  EXPECT_EQ(taxi::TakeTaxiAnswerTail().substr(0, 30), " f=1 air=1 skid=2 fixed=1 k=-0");
  // A bike counts nothing.
  CVehicle* bike = world.street().AddVehicle(191, {0, 20, 0}, {0, 1}, 5);
  taxi::CountTaxiWheelStates(bike, 10.0f);
  EXPECT_EQ(taxi::TakeTaxiAnswerTail(), "");
}

// ---- the cosmetic driver

TEST(UpdateCosmeticDriver, SeatsADriverInAFreshCabNearThePlayer) {
  // 1400 ms is still fresh enough for a driver, while the 1600 ms case further down is not.
  TaxiWorld world;
  TrackCab(world, 1400);
  world.Frame(20);
  ASSERT_EQ(world.street().addPedCalls.size(), 1u);
  const TaxiStreet::AddPedCall& call = world.street().addPedCalls[0];
  EXPECT_EQ(call.pedType, 4);
  EXPECT_EQ(call.model, 28);
  EXPECT_EQ(call.position.z, 1.5f);
  EXPECT_EQ(call.flags, 0);
  ASSERT_NE(Driver(), nullptr);
  EXPECT_EQ(Driver(), call.ped);
  EXPECT_TRUE(taxi::IsCosmeticDriverValid());
  const auto* ped = reinterpret_cast<const uint8_t*>(Driver());
  EXPECT_EQ(ped[0x160], 3);
  EXPECT_EQ(ped[0x51] & 0x01, 0);
  EXPECT_EQ(ped[0x52] & 0x02, 0x02);
  EXPECT_EQ(ped[0x53] & 0x1E, 0x1E);
  EXPECT_EQ(world.street().inCarAnimSetUps, 1);
  EXPECT_EQ(world.street().afterMoves, 1);
  EXPECT_EQ(world.street().clumpUpdates, 1);
  // The cab faces +y: its right is +x, the driver sits on its left.
  const sim::Vec3 seat = TaxiStreet::PositionOf(Driver());
  // The cab faces +y, so the driver sits 0.42 m to its left (-x) and 0.1 m behind its centre.
  EXPECT_NEAR(seat.x, -0.42f, 1e-6);
  EXPECT_NEAR(seat.y, -0.1f, 1e-6);
  EXPECT_NEAR(seat.z, 0.08f, 1e-6);
  EXPECT_EQ(
      world.LogLines("Taxi driver:"),
      std::vector<std::string>{"Taxi driver: cosmetic driver seated model=28 seat=-0.42,-0.10,0.08 driverSeatEmpty=1"});

  // It follows the cab every frame.
  TaxiStreet::Place(world.cab(), {10, 20, 0}, {1, 0});
  TrackCab(world, 100);
  world.Frame(20);
  const sim::Vec3 moved = TaxiStreet::PositionOf(Driver());
  // Facing +x, the cab's left is +y, so the same seat lands at 10 - 0.1 and 20 + 0.42.
  EXPECT_NEAR(moved.x, 10 - 0.1f, 1e-5);
  EXPECT_NEAR(moved.y, 20 + 0.42f, 1e-5);
  // The existing driver is moved, not created again.
  EXPECT_EQ(world.street().addPedCalls.size(), 1u);
}

TEST(SeatCosmeticDriver, ACabWithALostPlacementLeavesTheDriverWhereHeWas) {
  TaxiWorld world;
  TrackCab(world, 100);
  world.Frame(20);
  ASSERT_TRUE(taxi::IsCosmeticDriverValid());
  const int32_t before = world.street().afterMoves;
  // A NaN placement is refused: the driver keeps his finite seat and no after-move update runs.
  TaxiStreet::Place(world.cab(), {0, std::nanf(""), 0});
  taxi::SeatCosmeticDriver(world.cab());
  const sim::Vec3 seat = TaxiStreet::PositionOf(Driver());
  EXPECT_TRUE(std::isfinite(seat.x) && std::isfinite(seat.y) && std::isfinite(seat.z));
  EXPECT_EQ(world.street().afterMoves, before);
}

TEST(UpdateCosmeticDriver, WhoGetsADriver) {
  struct Case {
    const char* name;
    uint64_t foundAgoMs;
    float playerDistance;
    bool driverInCab;
    bool created;
  };
  // Creation needs the player within about 200 m (199 m passes, 201 m fails) and a cab tracked
  // under 1600 ms ago.
  const Case cases[] = {
      {"fresh cab near", 100, 8, false, true},   {"found 1600 ms ago", 1600, 8, false, false},
      {"199 m away", 100, 199, false, true},     {"201 m away", 100, 201, false, false},
      {"cab has a driver", 100, 8, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaxiWorld world;
    // The player stands behind the cab along -y, so the distance is exactly the case's figure.
    TaxiStreet::Place(world.player(), {0, -c.playerDistance, 0});
    if (c.driverInCab) TaxiStreet::SetDriver(world.cab(), world.street().AddPed(30, {0, 0, 0}));
    TrackCab(world, c.foundAgoMs);
    world.Frame(20);
    EXPECT_EQ(world.street().addPedCalls.size(), c.created ? 1u : 0u);
    EXPECT_EQ(taxi::IsCosmeticDriverValid(), c.created);
  }
}

TEST(UpdateCosmeticDriver, WaitsForTheModelAndRetriesAFailedAddPed) {
  TaxiWorld world;
  world.street().SetModelLoaded(28, false);
  // Requests at 0, 600 and 1200 ms but none at 1500 imply at most one request per 600 ms. Each
  // frame runs before its time passes.
  for (int i = 0; i < 6; ++i) {  // frames 300 ms apart: requests at 0, 600 and 1200 ms
    TrackCab(world, 100);
    world.Frame(i == 5 ? 200 : 300);
  }
  EXPECT_EQ(world.street().modelRequests, (std::vector<int32_t>{28, 28, 28}));
  EXPECT_TRUE(world.street().addPedCalls.empty());

  world.street().SetModelLoaded(28, true);
  world.street().addPedFails = true;
  TrackCab(world, 100);
  // The update runs at the current time and fails there. Because the clock advances afterwards,
  // the next two frames come 2900 and 3000 ms after the failure.
  world.Frame(2900);
  EXPECT_EQ(world.LogLines("Taxi driver:"), std::vector<std::string>{"Taxi driver: AddPed failed"});
  TrackCab(world, 100);
  world.Frame(100);  // 2900 ms later: too early
  EXPECT_EQ(world.street().addPedCalls.size(), 1u);
  world.street().addPedFails = false;
  TrackCab(world, 100);
  world.Frame(20);  // 3000 ms later
  // A failed AddPed is retried 3000 ms after the failure and not before.
  EXPECT_EQ(world.street().addPedCalls.size(), 2u);
  EXPECT_TRUE(taxi::IsCosmeticDriverValid());
}

// Each reason must log its removal once, delete the ped once, remove it from the world once and
// clear the driver.
TEST(UpdateCosmeticDriver, RemovalReasons) {
  struct Case {
    const char* reason;
    std::function<void(TaxiWorld&)> change;
  };
  const Case cases[] = {
      {"cab gone", [](TaxiWorld& w) { w.street().FreeVehicle(w.cab()); }},
      {"driver seat taken", [](TaxiWorld& w) { TaxiStreet::SetDriver(w.cab(), w.player()); }},
      {"another cab tracked",
       [](TaxiWorld& w) {
         CVehicle* other = w.street().AddVehicle(188, {0, 30, 0});
         // A fresh stamp on another cab replaces the track, so the seated driver no longer belongs
         // to the tracked cab.
         taxi::Taxi().localCab = {game::AddrOf(other), w.Now()};
       }},
      {"player far away",
       [](TaxiWorld& w) {
         // The creation tests stop at 201 m; removal is checked at 251 m.
         TaxiStreet::Place(w.player(), {0, -251, 0});
       }},
      {"cab hidden", [](TaxiWorld& w) { TaxiStreet::SetVisible(w.cab(), false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    TaxiWorld world;
    TrackCab(world, 100);
    world.Frame(20);
    CPed* driver = Driver();
    ASSERT_NE(driver, nullptr);
    c.change(world);
    world.Frame(20);
    const std::string line = std::string("Taxi driver: cosmetic driver removed (") + c.reason + ")";
    EXPECT_EQ(Count(world.Log(), line), 1u);
    EXPECT_EQ(world.street().deletions, 1);
    EXPECT_EQ(world.street().worldRemovals, 1);
    EXPECT_EQ(Driver(), nullptr);
  }
}

TEST(UpdateCosmeticDriver, ADriverTheGameRemovedIsLostAndComesBackAfterASecond) {
  TaxiWorld world;
  TrackCab(world, 100);
  world.Frame(20);
  ASSERT_TRUE(taxi::IsCosmeticDriverValid());
  // The game frees the ped itself, so the code must notice the loss without deleting it again.
  world.street().FreePed(Driver());
  const uint64_t lostAt = world.Now();
  world.Frame(20);
  EXPECT_EQ(Count(world.Log(), "Taxi driver: cosmetic driver lost (removed by the game)"), 1u);
  EXPECT_EQ(world.street().deletions, 0);
  // Frames run before the clock advances, so every update in this loop falls before the full
  // second; std::min lands the clock exactly on lostAt + 1000.
  while (world.Now() < lostAt + 1000) {
    TrackCab(world, 100);
    world.Frame(std::min<uint64_t>(100, lostAt + 1000 - world.Now()));
  }
  EXPECT_EQ(world.street().addPedCalls.size(), 1u);
  TrackCab(world, 100);
  world.Frame(20);
  // The frame at exactly one second after the loss creates the replacement.
  EXPECT_EQ(world.street().addPedCalls.size(), 2u);
}

TEST(UpdateCosmeticDriver, TheClubLayerOffRemovesIt) {
  TaxiWorld world;
  TrackCab(world, 100);
  world.Frame(20);
  // Zeroing the local crowd switches the club layer off, which removes the driver on the next
  // frame.
  club::Club().LocalCrowd = 0;
  world.Frame(20);
  EXPECT_EQ(Count(world.Log(), "Taxi driver: cosmetic driver removed (club layer off)"), 1u);
  EXPECT_FALSE(taxi::IsCosmeticDriverValid());
}

TEST(WriteTaxiSteering, PosesTheArmsOnlyWithAnimationsTheDriverHas) {
  TaxiWorld world;
  TrackCab(world, 100);
  world.Frame(20);
  ASSERT_TRUE(taxi::IsCosmeticDriverValid());
  CAnimBlendAssociation* left = world.street().AddAssociation(Driver(), 106);
  left->blendDelta = 4.0f;
  Drive(world, 10.0f, 0.5f);
  TrackCab(world, 100);
  taxi::WriteTaxiSteering(world.cab());
  const float steer = TaxiStreet::SteerAngleOf(world.cab());
  // The blend is the steer angle over the 0.61 rad clamp, so full lock is a blend of 1. Any blend
  // delta is zeroed so the pose holds.
  EXPECT_NEAR(left->blendAmount, steer * 100.0f / 61.0f, 1e-5);
  EXPECT_EQ(left->blendDelta, 0.0f);
  // Turning right wants arm 107, which the driver lacks: said once.
  Drive(world, 10.0f, -1.0f);
  // Four calls with the right arm missing zero the left blend and log the lack only once.
  for (int i = 0; i < 4; ++i) taxi::WriteTaxiSteering(world.cab());
  EXPECT_EQ(left->blendAmount, 0.0f);
  EXPECT_EQ(world.LogLines("Taxi driver: steering arm").size(), 1u);

  // With animation 103 on the clump the other pair is used.
  CAnimBlendAssociation* altRight = world.street().AddAssociation(Driver(), 109);
  // Once animation 103 is on the clump, the alternative pair is chosen, so arm 109 gets the blend.
  world.street().AddAssociation(Driver(), 103);
  taxi::WriteTaxiSteering(world.cab());
  EXPECT_GT(altRight->blendAmount, 0.0f);
}

TEST(SeatCosmeticDriver, AtRenderTimeLeavesADriverTheBounceSaved) {
  TaxiWorld world;
  TrackCab(world, 100);
  world.Frame(20);
  ASSERT_TRUE(taxi::IsCosmeticDriverValid());
  // The driver's clump gets a frame the bounce has already saved.
  auto* frame = static_cast<game::RwFrame*>(world.game().Allocate(sizeof(game::RwFrame)));
  auto* clump = game::PtrAt<game::RwObjectHeader>(game::ReadGame<uint32_t>(game::AddrOf(Driver()) + 0x4C));
  clump->parent.set(frame);
  bounce::Bounce().FrameRestoreList.push_back({frame, frame->modelling, false});
  TaxiStreet::Place(world.cab(), {50, 0, 0});
  const int32_t before = world.street().afterMoves;
  // With the render-time flag, a driver whose clump frame is in the bounce's restore list is left
  // at his old seat (cab at the origin), with no after-move.
  taxi::SeatCosmeticDriver(world.cab(), true);
  EXPECT_EQ(world.street().afterMoves, before);
  EXPECT_NEAR(TaxiStreet::PositionOf(Driver()).x, -0.42f, 1e-5);
  // Without the flag, the same driver follows the cab to x = 50 - 0.42.
  taxi::SeatCosmeticDriver(world.cab());
  EXPECT_EQ(world.street().afterMoves, before + 1);
  EXPECT_NEAR(TaxiStreet::PositionOf(Driver()).x, 50 - 0.42f, 1e-5);
  // The restore list is global, so it is emptied to keep later tests clean.
  bounce::Bounce().FrameRestoreList.clear();
}

}  // namespace
