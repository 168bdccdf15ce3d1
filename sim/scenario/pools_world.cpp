#include "sim/scenario/pools_world.h"

#include <cstring>

namespace scenario {
namespace {

// The pool record: entries, flags, size, the first free index.
constexpr uint32_t kPoolEntries = 0x00, kPoolFlags = 0x04, kPoolSize = 0x08, kPoolTop = 0x0C, kPoolRecordSize = 0x14;
constexpr uint8_t kFree = 0x80;

uint8_t* P(uintptr_t address) { return reinterpret_cast<uint8_t*>(address); }
template <class T>
void Put(uintptr_t address, T v) {
  std::memcpy(P(address), &v, sizeof v);
}

}  // namespace

PoolsPiece::PoolsPiece(World& world) : Piece(world) {}

void PoolsPiece::Make(Pool& pool, int32_t slots, uint32_t entrySize, const char* name, const char* pointerName) {
  pool.slots = slots;
  pool.entrySize = entrySize;
  pool.entries = world_.New(static_cast<uint32_t>(slots) * entrySize, std::string(name) + ".entries");
  pool.flags = world_.New(static_cast<uint32_t>(slots), std::string(name) + ".flags");
  std::memset(P(pool.flags), kFree, static_cast<size_t>(slots));
  pool.record = world_.New(kPoolRecordSize, name);
  Put<uint32_t>(pool.record + kPoolEntries, pool.entries);
  Put<uint32_t>(pool.record + kPoolFlags, pool.flags);
  Put<int32_t>(pool.record + kPoolSize, slots);
  Put<int32_t>(pool.record + kPoolTop, -1);
  pool.pointer = world_.AddressOf(pointerName);
  Hook(pool, true);
}

void PoolsPiece::Prepare() {
  Make(peds_, 140, kPedEntrySize, "ped pool", "data.CPools::ms_pPedPool");
  Make(vehicles_, 110, kVehicleEntrySize, "vehicle pool", "data.CPools::ms_pVehiclePool");
}

void PoolsPiece::Hook(const Pool& pool, bool on) {
  if (!pool.pointer) return;
  const uint32_t value = on ? pool.record : 0;
  world_.host().WriteImage(pool.pointer, &value, 4);
}

uint32_t PoolsPiece::Take(Pool& pool) {
  for (int32_t i = 0; i < pool.slots; ++i) {
    uint8_t& flag = P(pool.flags)[i];
    if (!(flag & kFree)) continue;
    flag = static_cast<uint8_t>(((flag & 0x7F) + 1) & 0x7F);
    const uint32_t entry = pool.entries + static_cast<uint32_t>(i) * pool.entrySize;
    std::memset(P(entry), 0, pool.entrySize);
    return entry;
  }
  return 0;
}

void PoolsPiece::Free(Pool& pool, uint32_t entry) {
  const int32_t index = static_cast<int32_t>((entry - pool.entries) / pool.entrySize);
  if (index >= 0 && index < pool.slots) P(pool.flags)[index] |= kFree;
}

int32_t PoolsPiece::Handle(const Pool& pool, uint32_t entry) const {
  const int32_t index = static_cast<int32_t>((entry - pool.entries) / pool.entrySize);
  if (entry < pool.entries || index >= pool.slots) return -1;
  return index << 8 | P(pool.flags)[index];
}

uint32_t PoolsPiece::At(const Pool& pool, int32_t index) const {
  if (index < 0 || index >= pool.slots || (P(pool.flags)[index] & kFree)) return 0;
  return pool.entries + static_cast<uint32_t>(index) * pool.entrySize;
}

uint32_t PoolsPiece::TakePed() { return Take(peds_); }
uint32_t PoolsPiece::TakeVehicle() { return Take(vehicles_); }
void PoolsPiece::FreePed(uint32_t entry) { Free(peds_, entry); }
void PoolsPiece::FreeVehicle(uint32_t entry) { Free(vehicles_, entry); }
int32_t PoolsPiece::PedHandle(uint32_t entry) const { return Handle(peds_, entry); }
int32_t PoolsPiece::VehicleHandle(uint32_t entry) const { return Handle(vehicles_, entry); }
uint32_t PoolsPiece::PedAt(int32_t index) const { return At(peds_, index); }
uint32_t PoolsPiece::VehicleAt(int32_t index) const { return At(vehicles_, index); }
void PoolsPiece::Unhook() {
  Hook(peds_, false);
  Hook(vehicles_, false);
}
void PoolsPiece::Rehook() {
  Hook(peds_, true);
  Hook(vehicles_, true);
}

PoolsPiece* Pools(World& world) { return static_cast<PoolsPiece*>(world.PieceOf("pools")); }

const std::vector<FakeSpec>& PoolsFakes() {
  static const std::vector<FakeSpec> none;
  return none;
}

Piece* MakePools(World& world, const std::vector<std::string>&) { return new PoolsPiece(world); }

}  // namespace scenario
