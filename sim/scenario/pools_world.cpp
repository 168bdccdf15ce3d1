/*
 * Lays out the game's entity pools in scenario memory and points the game's pool pointers at them.
 * Each Pool has an entry array, one flag byte per slot and a record holding the entries' address,
 * the flags' address and the slot count; Point writes each record's address into the game's
 * pointer, or 0 when unhooked. A flag byte holds the free bit 0x80 over a 7-bit counter: Take
 * claims the first free slot and advances the counter, Free sets the bit again, and Handle joins
 * the slot index and the flag byte. Each building pool gets a building in Prepare that Build frees
 * again.
 */
#include "sim/scenario/pools_world.h"

#include <cstring>
#include <utility>

#include "sim/scenario/memory.h"

namespace scenario {
namespace {

constexpr uint8_t kFree = 0x80;
// The pool record: entries, flags, size.
constexpr uint32_t kRecordEntries = 0x00, kRecordFlags = 0x04, kRecordSize = 0x08, kRecordBytes = 0x10;
constexpr const char* kPedPoolName = "CPools::ms_pPedPool";
constexpr const char* kVehiclePoolName = "CPools::ms_pVehiclePool";
constexpr const char* kBuildingPoolNames[2] = {"first building entity pool", "second building entity pool"};
// The deleted building of each pool's slot 0: a block well away from the
// scenes, of made-up models.
constexpr int32_t kGoneModels[2] = {700, 701};
constexpr const char* kGoneNames[2] = {"bldg_gone01", "bldg_gone02"};

std::vector<std::string> NoOptions() { return {}; }
const std::vector<FakeSpec>& NoFakes() {
  static const std::vector<FakeSpec> none;
  return none;
}
std::vector<std::string> PoolPointers() {
  return {kPedPoolName, kVehiclePoolName, kBuildingPoolNames[0], kBuildingPoolNames[1]};
}
Piece* Make(World& world, const std::vector<std::string>&) { return new PoolsPiece(world); }

}  // namespace

void PoolsPiece::Pool::Make(World& world, int32_t count, uint32_t size, const std::string& what) {
  slots = count;
  entrySize = size;
  name = what;
  entries = world.New(static_cast<uint32_t>(count) * size, what + ".entries");
  flags = world.New(static_cast<uint32_t>(count), what + ".flags");
  // Every slot starts free with counter 0, so the first Take of a slot leaves its flag at 1.
  std::memset(P(flags), kFree, static_cast<size_t>(count));
  record = world.New(kRecordBytes, what);
  Put<uint32_t>(record + kRecordEntries, entries);
  Put<uint32_t>(record + kRecordFlags, flags);
  Put<uint32_t>(record + kRecordSize, static_cast<uint32_t>(count));
}

uint32_t PoolsPiece::Pool::Take() {
  for (int32_t i = 0; i < slots; ++i) {
    uint8_t& flag = P(flags)[i];
    if (!(flag & kFree)) continue;
    // Clears the free bit and advances the counter, wrapping at 127: 0x80 becomes 0x01, 0xFF
    // becomes 0x00.
    flag = static_cast<uint8_t>(((flag & 0x7F) + 1) & 0x7F);
    const uint32_t at = entries + static_cast<uint32_t>(i) * entrySize;
    // The claimed entry is zeroed, so nothing of its last occupant remains.
    std::memset(P(at), 0, entrySize);
    return at;
  }
  return 0;
}

int32_t PoolsPiece::Pool::IndexOf(uint32_t entry) const {
  // Rejects addresses below the array or off a slot boundary: with entries at 0x1000 and size
  // 0x10, 0x1025 gives -1 and 0x1020 gives 2.
  if (entry < entries || (entry - entries) % entrySize != 0) return -1;
  const uint32_t index = (entry - entries) / entrySize;
  return index < static_cast<uint32_t>(slots) ? static_cast<int32_t>(index) : -1;
}

void PoolsPiece::Pool::Free(uint32_t entry) {
  const int32_t i = IndexOf(entry);
  // Only the free bit is set; the counter stays, so the slot's next Take gives it a new handle.
  if (i >= 0) P(flags)[i] |= kFree;
}

int32_t PoolsPiece::Pool::Handle(uint32_t entry) const {
  const int32_t i = IndexOf(entry);
  // Example: slot 3 with flag 0x02 gives handle 0x302; the same slot once freed reads 0x382.
  return i < 0 ? -1 : (i << 8 | P(flags)[i]);
}

uint32_t PoolsPiece::Pool::At(int32_t index) const {
  if (index < 0 || index >= slots || (P(flags)[index] & kFree)) return 0;
  return entries + static_cast<uint32_t>(index) * entrySize;
}

PoolsPiece::PoolsPiece(World& world) : Piece(world) {
  peds_.Make(world, kPedSlots, kPedEntrySize, "pedPool");
  vehicles_.Make(world, kVehicleSlots, kVehicleEntrySize, "vehiclePool");
  buildings_[0].Make(world, kBuildingSlots, kBuildingEntrySize, "buildingPool1");
  buildings_[1].Make(world, kBuildingSlots, kBuildingEntrySize, "buildingPool2");
}

const PieceKind& PoolsPiece::Kind() {
  static const PieceKind kind{"pools", NoOptions, NoFakes, Make, "", PoolPointers};
  return kind;
}

// The pointers are the game's before the plug-in starts: it finds its pools
// at start-up as it would in the game.
void PoolsPiece::Prepare() {
  Point(true);
  for (int pool = 0; pool < 2; ++pool) {
    const float at[3] = {-300.0f, -300.0f - 40.0f * static_cast<float>(pool), 0.0f}, lo[3] = {-10, -10, 0},
                hi[3] = {10, 10, 12};
    gone_[pool] = world_.Building(pool, kGoneModels[pool], kGoneNames[pool], at, lo, hi, kGoneNames[pool]);
  }
}

// Deleted once the scene's own buildings stand in the later slots.
void PoolsPiece::Build() {
  for (int pool = 0; pool < 2; ++pool) buildings_[pool].Free(gone_[pool]);
}

void PoolsPiece::Unhook() {
  Point(false);
  world_.Note("pools unhooked");
}

void PoolsPiece::Rehook() {
  Point(true);
  world_.Note("pools hooked");
}

void PoolsPiece::Point(bool on) {
  const std::pair<const Pool*, const char*> pointers[] = {{&peds_, kPedPoolName},
                                                          {&vehicles_, kVehiclePoolName},
                                                          {&buildings_[0], kBuildingPoolNames[0]},
                                                          {&buildings_[1], kBuildingPoolNames[1]}};
  for (const auto& [pool, name] : pointers) {
    const uint32_t at = world_.DataAddress(name);
    if (!at) continue;  // a build whose address table has no such pointer
    // Unhooked, each of the game's pool pointers reads 0.
    const uint32_t value = on ? pool->record : 0;
    world_.host().WriteImage(at, &value, 4);
  }
}

// The cast holds as long as the piece registered under "pools" is this class, which Kind makes it.
PoolsPiece* Pools(World& world) { return static_cast<PoolsPiece*>(world.PieceOf("pools")); }

}  // namespace scenario
