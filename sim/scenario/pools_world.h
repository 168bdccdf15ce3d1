#pragma once
// The game's ped, vehicle and two building pools in a differential run: the
// pool records the game's pointers name, an entry array and a flag byte a
// slot (the top bit marks a free slot, the low seven bits count the slot's
// reuse). The pieces that put peds and vehicles into the game take their
// slots here, and the scene's buildings theirs (World::Building). Slot 0 of
// each building pool held a building the game has deleted since: its memory
// still reads as one, with a model of the game's table, but its flag byte
// marks the slot free.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/scenario/world.h"

namespace scenario {

class PoolsPiece : public Piece {
 public:
  static constexpr uint32_t kPedEntrySize = 1752, kVehicleEntrySize = 1500;
  static constexpr int32_t kPedSlots = 140, kVehicleSlots = 110;
  static constexpr uint32_t kBuildingEntrySize = 100;
  static constexpr int32_t kBuildingSlots = 24;

  explicit PoolsPiece(World& world);
  static const PieceKind& Kind();

  // A zeroed slot (its flag byte counts one more reuse); 0 when full.
  uint32_t TakePed() { return peds_.Take(); }
  uint32_t TakeVehicle() { return vehicles_.Take(); }
  // A slot of the first (0) or the second (1) building pool.
  uint32_t TakeBuilding(int pool) override { return buildings_[pool == 0 ? 0 : 1].Take(); }
  void FreePed(uint32_t entry) { peds_.Free(entry); }
  void FreeVehicle(uint32_t entry) { vehicles_.Free(entry); }
  // index << 8 | the slot's flag byte; -1 for no entry of the pool.
  int32_t PedHandle(uint32_t entry) const { return peds_.Handle(entry); }
  int32_t VehicleHandle(uint32_t entry) const { return vehicles_.Handle(entry); }
  // The object in slot `index`; 0 while the slot is free or out of range.
  uint32_t PedAt(int32_t index) const { return peds_.At(index); }
  uint32_t VehicleAt(int32_t index) const { return vehicles_.At(index); }
  int32_t pedSlots() const { return kPedSlots; }
  int32_t vehicleSlots() const { return kVehicleSlots; }
  // The pool records the game's pointers name.
  uint32_t pedPool() const { return peds_.record; }
  uint32_t vehiclePool() const { return vehicles_.record; }
  // The game's pool pointers zeroed (as between levels), and set again.
  void Unhook();
  void Rehook();

  void Prepare() override;
  void Build() override;
  uint32_t Answer(int, uintptr_t, const uintptr_t*) override { return 0; }

 private:
  struct Pool {
    uint32_t record = 0, entries = 0, flags = 0, entrySize = 0;
    int32_t slots = 0;
    std::string name;
    void Make(World& world, int32_t count, uint32_t size, const std::string& what);
    uint32_t Take();
    void Free(uint32_t entry);
    int32_t Handle(uint32_t entry) const;
    uint32_t At(int32_t index) const;
    int32_t IndexOf(uint32_t entry) const;  // -1 when no entry of this pool
  };
  void Point(bool on);
  Pool peds_, vehicles_, buildings_[2];
  uint32_t gone_[2] = {};  // the deleted buildings of slot 0
};

// The scenario's pools; null when it has none.
PoolsPiece* Pools(World& world);

}  // namespace scenario
