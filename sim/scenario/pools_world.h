#pragma once
// The game's ped and vehicle pools as the pieces of a scenario share them:
// slots of the game's entry sizes, flag bytes whose low seven bits count a
// slot's reuses, handles of index and flag, and the pool records behind the
// game's pool pointers.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/scenario/world.h"

namespace scenario {

class PoolsPiece : public Piece {
 public:
  static constexpr uint32_t kPedEntrySize = 1752, kVehicleEntrySize = 1500;
  PoolsPiece(World& world);
  void Prepare() override;
  uint32_t Answer(int, uintptr_t, const uintptr_t*) override { return 0; }

  uint32_t TakePed();  // a zeroed slot (its flag byte counts one more reuse); 0 when full
  uint32_t TakeVehicle();
  void FreePed(uint32_t entry);
  void FreeVehicle(uint32_t entry);
  int32_t PedHandle(uint32_t entry) const;  // index << 8 | flag
  int32_t VehicleHandle(uint32_t entry) const;
  uint32_t PedAt(int32_t index) const;  // 0 while free
  uint32_t VehicleAt(int32_t index) const;
  int32_t pedSlots() const { return peds_.slots; }
  int32_t vehicleSlots() const { return vehicles_.slots; }
  uint32_t pedPool() const { return peds_.record; }
  uint32_t vehiclePool() const { return vehicles_.record; }
  // The pool pointers zeroed (between levels) and back.
  void Unhook();
  void Rehook();

 private:
  struct Pool {
    int32_t slots = 0;
    uint32_t entrySize = 0;
    uint32_t entries = 0, flags = 0, record = 0, pointer = 0;
  };
  void Make(Pool& pool, int32_t slots, uint32_t entrySize, const char* name, const char* pointerName);
  uint32_t Take(Pool& pool);
  void Free(Pool& pool, uint32_t entry);
  int32_t Handle(const Pool& pool, uint32_t entry) const;
  uint32_t At(const Pool& pool, int32_t index) const;
  void Hook(const Pool& pool, bool on);
  Pool peds_, vehicles_;
};

PoolsPiece* Pools(World& world);

const std::vector<FakeSpec>& PoolsFakes();
Piece* MakePools(World& world, const std::vector<std::string>& options);

}  // namespace scenario
