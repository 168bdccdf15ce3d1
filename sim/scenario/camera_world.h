#pragma once
// The game around the free camera (1.0 EN): the scenario's player under the
// game's mouse camera, on foot or driving a car of the piece's own under the
// string camera, and the game's calls at the call sites the free camera
// rewrites, each made through whatever the site calls now.
//
//   camera [in-car] [fight]
//
// On foot (the default) the camera's orientation turns at 0.5 rad/s; every
// drawing pass the game's player control runs through the run-around site,
// its three heading and strafe tests and its two mouse-camera tests (the
// walk's and the jump's, with the ped in ebx and in ebp) through theirs, and
// the follow camera turns the player to the camera when its test answers
// true. With `fight` the player stands in the game's fight state
// (m_nPedState 0x11) during the run's second second.
//
// In a car the player drives a circle of radius 30 at 0.3 units per 1/50 s;
// the mouse moves right for the first 3 s. Every drawing pass the game's
// camera code calls Process_Cam_On_A_String through its site; the stock one
// places the camera 6 behind and 2 above the car, looking at it.
//
// Where the piece plays, the stock tests answer as the game's: a standing
// or idle ped may strafe, and the camera is the mouse camera while it
// follows a ped and the mouse steers it.
//
// Plain C++ of the scenario world: it includes nothing of the project
// outside sim/scenario/.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/scenario/world.h"

namespace scenario {

class CameraPiece : public Piece {
 public:
  CameraPiece(World& world, const std::vector<std::string>& options);
  static const PieceKind& Kind();

  void Build() override;
  void Draw() override;
  uint32_t Answer(int, uintptr_t, const uintptr_t*) override { return 0; }
  // The stock game's camera and ped tests and its string camera.
  bool AnswerShared(std::string_view name, uintptr_t self, const uintptr_t* args, uint32_t& result) override;

  // The game's calls at the rewritten sites, by the form the game makes them
  // in (the simulator picks their signatures by name).
  static const FakeSpec& RunAroundCall();
  static const FakeSpec& StrafeTestCall();
  static const FakeSpec& StringCameraCall();
  static const FakeSpec& MouseCamTestEbx();
  static const FakeSpec& MouseCamTestEbp();

 private:
  uint32_t Operand(uint32_t at) const;  // where a game instruction's operand points
  void OnFoot();
  void Fight();
  void InCar();
  bool inCar_ = false;
  bool fight_ = false, fighting_ = false;
  int32_t standing_ = 0;  // the player's state before the fight
  bool on_ = false;  // 1.0 EN with a player
  uint32_t player_ = 0, pad_ = 0, camera_ = 0, car_ = 0, target_ = 0;
  double elapsed_ = 0;
  std::string shown_;
};

}  // namespace scenario
