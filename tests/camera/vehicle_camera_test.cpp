// The vehicle free camera in the game: its install, the string-camera
// replacement round the game's own, the conditions that stop the orbit, and
// its re-check.
#include <cmath>
#include <limits>

#include "camera/vehicle_camera.h"
#include "platform/clock.h"
#include "tests/camera/camera_fixture.h"

namespace camera_test {
namespace {

using camera::kStringCameraCallSite;
using camera::kVehicleCameraSignatures;

// The success line for the car camera; VehicleLines picks it out by its "(vehicles)" marker.
constexpr const char* kInstalledLine =
    "Free camera (vehicles): installed, 1 call site and 17 byte signatures verified; the mouse orbits the car camera, "
    "it swings back behind only while driving without mouse input";

// Fixture that puts a car in game memory, runs both installs in one frame, and calls the rewritten
// string-camera site with the car's position as the target.
class VehicleCameraTest : public CameraTest {
 public:
  void BootInCar(const std::string& ini = "") {
    BootCamera(ini);
    // The car is 0x400 bytes of game memory, with its up vector along x and its position at (100,
    // 50, 10).
    car_ = static_cast<CVehicle*>(game_->Allocate(0x400));
    car_->entity.placement.up = {1, 0, 0};
    car_->entity.placement.pos = {100, 50, 10};
    Frames(1);  // both installs
  }
  // The player in the car, the mouse moving right, the game's camera
  // through the rewritten call.
  void StartScene() {
    // The pad answer is set before the scene is built, so the pad query returns the player's pad
    // throughout the scene.
    padAnswer_ = pad_;
    scene_ = std::make_unique<sim::InCarScene>(*game_, ped_, car_);
  }
  // Makes the given pad query return true for any argument; in the cases below, each such query on
  // its own ends the orbit.
  void AnswerPadQuery(game::Sym query) {
    game_->RegisterFunction<bool(void*)>(game::Resolve(query), [](void*) { return true; });
  }
  std::vector<std::string> VehicleLines() const {
    std::vector<std::string> out;
    for (const std::string& line : CameraLines())
      if (line.find("(vehicles)") != std::string::npos) out.push_back(line);
    return out;
  }
  void CallString() {
    const game::RwV3d target = car_->entity.placement.pos;
    // The three trailing floats are passed through as given; only the target position matters to
    // these tests.
    sim::CallStringCameraSite(scene_->camera(), &target, 1, 2, 3);
  }
  // Writes the x and y mouse deltas as two consecutive floats at the game's new mouse state.
  void SetMouse(float x, float y) {
    const float m[2] = {x, y};
    game_->Write(game::Resolve(game::Sym::NewMouseControllerState), m, sizeof(m));
  }

