// The per-frame gate: the switches, the installs, the re-checks every 120th
// frame with their lines, and the idle diagnostic.
#include <cmath>

#include "tests/camera/camera_fixture.h"

namespace camera_test {
namespace {

constexpr float kDegree = 0.017453292f;

class GateTest : public CameraTest {
 protected:
  bool SitesStock() const {
    for (const camera::FreeCameraHookSite& h : camera::kFreeCameraHookSites)
      if (game::ResolveCallTarget(h.site) != h.stockCallee) return false;
    return true;
  }
  size_t Count(const std::string& prefix) const {
    size_t n = 0;
    for (const std::string& line : CameraLines()) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  // One idle sample `ms` after the last, the camera turned by `cameraStep`
  // and the player by `pedStep`.
  void Sample(uint64_t ms, float cameraStep, float pedStep = 0) {
    platform::host::AdvanceTickMs(ms);
    sim::SetCameraOrientation(camera::WrapAngleOrZero(sim::CameraOrientation() + cameraStep));
    ped_->rotationCur = camera::WrapAngleOrZero(ped_->rotationCur + pedStep);
    camera::TrackFreeCameraIdle();
  }
};

TEST_F(GateTest, SwitchedOffInTheIniPatchesNothingAndTheIdleCheckStillReports) {
  BootCamera("[Controls]\r\nFreeCamera=0\r\nFreeCameraVehicle=0\r\n");
  padAnswer_ = pad_;
  StandUnderMouseCamera();
  for (int i = 0; i < 330; ++i) {  // 11 s at 30 frames a second, the camera at 45 degrees a second
    sim::SetCameraOrientation(camera::WrapAngleOrZero(sim::CameraOrientation() + 1.5f * kDegree));
    Frames(1, 33);
  }
  EXPECT_TRUE(SitesStock());
  const std::vector<std::string> lines = CameraLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Free camera off ([Controls] FreeCamera=0); nothing patched");
  EXPECT_EQ(lines[1], "Free camera in vehicles off ([Controls] FreeCameraVehicle=0); car camera not patched");
  EXPECT_EQ(lines[2].rfind("Free camera idle check: 10.0 s idle, camera turned 45", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find("Tommy turned 0 deg (largest one-frame turn 0 deg)"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("-> steady (free camera off)"), std::string::npos) << lines[2];
  EXPECT_EQ(lines.size(), 3u);
  EXPECT_FALSE(Camera().freeCamera.installed);
}

TEST_F(GateTest, InstallsOnTheFirstFrameAndNeverTheVehicleCameraWithoutIt) {
  // The on-foot install refused: the vehicle camera is never tried.
  BootCamera();
  game_->Write(camera::kFreeCameraSignatures[1].address, {0x90});
  Frames(1);
  EXPECT_TRUE(Camera().freeCamera.unavailable);
  EXPECT_FALSE(Camera().freeCamera.vehicleUnavailable);
  EXPECT_FALSE(Camera().freeCamera.vehicleInstalled);
  for (const std::string& line : CameraLines()) EXPECT_EQ(line.find("(vehicles)"), std::string::npos) << line;
  Frames(300);
  EXPECT_EQ(CameraLines().size(), 1u);
}

TEST_F(GateTest, ASiteRewrittenAfterInstallDisengagesAtTheNextRecheck) {
  BootCamera();
  Frames(1);
  ASSERT_TRUE(Camera().freeCamera.installed);
  Frames(498);  // frame 499 is the last before the rewrite
  const camera::FreeCameraHookSite& third = camera::kFreeCameraHookSites[2];
  game_->WriteCall(third.site, 0x403000);
  Frames(100);  // up to frame 599
  EXPECT_FALSE(Camera().freeCamera.disengaged);
  Frames(1);  // frame 600
  ASSERT_TRUE(Camera().freeCamera.disengaged);
  char text[400];
  std::snprintf(text, sizeof(text),
                "Free camera: disengaged (vanilla camera control from now on): %s at 0x%X was rewritten after install "
                "(now calls 0x403000)",
                third.description, third.site);
  EXPECT_EQ(Count("Free camera: disengaged"), 1u);
  EXPECT_EQ(CameraLines().back(), text);
  EXPECT_EQ(camera::GetFreeCameraEngagement(ped_), camera::FreeCameraEngagement::Off);
  Frames(600);
  EXPECT_EQ(Count("Free camera: disengaged"), 1u);
}

// Changed code round the on-foot sites or round the car camera's call: the
// first re-check disengages both, naming it.
TEST_F(GateTest, ChangedCodeFoundByTheRecheckDisengagesWithItsMessage) {
  const profiles::ProfileSignature* rows[] = {&camera::kFreeCameraSignatures[10],
                                              &camera::kVehicleCameraSignatures[11]};
  for (const profiles::ProfileSignature* s : rows) {
    SCOPED_TRACE(s->name);
    BootCamera();
    Frames(1);
    ASSERT_TRUE(Camera().freeCamera.vehicleInstalled);
    game_->Write(s->address, {static_cast<uint8_t>(s->bytes[0] ^ 0x40)});
    Frames(119);
    char text[300];
    std::snprintf(text, sizeof(text),
                  "Free camera: disengaged (vanilla camera control from now on): bytes differ: %s at 0x%X", s->name,
                  s->address);
    EXPECT_EQ(CameraLines().back(), text);
    EXPECT_TRUE(Camera().freeCamera.disengaged);
  }
}

TEST_F(GateTest, AnOperandChangePausesTheFreeCameraUntilTheOperandsAgreeAgain) {
  BootCamera();
  padAnswer_ = pad_;
  Frames(1);
  ASSERT_EQ(camera::GetFreeCameraEngagement(ped_), camera::FreeCameraEngagement::Engaged);
  const camera::FreeCameraOperand& o = camera::kFreeCameraOperands[2];
  game_->WriteU32(o.address, o.stockValue + 8);
  Frames(119);
  EXPECT_FALSE(Camera().freeCamera.disengaged);
  EXPECT_EQ(camera::GetFreeCameraEngagement(ped_), camera::FreeCameraEngagement::Off);
  EXPECT_EQ(
      CameraLines().back().rfind(
          "Free camera: paused (vanilla control) until the shifted operands agree: " + std::string(o.description), 0),
      0u);
  Frames(240);  // still off: logged once
  EXPECT_EQ(Count("Free camera: paused"), 1u);
  game_->WriteU32(o.address, o.stockValue);
  Frames(120);
  EXPECT_EQ(camera::GetFreeCameraEngagement(ped_), camera::FreeCameraEngagement::Engaged);
  EXPECT_EQ(CameraLines().back(), "Free camera: TheCamera operands stock, CWorld::Players operands stock");
  EXPECT_EQ(Count("Free camera: TheCamera operands"), 2u);
}

// VC:MP loads 30 s after the game and keeps the patched sites: one line,
// 10 s after its first sight, with the shifts in force.
TEST_F(GateTest, TheAllVerifiedLineComesOnceTenSecondsAfterVcmpIsSeen) {
  BootCamera();
  Frames(1);
  for (int i = 0; i < 900; ++i) Frames(1);  // ~30 s
  EXPECT_EQ(Count("Free camera: all"), 0u);
  LoadVcmp();
  Frames(120 * 2);  // first seen at the next re-check, then under 10 s
  EXPECT_EQ(Count("Free camera: all"), 0u);
  Frames(120 * 3);
  ASSERT_EQ(Count("Free camera: all"), 1u);
  char text[300];
  std::snprintf(text, sizeof(text),
                "Free camera: all 6 patched sites and 46 context checks still verified with vcmp-game.dll initialised "
                "(camera +0x%X, players +0x%X)",
                Camera().freeCamera.cameraShift, Camera().freeCamera.playersShift);
  size_t found = 0;
  for (const std::string& line : CameraLines()) found += line == text ? 1 : 0;
  EXPECT_EQ(found, 1u);
  EXPECT_NE(Camera().freeCamera.cameraShift, 0u);
  Frames(1200);
  EXPECT_EQ(Count("Free camera: all"), 1u);
}

TEST_F(GateTest, StatsComeAtMostOnceAMinuteAndOnlyWhenACountChanged) {
  BootCamera();
  padAnswer_ = pad_;
  Frames(1);
  Frames(119);  // first re-check: nothing counted, no line
  EXPECT_EQ(Count("Free camera stats"), 0u);
  sim::CallRunAroundSite(ped_, pad_);  // engaged
  Frames(120);                         // 4 s later: not yet a minute since the first check
  EXPECT_EQ(Count("Free camera stats"), 0u);
  Frames(120 * 15, 33);  // past the minute
  ASSERT_EQ(Count("Free camera stats"), 1u);
  EXPECT_EQ(CameraLines().back(), "Free camera stats: on engaged=1 aiming/firing=0 other-ped=0 suppressed=0 snaps=0");
  // Only suppressions: not one of the compared counts, so no line.
  sim::CallCanStrafeSite(1, ped_);
  Frames(120 * 16, 33);
  EXPECT_EQ(Count("Free camera stats"), 1u);
  SetPlayer(otherPed_);
  sim::CallRunAroundSite(ped_, pad_);
  Frames(120 * 16, 33);
  ASSERT_EQ(Count("Free camera stats"), 2u);
  EXPECT_EQ(CameraLines().back(), "Free camera stats: on engaged=1 aiming/firing=0 other-ped=1 suppressed=1 snaps=0");
}

TEST_F(GateTest, IdleWindowsAreReportedWithinTheirLimits) {
  BootCamera();
  padAnswer_ = pad_;
  StandUnderMouseCamera();
  camera::InstallFreeCamera();
  const size_t before = CameraLines().size();
  auto newLines = [&] {
    std::vector<std::string> lines = CameraLines();
    return std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end());
  };
  // Shorter than a second, or less than 20 degrees of camera: dropped.
  for (int i = 0; i < 4; ++i) Sample(200, 10 * kDegree);
  walkX_ = 1;
  Sample(200, 0);  // the player walks: the window ends
  walkX_ = 0;
  for (int i = 0; i < 20; ++i) Sample(100, 0.9f * kDegree);  // 2 s, 18 degrees
  target_ = true;
  Sample(100, 0);
  target_ = false;
  EXPECT_TRUE(newLines().empty());

  // A full window with the player turning 5 degrees: TURNED.
  for (int i = 0; i <= 100; ++i) Sample(100, 1 * kDegree, i == 50 ? 6.2f * kDegree : 0);
  ASSERT_EQ(newLines().size(), 1u);
  EXPECT_EQ(newLines()[0],
            "Free camera idle check: 10.0 s idle, camera turned 100 deg, Tommy turned 6 deg (largest one-frame turn 6 "
            "deg) -> TURNED (free camera on)");

  // Moving more than 1.5 away restarts the window (counted), not a report.
  const uint32_t restarts = Camera().idle.restarts;
  for (int i = 0; i < 50; ++i) Sample(100, 1 * kDegree);
  ped_->entity.placement.pos.x += 1.6f;
  Sample(100, 1 * kDegree);
  EXPECT_EQ(Camera().idle.restarts, restarts + 1);
  ped_->entity.placement.pos.x += 1.4f;  // within reach: the same window
  Sample(100, 1 * kDegree);
  EXPECT_EQ(Camera().idle.restarts, restarts + 1);
  // Another ped restarts it too.
  player_ = otherPed_;
  std::memcpy(otherPed_, ped_, 0x400);
  Sample(100, 1 * kDegree);
  EXPECT_EQ(Camera().idle.restarts, restarts + 2);
  player_ = ped_;
  EXPECT_EQ(newLines().size(), 1u);
}

TEST_F(GateTest, IdleReportsAreTenSecondsApartAndTwoHundredARun) {
  BootCamera("[Controls]\r\nFreeCamera=0\r\n");
  padAnswer_ = pad_;
  StandUnderMouseCamera();
  Frames(1);
  // Windows of 1.5 s ended by a step: only one report every 10 s.
  for (int w = 0; w < 6; ++w) {
    for (int i = 0; i < 15; ++i) Sample(100, 2 * kDegree);
    walkY_ = 1;
    Sample(100, 0);
    walkY_ = 0;
  }
  EXPECT_EQ(Count("Free camera idle check"), 1u);
  EXPECT_EQ(CameraLines().back().find("steady (free camera off)") != std::string::npos, true);
  // Long enough between windows: every one reported, up to 200 a run.
  for (int w = 0; w < 210; ++w) {
    for (int i = 0; i < 11; ++i) Sample(100, 3 * kDegree);
    walkY_ = 1;
    Sample(9000, 0);
    walkY_ = 0;
  }
  EXPECT_EQ(Count("Free camera idle check"), 200u);
  EXPECT_EQ(Camera().idle.reports, 200u);
}

}  // namespace
}  // namespace camera_test
