/*
 * Test scenes for the free camera's hooks on a synthetic game. Replace swaps a game routine, found
 * by symbol, for a C++ body. The Call helpers resolve each hook site's current call target, so a
 * test runs whatever the plug-in patched in there, or the stock callee. InCarScene puts the player
 * in a car that drives a circle, fakes the string camera so it sits behind the car, and answers
 * line-of-sight queries against one wall plane. FreeCameraScene puts the player under the mouse
 * follow camera and turns that camera on each Step.
 */
#include "tests/support/doubles/camera_scene.h"

#include <cmath>
#include <cstring>
#include <functional>

#include "camera/free_camera_hooks.h"
#include "camera/free_camera_tables.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/camera.h"
#include "game/functions.h"
#include "game/version.h"

namespace sim {

namespace {

using game::LineOfSightSignature;
// This is the mode the in-car scene gives the follow camera, paired with the fake
// ProcessCamOnAString registered below.
constexpr uint16_t kCamModeOnAString = 18;
constexpr uint32_t kVehicleBytes = 0x5DC;  // the game's vehicle pool element

template <class Sig>
void Replace(SyntheticGame& game, game::Sym symbol, std::function<Sig> body) {
  game.RegisterFunction<Sig>(game::Resolve(symbol), std::move(body), game::Row(symbol).name);
}

// Reads the call at the hook site as it is now, so the address reflects any hook patched in there.
game::GameAddr SiteTarget(int index) {
  return static_cast<game::GameAddr>(game::ResolveCallTarget(camera::kFreeCameraHookSites[index].site));
}

// True while the site still calls its stock callee, rebased to where the game is loaded.
bool CallsStock(int index) {
  return SiteTarget(index) == game::RebaseGameAddress(camera::kFreeCameraHookSites[index].stockCallee);
}

}  // namespace

void PlaceCameraBehindVehicle(CCam* camera) {
  const CEntity* target = camera->targetEntity.get();
  if (!target) return;
  const game::RwV3d p = target->placement.pos;
  // The heading is read from placement.up, which Step also sets to the direction of travel; the
  // camera sits 6 units behind the target and 2 units above it.
  const game::RwV3d forward = target->placement.up;
  camera->source = {p.x - 6 * forward.x, p.y - 6 * forward.y, p.z + 2};
  game::RwV3d f = {p.x - camera->source.x, p.y - camera->source.y, p.z - camera->source.z};
  const float n = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
  camera->front = {f.x / n, f.y / n, f.z / n};
  const float h = std::sqrt(camera->front.x * camera->front.x + camera->front.y * camera->front.y);
  // up is perpendicular to front in front's vertical plane. Example: a target at the origin
  // heading +x puts the source at (-6, 0, 2); front is about (0.949, 0, -0.316), h is 0.949 and up
  // is (0.316, 0, 0.949).
  camera->up = {-camera->front.x * camera->front.z / h, -camera->front.y * camera->front.z / h, h};
  camera->fov = 70;
}

void CallStringCameraSite(CCam* camera, const void* target, float a, float b, float c) {
  const auto site = static_cast<game::GameAddr>(game::ResolveCallTarget(camera::kStringCameraCallSite));
  // Runs whatever the string camera call site targets now, as a this-call on the camera.
  game::CallGameThis<void(void*, const void*, float, float, float)>(site, camera, target, a, b, c);
}

void RegisterLineOfSight(SyntheticGame& game, LineOfSightWorld& world) {
  LineOfSightWorld* w = &world;
  Replace<LineOfSightSignature>(
      game, game::Sym::ProcessLineOfSight,
      [w](const game::RwV3d* start, const game::RwV3d* end, game::LineHit* point, game::Ptr32<CEntity>* entity, bool f1,
          bool f2, bool f3, bool f4, bool f5, bool f6, bool f7, bool f8) {
        // Every query is counted, and its twelve arguments are stored as 32-bit words (pointers as
        // game addresses) before the hit test.
        ++w->calls;
        const uint32_t args[12] = {game::AddrOf(start),
                                   game::AddrOf(end),
                                   game::AddrOf(point),
                                   game::AddrOf(entity),
                                   f1,
                                   f2,
                                   f3,
                                   f4,
                                   f5,
                                   f6,
                                   f7,
                                   f8};
        std::memcpy(w->lastArguments, args, sizeof(args));
        // The world holds only the plane x = wallX; a non-finite wallX or a segment with no x
        // extent hits nothing.
        if (!std::isfinite(w->wallX) || start->x == end->x) return false;
        // Example: start x 0, end x 10 and wallX 4 give t 0.4, so the hit lies 40% of the way
        // along in y and z; a t outside 0..1 means the wall is off the segment.
        const float t = (w->wallX - start->x) / (end->x - start->x);
        if (!(t >= 0 && t <= 1)) return false;
        const game::RwV3d hit = {w->wallX, start->y + t * (end->y - start->y), start->z + t * (end->z - start->z)};
        std::memcpy(point, &hit, sizeof(hit));
        return true;
      });
}

InCarScene::InCarScene(SyntheticGame& game, CPed* player, CVehicle* car) : car_(car) {
  using game::Sym;
  if (!car_) {
    // With no car given, one is allocated at the pool element size, heading +x at (0, -30, 10).
    car_ = static_cast<CVehicle*>(game.Allocate(kVehicleBytes));
    car_->entity.placement.up = {1, 0, 0};
    car_->entity.placement.pos = {0, -30, 10};
  }
  // The car's driver, the player's in-vehicle flag and the player's vehicle link are all set, so
  // both sides name the same car.
  car_->driver.set(player);
  player->inVehicle = 1;
  player->vehicle.set(car_);
  // The follow camera is the CCam at the address that the follow camera operand points to; the
  // scene sets its mode and target there.
  camera_ = reinterpret_cast<CCam*>(OperandTarget(camera::kFollowCameraOperand));
  camera_->mode = kCamModeOnAString;
  camera_->targetEntity.set(&car_->entity);
  game.Write(game::Resolve(Sym::UseMouse3rdPerson), {1});
  game.Write(game::Resolve(Sym::DisableMouseSteering), {1});
  game.Write(game::Resolve(Sym::FocusPlayerIndex), {0});
  const float accel[2] = {0.0025f, 0.0015f};
  game.Write(game::Resolve(Sym::MouseAccelHorizontal), &accel[0], 4);
  game.Write(game::Resolve(Sym::MouseAccelVertical), &accel[1], 4);
  Replace<void(void*, const void*, float, float, float)>(
      game, Sym::ProcessCamOnAString,
      [](void* cam, const void*, float, float, float) { PlaceCameraBehindVehicle(static_cast<CCam*>(cam)); });
  for (Sym query : {Sym::PadQuery4AAC30, Sym::PadQuery4AAC90, Sym::PadQuery4AAC60})
    Replace<bool(void*)>(game, query, [](void*) { return false; });
  RegisterLineOfSight(game, world);
}

void InCarScene::Step(double seconds) {
  constexpr float kSpeed = 0.3f;     // units per 1/50 s
  constexpr float kTurnRate = 0.5f;  // radians a second: a circle of radius 30
  elapsed_ += seconds;
  heading_ += kTurnRate * static_cast<float>(seconds);
  const game::RwV3d forward = {std::cos(heading_), std::sin(heading_), 0};
  game::RwMatrix& m = car_->entity.placement;
  m.up = forward;
  // The car moves 0.3 * 50 = 15 units a second along the heading, while moveSpeed keeps the
  // per-1/50 s figure; 15 / 0.5 rad/s gives the radius 30.
  m.pos.x += forward.x * kSpeed * 50 * static_cast<float>(seconds);
  m.pos.y += forward.y * kSpeed * 50 * static_cast<float>(seconds);
  auto* move = reinterpret_cast<game::VehicleMoveFields*>(car_);
  move->moveSpeedX = forward.x * kSpeed;
  move->moveSpeedY = forward.y * kSpeed;
  // The mouse reads 2 on x for the first 3 seconds of the scene, then 0.
  const float mouse[2] = {elapsed_ < 3.0 ? 2.0f : 0.0f, 0.0f};
  std::memcpy(reinterpret_cast<void*>(game::Resolve(game::Sym::NewMouseControllerState)), mouse, sizeof(mouse));
  const game::RwV3d target = m.pos;
  // The target passed is the car's position after this step's move.
  CallStringCameraSite(camera_, &target, 0, 0, 0);
}

void CallRunAroundSite(CPed* ped, void* pad) { game::CallGameThis<void(CPed*, void*)>(SiteTarget(0), ped, pad); }

bool CallCanStrafeSite(int index, CPed* ped) { return game::CallGameThis<bool(CPed*)>(SiteTarget(index), ped); }

bool CallMouseCamSite(int index, void* camera, CPed* ped) {
  // While the site still calls the stock routine, the routine takes only the camera as this; once
  // hooked, the callee gets the camera and the ped as plain arguments.
  if (CallsStock(index)) return game::CallGameThis<bool(void*)>(SiteTarget(index), camera);
  return game::CallGame<bool(void*, CPed*)>(SiteTarget(index), camera, ped);
}

FreeCameraScene::FreeCameraScene(SyntheticGame& game, CPed* player, void* pad, float turnRadiansPerSecond)
    : player_(player), pad_(pad), turn_(turnRadiansPerSecond) {
  using game::Sym;
  const uint32_t playerAddress = game::AddrOf(player);
  std::memcpy(reinterpret_cast<void*>(OperandTarget(0x47CDF2)), &playerAddress, 4);  // TheCamera.pTargetEntity
  const uint16_t followPed = game::kCamModeFollowPed;
  // Only the 2-byte mode field is written, at its offset inside CCam.
  std::memcpy(reinterpret_cast<void*>(OperandTarget(camera::kFollowCameraOperand) + offsetof(CCam, mode)), &followPed,
              2);
  game.Write(game::Resolve(Sym::UseMouse3rdPerson), {1});
  game.Write(game::Resolve(Sym::FocusPlayerIndex), {0});

  // A standing player under the mouse camera may strafe: the stock answers yes.
  Replace<bool(CPed*)>(game, Sym::PedCanStrafeOrMouseControl, [](CPed* ped) {
    return ped->pedState == game::kPedStateIdle || ped->pedState == game::kPedStateNone;
  });
  Replace<bool(void*)>(game, Sym::CamUsing3rdPersonMouseCam,
                       [](void* cam) { return static_cast<CCam*>(cam)->mode == game::kCamModeFollowPed; });
  for (Sym control : {Sym::PlayerControl1stPersonRunAround, Sym::PlayerControlZelda, Sym::PlayerControlFighter})
    Replace<void(CPed*, void*)>(game, control, [](CPed*, void*) {});
  Replace<bool(void*)>(game, Sym::PadGetTarget, [](void*) { return false; });
  for (Sym query : {Sym::PadGetWeapon, Sym::PadGetPedWalkLeftRight, Sym::PadGetPedWalkUpDown})
    Replace<int16_t(void*)>(game, query, [](void*) -> int16_t { return 0; });
}

void FreeCameraScene::Step(double seconds) {
  // Each step turns the camera by turn_ times the step length, wrapped. Example: at 1 rad/s, a 0.5
  // s step adds 0.5.
  SetCameraOrientation(camera::WrapAngleOrZero(CameraOrientation() + turn_ * static_cast<float>(seconds)));
  CallRunAroundSite(player_, pad_);
  if (CallCanStrafeSite(1, player_)) {
    // The follow camera turns its target to the camera's heading.
    player_->rotationCur = player_->rotationDest = camera::WrapAngleOrZero(-CameraOrientation());
    ++turnsToCamera;
  }
}

}  // namespace sim
