// The three replacements as the game reaches them through the rewritten
// sites: who the free camera governs, what each answers and calls.
#include <cmath>
#include <limits>

#include "tests/camera/camera_fixture.h"

namespace camera_test {
namespace {

using camera::FreeCameraEngagement;

// Fixture that leaves each test with the free camera installed on a booted game and the player
// engaged by default; SetUp asserts the install, so a refused install stops the test before any
// hook is called.
class HooksTest : public CameraTest {
 protected:
  void SetUp() override {
    BootCamera();
    // The pad query must return the player's own pad before anything runs, because a null pad
    // answer makes GetFreeCameraEngagement report OtherPed (see the "no pad" row below).
    padAnswer_ = pad_;
    camera::InstallFreeCamera();
    ASSERT_TRUE(Camera().freeCamera.installed);
    // The camera object is read from wherever kFollowCameraOperand points, so the mouse-cam sites
    // receive the same pointer the rewritten code would pass.
    camera_ = reinterpret_cast<void*>(sim::OperandTarget(camera::kFollowCameraOperand));
  }
  void* camera_ = nullptr;
};

// Worked cases: 7 maps to 7 - 2π ≈ 0.717 and -7 to -7 + 2π. π itself maps to -π because the turn
// is half-open, while -π stays as it is. NaN and both infinities give 0.
TEST(WrapAngleOrZero, BringsAnglesIntoTheHalfOpenTurn) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float in, out;
  };
  const Case cases[] = {{0, 0},
                        {1, 1},
                        {3.1415927f, 3.1415927f - 6.2831855f},
                        {-3.1415927f, -3.1415927f},
                        {7.0f, 7.0f - 6.2831855f},
                        {-7.0f, -7.0f + 6.2831855f},
                        {nan, 0},
                        {inf, 0},
                        {-inf, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_FLOAT_EQ(camera::WrapAngleOrZero(c.in), c.out);
    // The result is computed again for an explicit range check, which holds every output,
    // including those for NaN and infinite inputs, to the half-open turn.
    const float w = camera::WrapAngleOrZero(c.in);
    EXPECT_TRUE(w >= -3.1415927f && w < 3.1415927f);
  }
}

// One table through all three replacements: the stock answers are true, so
// only the free camera's own decision turns them false or swaps the control.
TEST_F(HooksTest, EngagementDecidesEveryReplacement) {
  // Each row changes one thing on top of the engaged world the fixture builds, and names the
  // engagement that one change must produce.
  struct Case {
    const char* what;
    std::function<void(HooksTest&)> arrange;
    FreeCameraEngagement expected;
  };
  // Four rows switch flags in the state and give Off. Three make the player, the focus index or
  // the pad answer wrong and give OtherPed. Two raise target_ or set weapon_ to 255 and give
  // AimingOrFiring.
  const Case cases[] = {
      {"engaged", [](HooksTest&) {}, FreeCameraEngagement::Engaged},
      {"switched off", [](HooksTest&) { Camera().freeCamera.on = false; }, FreeCameraEngagement::Off},
      {"disengaged", [](HooksTest&) { Camera().freeCamera.disengaged = true; }, FreeCameraEngagement::Off},
      {"operands paused", [](HooksTest&) { Camera().freeCamera.operandsAgree = false; }, FreeCameraEngagement::Off},
      {"not installed", [](HooksTest&) { Camera().freeCamera.installed = false; }, FreeCameraEngagement::Off},
      {"another ped", [](HooksTest& t) { t.SetPlayer(t.otherPed_); }, FreeCameraEngagement::OtherPed},
      {"focus on player 1", [](HooksTest& t) { t.SetFocusIndex(1); }, FreeCameraEngagement::OtherPed},
      {"no pad", [](HooksTest& t) { t.padAnswer_ = nullptr; }, FreeCameraEngagement::OtherPed},
      {"aiming", [](HooksTest& t) { t.target_ = true; }, FreeCameraEngagement::AimingOrFiring},
      {"weapon key", [](HooksTest& t) { t.weapon_ = 255; }, FreeCameraEngagement::AimingOrFiring},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The state is copied first so each row checks only the counters it moved, whatever earlier
    // rows added.
    const camera::FreeCameraState saved = Camera().freeCamera;
    c.arrange(*this);
    EXPECT_EQ(camera::GetFreeCameraEngagement(ped_), c.expected);
    const bool engaged = c.expected == FreeCameraEngagement::Engaged;
    // Sites 1 to 3 go through the CanStrafe replacement and sites 4 to 5 through the mouse-cam
    // replacement. With stock answers true, each returns false only when engaged, and each of
    // those five overrides adds one to suppressedCount, hence +5 below.
    for (int site = 1; site <= 3; ++site) EXPECT_EQ(sim::CallCanStrafeSite(site, ped_), !engaged) << site;
    for (int site = 4; site <= 5; ++site) EXPECT_EQ(sim::CallMouseCamSite(site, camera_, ped_), !engaged) << site;
    EXPECT_EQ(Camera().freeCamera.suppressedCount, saved.suppressedCount + (engaged ? 5u : 0u));
    calls_.clear();
    // The run-around site picks the control. Engaged hands the ped and pad to Zelda instead of
    // RunAround; every other engagement keeps RunAround. The object and argument are the same
    // either way.
    sim::CallRunAroundSite(ped_, pad_);
    const std::string control = engaged ? "Zelda" : "RunAround";
    ASSERT_FALSE(calls_.empty());
    EXPECT_EQ(calls_.back().name, control);
    EXPECT_EQ(calls_.back().object, game::AddrOf(ped_));
    EXPECT_EQ(calls_.back().argument, game::AddrOf(pad_));
    const camera::FreeCameraState& s = Camera().freeCamera;
    // One run-around call bumps at most one of these three counters, chosen by the engagement; an
    // Off row bumps none of them.
    EXPECT_EQ(s.engagedCount, saved.engagedCount + (engaged ? 1u : 0u));
    EXPECT_EQ(s.aimingCount, saved.aimingCount + (c.expected == FreeCameraEngagement::AimingOrFiring ? 1u : 0u));
    EXPECT_EQ(s.otherPedCount, saved.otherPedCount + (c.expected == FreeCameraEngagement::OtherPed ? 1u : 0u));
    // Put the world back for the next row.
    Camera().freeCamera = s;
    // s keeps the counters the row added, so the next row's saved copy starts from them; only the
    // flags and fixture values a row can change are set back here.
    Camera().freeCamera.on = true;
    Camera().freeCamera.disengaged = false;
    Camera().freeCamera.operandsAgree = true;
    Camera().freeCamera.installed = true;
    SetPlayer(ped_);
    SetFocusIndex(0);
    padAnswer_ = pad_;
    target_ = false;
    weapon_ = 0;
  }
  // The null ped the game may hand over is never the player.
  EXPECT_EQ(camera::GetFreeCameraEngagement(nullptr), FreeCameraEngagement::OtherPed);
}

// With both stock callees answering false, the replacements pass false through and count nothing
// as suppressed. They still call the stock functions in site order.
TEST_F(HooksTest, FalseStockAnswersStayFalseAndAreNotCountedAsSuppressed) {
  canStrafe_ = false;
  mouseCam_ = false;
  EXPECT_FALSE(sim::CallCanStrafeSite(1, ped_));
  EXPECT_FALSE(sim::CallMouseCamSite(4, camera_, ped_));
  EXPECT_EQ(Camera().freeCamera.suppressedCount, 0u);
  // The stock callee saw the same ped and camera.
  EXPECT_EQ(CallNames(), (std::vector<std::string>{"CanStrafeOrMouseControl", "Using3rdPersonMouseCam"}));
  EXPECT_EQ(calls_[0].object, game::AddrOf(ped_));
  EXPECT_EQ(calls_[1].object, game::AddrOf(camera_));
}

// In the fight state the run-around site goes straight to Fighter: no CanStrafe query and no
// heading change come before it.
TEST_F(HooksTest, AFightingPlayerGetsTheFightingControls) {
  ped_->pedState = game::kPedStateFight;
  sim::CallRunAroundSite(ped_, pad_);
  EXPECT_EQ(CallNames(), std::vector<std::string>{"Fighter"});
}

// Worked trace: orientation 1.0 becomes heading -1.0, written through SetHeading and into both
// rotation fields. The second call finds the heading already matching and skips SetHeading. Each
// snap adds one to snapCount.
TEST_F(HooksTest, TheFirstAimingCallSnapsThePlayerToTheCameraAndLaterOnesDoNot) {
  target_ = true;
  sim::SetCameraOrientation(1.0f);
  ped_->rotationCur = 0.2f;
  ped_->rotationDest = 0.2f;
  sim::CallRunAroundSite(ped_, pad_);
  EXPECT_EQ(CallNames(), (std::vector<std::string>{"CanStrafeOrMouseControl", "SetHeading", "RunAround"}));
  // SetHeading is called on the ped's address plus 4, not on the ped's own address.
  EXPECT_EQ(calls_[1].object, game::AddrOf(ped_) + 4);
  EXPECT_FLOAT_EQ(calls_[1].value, -1.0f);
  EXPECT_FLOAT_EQ(ped_->rotationCur, -1.0f);
  EXPECT_FLOAT_EQ(ped_->rotationDest, -1.0f);
  EXPECT_EQ(Camera().freeCamera.snapCount, 1u);

  calls_.clear();
  sim::CallRunAroundSite(ped_, pad_);
  EXPECT_EQ(CallNames(), (std::vector<std::string>{"CanStrafeOrMouseControl", "RunAround"}));
  EXPECT_EQ(Camera().freeCamera.snapCount, 1u);

  // A broken heading (NaN) counts as different; an orientation past pi wraps.
  ped_->rotationDest = std::numeric_limits<float>::quiet_NaN();
  // Orientation -4.0 gives heading 4.0, which lies past π and wraps to 4 - 2π ≈ -2.283.
  sim::SetCameraOrientation(-4.0f);
  sim::CallRunAroundSite(ped_, pad_);
  EXPECT_EQ(Camera().freeCamera.snapCount, 2u);
  EXPECT_FLOAT_EQ(ped_->rotationDest, 4.0f - 6.2831855f);

  // A ped that may not strafe is left as it stands.
  canStrafe_ = false;
  sim::SetCameraOrientation(0.5f);
  sim::CallRunAroundSite(ped_, pad_);
  EXPECT_EQ(Camera().freeCamera.snapCount, 2u);
  // All four run-around calls in this test count as aiming, whether they snapped or not.
  EXPECT_EQ(Camera().freeCamera.aimingCount, 4u);
}

// With VC:MP the player and the orientation are read where VC:MP moved them.
TEST_F(HooksTest, TheRelocatedPlayerAndOrientationAreFollowed) {
  // After LoadVcmp relocates the operands, CheckFreeCameraOperands must find them agreeing again,
  // or every engagement would read as Off.
  LoadVcmp();
  camera::CheckFreeCameraOperands();
  ASSERT_TRUE(Camera().freeCamera.operandsAgree);
  SetPlayer(ped_);  // through the moved operand
  EXPECT_EQ(camera::GetFreeCameraEngagement(ped_), FreeCameraEngagement::Engaged);
  const uint32_t stockSlot = 0x94AD28;
  EXPECT_NE(sim::OperandTarget(camera::kPlayersPedOperand), stockSlot);
  // Zeroing the stock slot leaves the answer Engaged, which shows the player is read only through
  // the moved operand.
  game_->WriteU32(stockSlot, 0);  // the stock slot no longer counts
  EXPECT_EQ(camera::GetFreeCameraEngagement(ped_), FreeCameraEngagement::Engaged);
  target_ = true;
  sim::SetCameraOrientation(0.25f);
  sim::CallRunAroundSite(ped_, pad_);
  // The snap reads orientation 0.25 through the moved camera operand and writes its negation,
  // -0.25.
  EXPECT_FLOAT_EQ(ped_->rotationCur, -0.25f);
}

}  // namespace
}  // namespace camera_test