  CVehicle* car_ = nullptr;
  std::unique_ptr<sim::InCarScene> scene_;
};

// The car install follows the on-foot one in the same frame and re-targets its call site away from
// the stock string camera.
TEST_F(VehicleCameraTest, InstallsAfterTheOnFootCameraWithItsLine) {
  BootInCar();
  ASSERT_TRUE(Camera().freeCamera.vehicleInstalled);
  EXPECT_EQ(VehicleLines(), std::vector<std::string>{kInstalledLine});
  EXPECT_EQ(game::ResolveCallTarget(kStringCameraCallSite), Camera().freeCamera.vehicleHookTarget);
  EXPECT_NE(Camera().freeCamera.vehicleHookTarget, camera::kStringCameraStock);
}

// The INI keeps the car camera from installing at boot. attempt clears both car flags so each call
// runs the install's checks again, and it checks that nothing is written.
TEST_F(VehicleCameraTest, RefusalsWriteNothingAndSayWhy) {
  BootCamera("[Controls]\r\nFreeCameraVehicle=0\r\n");
  Frames(1);
  ASSERT_TRUE(Camera().freeCamera.installed);
  auto attempt = [&] {
    Camera().freeCamera.vehicleInstalled = Camera().freeCamera.vehicleUnavailable = false;
    const size_t before = VehicleLines().size();
    const std::vector<uint8_t> image = game_->Snapshot();
    camera::InstallVehicleFreeCamera();
    EXPECT_TRUE(game_->Snapshot() == image);
    EXPECT_TRUE(Camera().freeCamera.vehicleUnavailable);
    const std::vector<std::string> lines = VehicleLines();
    return std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end());
  };
  // The call reaching another function: the three addresses.
  game_->WriteCall(kStringCameraCallSite, 0x401000);
  // The refusal names the expected callee and the real target.
  EXPECT_EQ(attempt(), std::vector<std::string>{
                           "Free camera (vehicles): not installed, nothing written: CCam::Process MODE_CAM_ON_A_STRING "
                           "-> Process_Cam_On_A_String (reVC Cam:230-237) at 0x483B79 does not call 0x47FE8C (calls "
                           "0x401000)"});
  // The stock call is put back before the signature loop, so each byte refusal comes from the
  // signatures alone.
  game_->WriteCall(kStringCameraCallSite, camera::kStringCameraStock);
  for (const profiles::ProfileSignature& s : kVehicleCameraSignatures)
    for (uint8_t i = 0; i < s.length; ++i) {
      SCOPED_TRACE(std::string(s.name) + " byte " + std::to_string(i));
      const uint8_t original = *game_->At(s.address + i);
      game_->Write(s.address + i, {static_cast<uint8_t>(original ^ 0x20)});
      // A byte two rows share is found by the first of them.
      const profiles::ProfileSignature* first = &s;
      for (const profiles::ProfileSignature& r : kVehicleCameraSignatures)
        if (s.address + i >= r.address && s.address + i < r.address + r.length) {
          first = &r;
          break;
        }
      char text[200];
      std::snprintf(text, sizeof(text),
                    "Free camera (vehicles): not installed, nothing written: bytes differ: %s at 0x%X", first->name,
                    first->address);
      EXPECT_EQ(attempt(), std::vector<std::string>{text});
      game_->Write(s.address + i, {original});
    }
  // A protection failure at the call site has its own refusal, without "nothing written".
  game_->FailProtection(kStringCameraCallSite);
  EXPECT_EQ(attempt(), std::vector<std::string>{"Free camera (vehicles): not installed, call site not writable"});
  platform::host::ClearProtectionFailures();
  // Without the on-foot camera nothing is tried.
  Camera().freeCamera.installed = false;
  Camera().freeCamera.vehicleUnavailable = false;
  // Without installed, the car install returns before any check and leaves both of its flags
  // clear.
  camera::InstallVehicleFreeCamera();
  EXPECT_FALSE(Camera().freeCamera.vehicleInstalled);
  EXPECT_FALSE(Camera().freeCamera.vehicleUnavailable);
}

// On a build other than En10, the car install marks itself unavailable without logging a line.
TEST_F(VehicleCameraTest, SteamRefusesSilently) {
  BootCamera("", sim::Build::Steam);
  Frames(1);
  camera::InstallVehicleFreeCamera();
  EXPECT_TRUE(Camera().freeCamera.vehicleUnavailable);
  EXPECT_TRUE(VehicleLines().empty());
}

// With no mouse movement, the stock string camera runs untouched and nothing orbits. A leftward
// delta 33 ms later orbits once and swings the source, saving the stock one for the next frame.
TEST_F(VehicleCameraTest, TheMouseOrbitsTheCameraAndTheGamesSourceComesBack) {
  BootInCar();
  StartScene();
  SetMouse(0, 0);
  CallString();
  CCam* cam = scene_->camera();
  const game::RwV3d stock = cam->source;
  EXPECT_NEAR(stock.x, 94, 1e-4);  // the game's string camera: 6 behind, 2 above
  EXPECT_EQ(Camera().orbit.orbitCount, 0u);
  SetMouse(-8, 0);
  platform::host::AdvanceTickMs(33);
  CallString();
  ASSERT_EQ(Camera().orbit.orbitCount, 1u);
  EXPECT_NE(cam->source.y, stock.y);  // swung round the car
  EXPECT_TRUE(Camera().orbit.restorePending);
  // The next frame: the game's string camera finds its own Source again
  // (the fake only places it; the restore is seen in what the hook saved).
  const camera::Vec3f saved = Camera().orbit.savedSource;
  EXPECT_EQ(saved.x, stock.x);
  EXPECT_EQ(saved.y, stock.y);
  EXPECT_EQ(saved.z, stock.z);
}

// The Source written is put back before the game's string camera runs, but
// only while the camera still holds it: anything that moved it keeps its
// place (a NaN is a move too).
TEST_F(VehicleCameraTest, TheSavedSourceComesBackOnlyOverTheWrittenOne) {
  // The string camera is replaced by a stub that records the source it is handed and then places
  // the camera behind the car.
  BootInCar();
  StartScene();
  std::vector<game::RwV3d> seen;
  game_->RegisterFunction<void(void*, const void*, float, float, float)>(
      game::Resolve(game::Sym::ProcessCamOnAString), [&seen](void* c, const void*, float, float, float) {
        seen.push_back(static_cast<CCam*>(c)->source);
        sim::PlaceCameraBehindVehicle(static_cast<CCam*>(c));
      });
  struct Case {
    const char* what;
    std::function<void(CCam*)> meddle;
    bool restored;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Only the untouched source is put back; a moved or NaN coordinate stays as the meddler left it.
  const Case cases[] = {
      {"untouched", [](CCam*) {}, true},
      {"moved by someone else", [](CCam* c) { c->source.z += 1; }, false},
      {"broken", [nan](CCam* c) { c->source.x = nan; }, false},
  };
  // The mouse stays at -8, so the first call of each row orbits and sets restorePending again.
  SetMouse(-8, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallString();
    ASSERT_TRUE(Camera().orbit.restorePending);
    const camera::Vec3f saved = Camera().orbit.savedSource;
    c.meddle(scene_->camera());
    const game::RwV3d before = scene_->camera()->source;
    seen.clear();
    CallString();
    ASSERT_EQ(seen.size(), 1u);
    if (c.restored) {
      EXPECT_EQ(seen[0].x, saved.x);
      EXPECT_EQ(seen[0].y, saved.y);
      EXPECT_EQ(seen[0].z, saved.z);
    } else {
      // The bytes are compared with memcmp because a NaN coordinate never compares equal to
      // itself.
      EXPECT_EQ(std::memcmp(&seen[0], &before, sizeof(before)), 0);
    }
  }
}

// Each case boots afresh, starts an orbit, applies one condition and calls the site again. That
// call must clear the whole orbit state and count no orbit.
TEST_F(VehicleCameraTest, EachConditionThatEndsTheOrbitResetsIt) {
  struct Case {
    const char* what;
    std::function<void(VehicleCameraTest&)> arrange;
  };
  const Case cases[] = {
      {"left the car", [](VehicleCameraTest& t) { t.ped_->inVehicle = 0; }},
      {"in another car", [](VehicleCameraTest& t) { t.ped_->vehicle.set(reinterpret_cast<CVehicle*>(t.otherPed_)); }},
      {"paused", [](VehicleCameraTest& t) { t.WriteByte(game::Sym::TimerUserPause, 1); }},
      {"another ped is player 0", [](VehicleCameraTest& t) { t.SetPlayer(t.otherPed_); }},
      {"another player in focus", [](VehicleCameraTest& t) { t.SetFocusIndex(1); }},
      {"mouse steering", [](VehicleCameraTest& t) { t.WriteByte(game::Sym::DisableMouseSteering, 0); }},
      {"no mouse camera", [](VehicleCameraTest& t) { t.WriteByte(game::Sym::UseMouse3rdPerson, 0); }},
      {"switched off", [](VehicleCameraTest&) { Camera().freeCamera.vehicleOn = false; }},
      {"operands paused", [](VehicleCameraTest&) { Camera().freeCamera.operandsAgree = false; }},
      {"pad query 0x4AAC30", [](VehicleCameraTest& t) { t.AnswerPadQuery(game::Sym::PadQuery4AAC30); }},
      {"pad query 0x4AAC90", [](VehicleCameraTest& t) { t.AnswerPadQuery(game::Sym::PadQuery4AAC90); }},
      {"pad query 0x4AAC60", [](VehicleCameraTest& t) { t.AnswerPadQuery(game::Sym::PadQuery4AAC60); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BootInCar();
    StartScene();
    SetMouse(-8, 0);
    CallString();
    ASSERT_NE(Camera().orbit.yaw, 0.0f);
    ASSERT_NE(Camera().orbit.camera, 0u);
    c.arrange(*this);
    const uint32_t orbits = Camera().orbit.orbitCount;
    platform::host::AdvanceTickMs(33);
    CallString();
    EXPECT_EQ(Camera().orbit.yaw, 0.0f);
    EXPECT_EQ(Camera().orbit.pitch, 0.0f);
    EXPECT_EQ(Camera().orbit.camera, 0u);
    EXPECT_EQ(Camera().orbit.vehicle, 0u);
    EXPECT_EQ(Camera().orbit.lastMouseTime, 0u);
    EXPECT_EQ(Camera().orbit.orbitCount, orbits);
  }
}

// The call site is rewritten after install. Within 119 more frames the re-check disengages both
// cameras with one line, and 240 further frames add no second line.
TEST_F(VehicleCameraTest, ARewriteFoundByTheRecheckDisengagesBothCameras) {
  BootInCar();
  game_->WriteCall(kStringCameraCallSite, 0x404000);
  Frames(119);
  EXPECT_TRUE(Camera().freeCamera.disengaged);
  EXPECT_EQ(CameraLines().back(),
            "Free camera: disengaged (vanilla camera control from now on): CCam::Process MODE_CAM_ON_A_STRING -> "
            "Process_Cam_On_A_String (reVC Cam:230-237) at 0x483B79 was rewritten after install (now calls "
            "0x404000)");
  EXPECT_EQ(camera::GetFreeCameraEngagement(ped_), camera::FreeCameraEngagement::Off);
  Frames(240);
  size_t disengaged = 0;
  // rfind at position 0 counts only lines that start with the prefix.
  for (const std::string& line : CameraLines()) disengaged += line.rfind("Free camera: disengaged", 0) == 0 ? 1 : 0;
  EXPECT_EQ(disengaged, 1u);
}

// The loop steps frames 2 to 3600, with frame 1 spent in BootInCar, so the stats line appears at
// the 3600th frame. Without further scene steps the orbit count stays put and no new line is
// logged.
TEST_F(VehicleCameraTest, StatsEvery3600FramesWhileTheOrbitCountMoves) {
  BootInCar();
  StartScene();
  for (int frame = 2; frame <= 3600; ++frame) {
    scene_->Step(1.0 / 30);
    Frames(1);
  }
  ASSERT_GT(Camera().orbit.orbitCount, 0u);
  char text[200];
  std::snprintf(text, sizeof(text),
                "Free camera (vehicles) stats: on string-camera frames=%u orbiting=%u idle-check windows restarted by "
                "teleport/new ped=0",
                Camera().orbit.stringCameraFrames, Camera().orbit.orbitCount);
  EXPECT_EQ(VehicleLines().back(), text);
  // No orbit since: no line at the next 3600th frame.
  Frames(3600);
  EXPECT_EQ(VehicleLines().back(), text);
}

// The orbit is seeded as if it were already running on this car, with a small yaw and a fresh
// mouse time. The call then continues it and queries the world once for the line from pivot to
// camera.
TEST_F(VehicleCameraTest, AWallBetweenPivotAndCameraPullsItIn) {
  BootInCar();
  StartScene();
  scene_->world.wallX = 97;  // 3 behind the car, which faces +x
  SetMouse(-0.001f, 0);      // a turn just above the dead zone
  Camera().orbit.camera = reinterpret_cast<uintptr_t>(scene_->camera());
  Camera().orbit.vehicle = game::AddrOf(car_);
  Camera().orbit.yaw = 0.05f;
  Camera().orbit.lastMouseTime = platform::TickCount64();
  CallString();
  ASSERT_EQ(scene_->world.calls, 1);
  // The eight flag arguments the world query receives, checked exactly as the hook passes them.
  const uint32_t expectedFlags[8] = {1, 0, 0, 1, 0, 1, 1, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(scene_->world.lastArguments[4 + i], expectedFlags[i]) << i;
  // The source must stop just short of the wall at x = 97, between 97 and 97.5, on the car's side.
  const game::RwV3d s = scene_->camera()->source;
  EXPECT_GT(s.x, 97.0f);  // kept on the car's side of the wall
  EXPECT_LT(s.x, 97.5f);
}

}  // namespace
}  // namespace camera_test
