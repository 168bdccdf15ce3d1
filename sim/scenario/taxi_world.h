#pragma once
// The private taxi's street in a scenario's world (1.0 EN): a cab of model
// 188 without a driver, the player on foot beside it, a slow car driven by
// a ped of the game in the cab's lane, a car parked on the right further
// on, a ped crossing the street, two blocks of houses along it, the roads
// round it in the game's path tables and the radar's blips of the cab and
// the crossing ped. The cars and peds live in the pools piece's slots. With
// the option second-cab a second cab like the first stands in the free lane
// 12 m ahead of it, facing the other way; with overtaking-car a car without
// a driver comes up from 35 m behind the cab at 15 m/s along the kerb side
// of its lane (y = -2.2), close enough to brush a cab in the middle of it.
//
// The street moves as a kinematic stand-in for the game's physics inside
// the game's process step, behind the plug-in's handler in front of it:
// every vehicle of the street by its move speed and its turn speed, the
// peds seated in it with it, the peds on foot by their own move speed; the
// cabs' heading fields and frames follow their matrices and, once a cab is
// drawn, its right-front wheel frame turns by the steer angle it holds. It
// answers the game's queries the taxi asks: the ground (flat at height 0),
// the line of sight (against the blocks), the entity visibility, the ped
// objective setter (17 seats the ped in the target as passenger, 16 puts
// it out), AddPed (a ped of the pool that its deleting destructor frees)
// and the model infos of the cab and its cosmetic driver (loaded).
//
// Plain C++ that both synthetic games build; made-up data only.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/scenario/world.h"

namespace scenario {

class PoolsPiece;

class TaxiPiece : public Piece {
 public:
  TaxiPiece(World& world, const std::vector<std::string>& options);
  static const PieceKind& Kind();

  void Prepare() override;
  void Build() override;
  void Draw() override;
  uint32_t Answer(int local, uintptr_t self, const uintptr_t* args) override;
  bool AnswerShared(std::string_view name, uintptr_t self, const uintptr_t* args, uint32_t& result) override;

 private:
  struct Box {
    float lo[3], hi[3];
    uint32_t entity;
  };
  uint32_t AddVehicle(int16_t model, const std::string& name, float x, float y, float fx, float fy);
  uint32_t AddCab(const std::string& name, float x, float y, float fx, float fy);
  uint32_t AddPed(int16_t model, const std::string& name, float x, float y, float z, int32_t pedType);
  uint32_t Clump(uint32_t entity, const std::string& name);
  uint32_t ModelInfo(int32_t model, uint32_t vtable);
  void AddBox(float x0, float y0, float x1, float y1, float height, int16_t model, const std::string& name);
  bool LineOfSight(const float (&from)[3], const float (&to)[3], float (&point)[3], float (&normal)[3],
                   uint32_t& entity) const;
  void SetBlip(uint32_t index, int32_t type, int32_t handle, float x, float y);
  void Step(float seconds);
  void SyncBody(uint32_t vehicle);
  void ReadButton();
  void PlayerCode();
  uint32_t RunCall(uint32_t site, const char* fake, uint32_t self, const std::vector<uint32_t>& args);

  PoolsPiece* pools_ = nullptr;
  bool street_ = false;  // laid out (the build's table has the street's data)
  std::vector<uint32_t> vehicles_, peds_, cabs_;
  std::vector<Box> boxes_;
  uint32_t cab_ = 0, player_ = 0;
  uint32_t pedVtable_ = 0, rwObject_ = 0;
  size_t nextInput_ = 0;                 // the scenario's inputs read so far
  bool held_ = false, pressed_ = false;  // the enter-and-exit button
  bool secondCab_ = false;
  bool overtakingCar_ = false;
};

}  // namespace scenario
