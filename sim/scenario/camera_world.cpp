#include "sim/scenario/camera_world.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "sim/scenario/memory.h"

namespace scenario {
namespace {

// The game's calls the free camera rewrites (1.0 EN), and the operands of
// game instructions that name the camera data wherever the game keeps it.
constexpr uint32_t kRunAroundSite = 0x537D2C;
constexpr uint32_t kStrafeSites[3] = {0x47CD73, 0x47EF9F, 0x533BD9};
constexpr uint32_t kStringCameraSite = 0x483B79;
constexpr uint32_t kMouseCamEbxSite = 0x50A8E3, kMouseCamEbpSite = 0x4F002A;
constexpr uint32_t kOrientationOperand = 0x5357D4, kCamsOperand = 0x537D18, kTargetEntityOperand = 0x47CDF2;
// Layouts: the ped's, the vehicle's and the camera's fields the free camera reads.
constexpr uint32_t kPedRotationCur = 0x374, kPedRotationDest = 0x378, kPedVehicle = 0x3A8, kPedInVehicle = 0x3AC;
constexpr uint32_t kPlacementUp = 0x14, kPlacementPos = 0x34, kVehicleMoveSpeed = 0x70, kVehicleSize = 0x5DC;
constexpr uint32_t kCamMode = 0x0C, kCamFov = 0xB4, kCamFront = 0x168, kCamSource = 0x174, kCamUp = 0x18C,
                   kCamTarget = 0x1B0;
constexpr uint16_t kModeFollowPed = 4, kModeCamOnAString = 18;
constexpr uint32_t kPedState = 0x244;
constexpr int32_t kPedStateNone = 0, kPedStateIdle = 1, kPedStateFight = 0x11;

constexpr float kPi = 3.14159274f, kTwoPi = 6.28318548f;
// On foot the camera turns 1/60 rad a frame; in the car the heading turns
// by as much (a circle of radius 30 at 0.3 units per 1/50 s, at 30 frames
// a second), by a rotation whose cosine and sine are written down, so that
// both hosts drive the same floats.
constexpr float kTurn = 1.0f / 60.0f;
constexpr float kTurnCos = 0.999861115f, kTurnSin = 0.0166659055f;
constexpr float kSpeed = 0.3f;  // units per 1/50 s

const char* const kPlayersOperand = "CWorld::Players operand of the local-player test";
const char* const kFocusPlayer = "focus-player index";
const char* const kUseMouse3rdPerson = "m_bUseMouse3rdPerson";
const char* const kDisableMouseSteering = "CVehicle::m_bDisableMouseSteering";
const char* const kMouseState = "NewMouseControllerState";
const char* const kAccelHorizontal = "CCamera::m_fMouseAccelHorzntl";
const char* const kAccelVertical = "CCamera::m_fMouseAccelVertical";

std::string V(uintptr_t at) {
  return std::string("(") + F(Get<float>(at)) + "," + F(Get<float>(at + 4)) + "," + F(Get<float>(at + 8)) + ")";
}
float Wrap(float a) {
  while (a >= kPi) a -= kTwoPi;
  while (a < -kPi) a += kTwoPi;
  return a;
}

std::vector<std::string> Options() { return {"in-car", "fight"}; }
const std::vector<FakeSpec>& NoFakes() {
  static const std::vector<FakeSpec> none;
  return none;
}
std::vector<std::string> Data() {
  return {kPlayersOperand, kFocusPlayer, kUseMouse3rdPerson, kDisableMouseSteering,
          kMouseState,     kAccelHorizontal, kAccelVertical};
}
Piece* Make(World& world, const std::vector<std::string>& options) { return new CameraPiece(world, options); }

}  // namespace

const PieceKind& CameraPiece::Kind() {
  static const PieceKind kind{"camera", Options, NoFakes, Make, "", Data};
  return kind;
}

const FakeSpec& CameraPiece::RunAroundCall() {
  static const FakeSpec f{"the game's run-around call", true, "o", 'v'};
  return f;
}
const FakeSpec& CameraPiece::StrafeTestCall() {
  static const FakeSpec f{"the game's strafe test", true, ""};
  return f;
}
const FakeSpec& CameraPiece::MouseCamTestEbx() {
  static const FakeSpec f{"the game's mouse-camera test, ped in ebx", true, ""};
  return f;
}
const FakeSpec& CameraPiece::MouseCamTestEbp() {
  static const FakeSpec f{"the game's mouse-camera test, ped in ebp", true, ""};
  return f;
}
const FakeSpec& CameraPiece::StringCameraCall() {
  static const FakeSpec f{"the game's string-camera call", true, "offf", 'v'};
  return f;
}

CameraPiece::CameraPiece(World& world, const std::vector<std::string>& options) : Piece(world) {
  for (const std::string& o : options) {
    inCar_ = inCar_ || o == "in-car";
    fight_ = fight_ || o == "fight";
  }
}

uint32_t CameraPiece::Operand(uint32_t at) const { return Get<uint32_t>(at); }

void CameraPiece::Build() {
  player_ = world_.player();
  pad_ = world_.pad();
  if (world_.scenario().build != Build::En10 || !player_) {
    world_.Note("camera: not 1.0 EN or no player, nothing to do");
    return;
  }
  on_ = true;
  Host& host = world_.host();
  // Player 0 is the scenario's player, in focus, under the mouse camera.
  const uint32_t players = Operand(world_.DataAddress(kPlayersOperand));
  host.WriteImage(players, &player_, 4);
  const uint8_t zero = 0, one = 1;
  host.WriteImage(world_.DataAddress(kFocusPlayer), &zero, 1);
  host.WriteImage(world_.DataAddress(kUseMouse3rdPerson), &one, 1);
  camera_ = Operand(kCamsOperand);
  world_.Name(camera_, "TheCamera.Cams[0]");
  if (!inCar_) {
    host.WriteImage(camera_ + kCamMode, &kModeFollowPed, 2);
    host.WriteImage(Operand(kTargetEntityOperand), &player_, 4);
    return;
  }
  // The player drives a car of the piece's own, heading east.
  car_ = world_.New(kVehicleSize, "car");
  Put<float>(car_ + kPlacementUp, 1.0f);
  Put<float>(car_ + kPlacementPos, 0.0f);
  Put<float>(car_ + kPlacementPos + 4, -30.0f);
  Put<float>(car_ + kPlacementPos + 8, 10.0f);
  Put<uint8_t>(player_ + kPedInVehicle, 1);
  Put<uint32_t>(player_ + kPedVehicle, car_);
  host.WriteImage(camera_ + kCamMode, &kModeCamOnAString, 2);
  host.WriteImage(camera_ + kCamTarget, &car_, 4);
  host.WriteImage(world_.DataAddress(kDisableMouseSteering), &one, 1);
  const float accel[2] = {0.0025f, 0.0015f};
  host.WriteImage(world_.DataAddress(kAccelHorizontal), &accel[0], 4);
  host.WriteImage(world_.DataAddress(kAccelVertical), &accel[1], 4);
}

bool CameraPiece::AnswerShared(std::string_view name, uintptr_t self, const uintptr_t* args, uint32_t& result) {
  if (!on_ || !self) return false;
  if (name == "CPed::CanStrafeOrMouseControl") {
    const int32_t state = Get<int32_t>(self + kPedState);
    result = state == kPedStateNone || state == kPedStateIdle ? 1 : 0;
    return true;
  }
  if (name == "CCam::Using3rdPersonMouseCam") {
    const bool mouseCam = Get<uint8_t>(world_.DataAddress(kUseMouse3rdPerson)) != 0;
    result = mouseCam && Get<uint16_t>(self + kCamMode) == kModeFollowPed ? 1 : 0;
    return true;
  }
  if (name == "CCam::Process_Cam_On_A_String") {
    // 6 behind and 2 above the camera's target entity, looking at it, FOV 70.
    const uint32_t target = Get<uint32_t>(self + kCamTarget);
    if (!target) return true;
    const float px = Get<float>(target + kPlacementPos), py = Get<float>(target + kPlacementPos + 4),
                pz = Get<float>(target + kPlacementPos + 8);
    const float fx = Get<float>(target + kPlacementUp), fy = Get<float>(target + kPlacementUp + 4);
    const float source[3] = {px - 6 * fx, py - 6 * fy, pz + 2};
    const float d[3] = {px - source[0], py - source[1], pz - source[2]};
    const float n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const float front[3] = {d[0] / n, d[1] / n, d[2] / n};
    const float h = std::sqrt(front[0] * front[0] + front[1] * front[1]);
    const float up[3] = {-front[0] * front[2] / h, -front[1] * front[2] / h, h};
    const float fov = 70.0f;
    Host& host = world_.host();
    host.WriteImage(static_cast<uint32_t>(self) + kCamSource, source, sizeof source);
    host.WriteImage(static_cast<uint32_t>(self) + kCamFront, front, sizeof front);
    host.WriteImage(static_cast<uint32_t>(self) + kCamUp, up, sizeof up);
    host.WriteImage(static_cast<uint32_t>(self) + kCamFov, &fov, 4);
    return true;
  }
  return false;
}

void CameraPiece::Draw() {
  if (!on_) return;
  if (inCar_)
    InCar();
  else
    OnFoot();
}

// With `fight` the player stands in the game's fight state during the
// run's second second, as after a punch, and in his own state before and
// after it.
void CameraPiece::Fight() {
  const uint64_t fps = static_cast<uint64_t>(world_.scenario().fps);
  const bool fighting = world_.frame() >= fps && world_.frame() < 2 * fps;
  if (fighting == fighting_) return;
  fighting_ = fighting;
  if (fighting) standing_ = Get<int32_t>(player_ + kPedState);
  Put<int32_t>(player_ + kPedState, fighting ? kPedStateFight : standing_);
  world_.Line(std::to_string(world_.frame()) + " camera on foot: player " + (fighting ? "fights" : "stands again"));
}

void CameraPiece::OnFoot() {
  const uint32_t orientation = Operand(kOrientationOperand);
  const float o = Wrap(Get<float>(orientation) + kTurn);
  world_.host().WriteImage(orientation, &o, 4);
  if (fight_) Fight();
  // The player's control: the run-around while the mouse camera is on.
  if (const uint32_t target = CallAt(kRunAroundSite)) {
    const uint32_t args[1] = {pad_};
    world_.host().CallGameCode(target, RunAroundCall(), player_, args);
  }
  // The follow camera turns its target to the camera's heading when the
  // test allows it; the other two tests pick the heading code's and the
  // animation groups' branch.
  std::string tests;
  for (uint32_t site : kStrafeSites) {
    const uint32_t target = CallAt(site);
    const bool yes = target && (world_.host().CallGameCode(target, StrafeTestCall(), player_, nullptr) & 0xFF) != 0;
    tests += yes ? " yes" : " no";
    if (yes && site == kStrafeSites[0]) {
      const float heading = Wrap(-o);
      Put<float>(player_ + kPedRotationCur, heading);
      Put<float>(player_ + kPedRotationDest, heading);
    }
  }
  // The walk's and the jump's mouse-camera tests on the camera, the ped in
  // the register the game's code holds it in.
  for (const bool ebx : {true, false}) {
    const uint32_t target = CallAt(ebx ? kMouseCamEbxSite : kMouseCamEbpSite);
    Host::GameRegisters registers;
    (ebx ? registers.ebx : registers.ebp) = player_;
    const bool yes = target && (world_.host().CallGameCode(target, ebx ? MouseCamTestEbx() : MouseCamTestEbp(), camera_,
                                                           nullptr, &registers) &
                                0xFF) != 0;
    tests += yes ? " yes" : " no";
  }
  const std::string shown = "tests" + tests + ", heading " + F(Get<float>(player_ + kPedRotationCur));
  if (shown != shown_) {
    shown_ = shown;
    world_.Line(std::to_string(world_.frame()) + " camera on foot: " + shown);
  }
}

void CameraPiece::InCar() {
  elapsed_ += 1.0 / world_.scenario().fps;
  // The car turns and drives on.
  const float fx = Get<float>(car_ + kPlacementUp), fy = Get<float>(car_ + kPlacementUp + 4);
  const float nx = fx * kTurnCos - fy * kTurnSin, ny = fx * kTurnSin + fy * kTurnCos;
  Put<float>(car_ + kPlacementUp, nx);
  Put<float>(car_ + kPlacementUp + 4, ny);
  const float step = kSpeed * 50.0f / static_cast<float>(world_.scenario().fps);
  Put<float>(car_ + kPlacementPos, Get<float>(car_ + kPlacementPos) + nx * step);
  Put<float>(car_ + kPlacementPos + 4, Get<float>(car_ + kPlacementPos + 4) + ny * step);
  Put<float>(car_ + kVehicleMoveSpeed, nx * kSpeed);
  Put<float>(car_ + kVehicleMoveSpeed + 4, ny * kSpeed);
  // The mouse moves right for the first three seconds.
  const float mouse[2] = {elapsed_ < 3.0 ? 2.0f : 0.0f, 0.0f};
  world_.host().WriteImage(world_.DataAddress(kMouseState), mouse, sizeof mouse);
  Host& host = world_.host();
  const float px = Get<float>(car_ + kPlacementPos), py = Get<float>(car_ + kPlacementPos + 4),
              pz = Get<float>(car_ + kPlacementPos + 8);
  // CCam::Process calls the string camera with the camera's target.
  if (!target_) target_ = world_.New(16, "camera target");
  Put<float>(target_, px);
  Put<float>(target_ + 4, py);
  Put<float>(target_ + 8, pz);
  if (const uint32_t target = CallAt(kStringCameraSite)) {
    const uint32_t args[4] = {target_, 0, 0, 0};
    host.CallGameCode(target, StringCameraCall(), camera_, args);
  }
  world_.Line(std::to_string(world_.frame()) + " camera in car: source " + V(camera_ + kCamSource) + " front " +
              V(camera_ + kCamFront) + " up " + V(camera_ + kCamUp));
}

}  // namespace scenario
