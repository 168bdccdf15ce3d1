/*
 * Reads the game's animation and model tables through resolved symbols, checking each address for
 * readability before it is read. Any unresolved symbol, unreadable memory or value out of range
 * answers nullopt, false or null. The animation stream base is taken from the immediate operand of
 * a game instruction. A model counts as loaded when its info's vtable gives a function and that
 * function gives a clump, and SetEntityModel calls the setter found in the entity's own vtable.
 */
#include "club/crowd_game.h"

#include "game/addresses.h"
#include "game/binding.h"
#include "game/code.h"
#include "game/functions.h"

namespace club {

namespace {

// AnimStreamBase accepts the instruction only when its first byte is this opcode; the 4-byte
// immediate follows it.
constexpr uint8_t kAddImmediateOpcode = 0x05;
// Immediates outside 6500..100000, bounds included, are refused.
constexpr int32_t kStreamBaseLowest = 6500;
constexpr int32_t kStreamBaseHighest = 100000;

bool Readable(uintptr_t at, size_t n) {
  // Address 0 is never treated as readable.
  return at != 0 && game::IsMemoryRangeReadable(reinterpret_cast<const void*>(at), n);
}

// The 32-bit value at a place of the game's memory, when readable.
std::optional<uint32_t> ReadWord(uintptr_t at) {
  if (!Readable(at, 4)) return std::nullopt;
  return game::ReadGame<uint32_t>(at);
}

}  // namespace

std::optional<AnimTables> KnownAnimTables() {
  const AnimTables tables{game::Resolve(game::Sym::AnimBlocks), game::Resolve(game::Sym::AnimBlockCount),
                          game::Resolve(game::Sym::AnimAssocGroups)};
  if (!tables.blocks || !tables.count || !tables.groups) return std::nullopt;
  return tables;
}

std::optional<int32_t> AnimBlockCount(const AnimTables& tables) {
  const std::optional<uint32_t> count = ReadWord(tables.count);
  if (!count) return std::nullopt;
  return static_cast<int32_t>(*count);
}

bool IsAnimBlockLoaded(const AnimTables& tables, int32_t block) {
  if (block < 0) return false;
  // Each entry sits at the table base plus block × sizeof(CAnimBlock), and the whole entry must be
  // readable.
  const uintptr_t entry = tables.blocks + static_cast<uintptr_t>(block) * sizeof(CAnimBlock);
  if (!Readable(entry, sizeof(CAnimBlock))) return false;
  return game::ReadGame<uint8_t>(entry + offsetof(CAnimBlock, loaded)) != 0;
}

bool IsAnimGroupCreated(const AnimTables& tables, int32_t group) {
  const std::optional<uint32_t> table = ReadWord(tables.groups);
  // The symbol holds a pointer to the group table, so that pointer is read first; a group counts
  // as created when its associations pointer is nonzero.
  if (!table || *table == 0 || group < 0) return false;
  const uintptr_t entry = *table + static_cast<uintptr_t>(group) * sizeof(CAnimBlendAssocGroup);
  const std::optional<uint32_t> associations = ReadWord(entry + offsetof(CAnimBlendAssocGroup, associations));
  return associations && *associations != 0;
}

std::optional<int32_t> AnimStreamBase() {
  const uintptr_t at = game::Resolve(game::Sym::AnimStreamBaseInstruction);
  if (!Readable(at, 5) || game::ReadGame<uint8_t>(at) != kAddImmediateOpcode) return std::nullopt;
  // The immediate is read as a signed value, so a negative one fails the range check.
  const auto base = static_cast<int32_t>(game::ReadGame<uint32_t>(at + 1));
  if (base < kStreamBaseLowest || base > kStreamBaseHighest) return std::nullopt;
  return base;
}

bool IsModelLoaded(int32_t model) {
  if (model < 0 || model >= kModelInfoCount) return false;
  const std::optional<uint32_t> table = ReadWord(game::Resolve(game::Sym::ModelInfoTableOperand));
  if (!table || *table == 0) return false;
  // The table holds one 4-byte pointer per model.
  const std::optional<uint32_t> entry = ReadWord(*table + 4u * static_cast<uint32_t>(model));
  if (!entry || *entry == 0) return false;
  const std::optional<uint32_t> vtable = ReadWord(*entry);
  // The vtable slot's address must be readable before it is read; a null function or a null clump
  // both count as not loaded.
  if (!vtable || !Readable(game::VtableSlotAddress(*vtable, kModelInfoRwObjectSlot), 4)) return false;
  const game::GameAddr rwObjectOf = game::ReadVtableSlot(*vtable, kModelInfoRwObjectSlot);
  if (rwObjectOf == 0) return false;
  return game::ModelInfoRwObject(rwObjectOf, game::PtrAt<CModelInfo>(*entry)) != nullptr;
}

CPlayerInfo* LocalPlayerInfo() {
  const std::optional<uint32_t> players = ReadWord(game::Resolve(game::Sym::PlayersOperand));
  // The symbol holds a pointer to the player info; only one CPlayerInfo's worth of memory there is
  // checked.
  if (!players || !Readable(*players, sizeof(CPlayerInfo))) return nullptr;
  return game::PtrAt<CPlayerInfo>(*players);
}

CPad* PadZero() {
  void* pad = game::GetPad(0);
  return Readable(reinterpret_cast<uintptr_t>(pad), sizeof(CPad)) ? static_cast<CPad*>(pad) : nullptr;
}

bool SetEntityModel(CEntity* entity, int32_t model) {
  const uint32_t vtable = entity->vtable;
  // When the slot is unreadable or empty the setter is never called and the answer is false.
  if (!Readable(game::VtableSlotAddress(vtable, kEntitySetModelIndexSlot), 4)) return false;
  const game::GameAddr setter = game::ReadVtableSlot(vtable, kEntitySetModelIndexSlot);
  if (setter == 0) return false;
  game::SetEntityModelIndex(setter, entity, model);
  return true;
}

}  // namespace club
