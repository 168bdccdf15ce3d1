// The menu's free camera row: its three states, their help texts and INI
// values, and the refusals.
#include "ui/free_camera_menu.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "tests/camera/camera_fixture.h"

namespace camera_test {
namespace {

// The help text for each state the row can show; the refusal text points at the log file.
constexpr const char* kOnBoth = "Free camera ON: Tommy turns only where he walks; in cars the mouse orbits the camera.";
constexpr const char* kOnFoot = "Free camera ON on foot; car camera vanilla.";
constexpr const char* kOff = "Free camera OFF: Tommy turns with the mouse camera (vanilla).";
constexpr const char* kUnavailable = "Free camera unavailable here: see Quorlatine.log";

// Fixture that records each help message the menu shows, and after each menu step reads back the
// INI keys and the last camera line.
class MenuCycleTest : public CameraTest {
 protected:
  void BootMenu(const std::string& ini = "", sim::Build build = sim::Build::En10) {
    BootCamera(ini, build);
    game_->RegisterFunction<void(const char16_t*, bool, bool)>(
        game::Resolve(game::Sym::HudSetHelpMessage), [this](const char16_t* text, bool quick, bool permanent) {
          // The text is copied up to its terminator inside the callback, so the record does not
          // keep the game's pointer. Every message must be quick and not permanent.
          help_.emplace_back(text, text + std::char_traits<char16_t>::length(text));
          EXPECT_TRUE(quick);
          EXPECT_FALSE(permanent);
        });
  }
  struct Step {
    std::string help;
    std::string footKey, vehicleKey;
    std::string line;
  };
  // Cycle runs one menu step and returns the last help text, both INI keys ("-" when a key is
  // absent) and the last camera line.
  Step Cycle() {
    help_.clear();
    ui::CycleFreeCamera();
    Step s;
    if (!help_.empty()) s.help = std::string(help_.back().begin(), help_.back().end());
    const std::wstring ini = platform::WideFromUtf8(folder_ + "Quorlatine.ini");
    // The "-" default tells a missing key apart from one written as "0".
    s.footKey = platform::IniReadText(ini, "Controls", "FreeCamera", "-", 8);
    s.vehicleKey = platform::IniReadText(ini, "Controls", "FreeCameraVehicle", "-", 8);
    s.line = CameraLines().empty() ? "" : CameraLines().back();
    return s;
  }
  std::vector<std::u16string> help_;
};

std::string MenuLine(bool foot, bool vehicles) {
  return std::string("Free camera from the F11 menu: on foot ") + (foot ? "on" : "off") + ", vehicles " +
         (vehicles ? "on" : "off");
}

// From both on, the cycle goes to on foot only, then off, then both, then on foot only. The orbit
// is seeded first so each step that turns the car camera off can be seen to clear it.
TEST_F(MenuCycleTest, BothCamerasInstalledCycleOnFootOnlyOffAndOn) {
  BootMenu();
  Frames(1);
  ASSERT_TRUE(Camera().freeCamera.installed);
  ASSERT_TRUE(Camera().freeCamera.vehicleInstalled);
  Camera().orbit.yaw = 0.5f;
  Camera().orbit.camera = 0x1000;
  struct Expected {
    const char* help;
    const char* foot;
    const char* vehicle;
    bool footOn, vehicleOn;
  };
  const Expected steps[] = {
      {kOnFoot, "1", "0", true, false},
      {kOff, "0", "0", false, false},
      {kOnBoth, "1", "1", true, true},
      {kOnFoot, "1", "0", true, false},
  };
  for (const Expected& e : steps) {
    SCOPED_TRACE(e.help);
    const Step s = Cycle();
    // Switching the car camera off forgets the orbit.
    if (!e.vehicleOn) {
      EXPECT_EQ(Camera().orbit.yaw, 0.0f);
      EXPECT_EQ(Camera().orbit.camera, 0u);
    }
    EXPECT_EQ(s.help, e.help);
    EXPECT_EQ(s.footKey, e.foot);
    EXPECT_EQ(s.vehicleKey, e.vehicle);
    EXPECT_EQ(s.line, MenuLine(e.footOn, e.vehicleOn));
    const ui::FreeCameraMenuFlags f = ui::GetFreeCameraMenuFlags();
    EXPECT_EQ(f.on, e.footOn);
    EXPECT_EQ(f.vehicleOn, e.vehicleOn);
  }
  // Both settings are marked as read once the cycle has run.
  EXPECT_TRUE(Camera().freeCamera.settingsRead);
  EXPECT_TRUE(Camera().freeCamera.vehicleSettingsRead);
}

// With the car camera refused, each step only toggles the on-foot camera, and the vehicle key
// keeps the "1" it had.
TEST_F(MenuCycleTest, WithTheVehicleCameraUnavailableTheCycleIsOnFootAndOff) {
  BootMenu();
  game_->WriteCall(camera::kStringCameraCallSite, 0x401000);  // the car camera refuses
  Frames(1);
  ASSERT_TRUE(Camera().freeCamera.vehicleUnavailable);
  Step s = Cycle();  // ON -> OFF
  EXPECT_EQ(s.help, kOff);
  EXPECT_EQ(s.vehicleKey, "1");
  s = Cycle();
  EXPECT_EQ(s.help, kOnFoot);
  EXPECT_EQ(s.footKey, "1");
  EXPECT_EQ(s.vehicleKey, "1");
  s = Cycle();
  EXPECT_EQ(s.help, kOff);
  EXPECT_EQ(s.vehicleKey, "1");
}

// Switched off in the INI, then on from the menu: the install runs there. A
// refused install is told as unavailable, not as a free camera that is on.
TEST_F(MenuCycleTest, TheHelpTextFollowsWhatTheInstallMadeOfTheChoice) {
  // The INI keeps the install from running at boot, and the changed first signature byte makes the
  // menu's own install refuse.
  BootMenu("[Controls]\r\nFreeCamera=0\r\n");
  Frames(1);
  ASSERT_FALSE(Camera().freeCamera.installed);
  game_->Write(camera::kFreeCameraSignatures[0].address, {0x00});
  const Step s = Cycle();
  EXPECT_EQ(s.help, kUnavailable);
  EXPECT_TRUE(Camera().freeCamera.unavailable);
  EXPECT_TRUE(ui::GetFreeCameraMenuFlags().unavailable);
  // Refused from now on, without touching the INI again.
  const std::string ini = testing_support::ReadText(folder_ + "Quorlatine.ini");
  EXPECT_EQ(Cycle().help, kUnavailable);
  EXPECT_EQ(testing_support::ReadText(folder_ + "Quorlatine.ini"), ini);
}

// With the INI off, the first step installs both cameras, writes "1" for the foot key and reports
// both as on.
TEST_F(MenuCycleTest, OnFromTheMenuInstallsWhenTheGateHadNot) {
  BootMenu("[Controls]\r\nFreeCamera=0\r\n");
  Frames(1);
  const Step s = Cycle();
  EXPECT_TRUE(Camera().freeCamera.installed);
  EXPECT_EQ(s.footKey, "1");
  EXPECT_TRUE(Camera().freeCamera.vehicleInstalled);
  EXPECT_EQ(s.help, kOnBoth);
  EXPECT_EQ(s.line, MenuLine(true, true));
}

// Two refusals. A build other than En10 marks the row unavailable and writes no key. Then a fresh
// En10 boot that is disengaged refuses the same way and leaves on set.
TEST_F(MenuCycleTest, DisengagedOrSteamRefusesAndChangesNothing) {
  BootMenu("", sim::Build::Steam);
  Frames(1);
  EXPECT_EQ(CameraLines().front(),
            "Free camera: not installed - 1.0 EN only for now; this executable keeps the vanilla mouse camera");
  EXPECT_TRUE(ui::GetFreeCameraMenuFlags().unavailable);
  EXPECT_EQ(Cycle().help, kUnavailable);
  EXPECT_EQ(Cycle().footKey, "-");

  BootMenu();
  Frames(1);
  Camera().freeCamera.disengaged = true;
  const Step s = Cycle();
  EXPECT_EQ(s.help, kUnavailable);
  EXPECT_EQ(s.footKey, "-");
  EXPECT_TRUE(Camera().freeCamera.on);
}

}  // namespace
}  // namespace camera_test
