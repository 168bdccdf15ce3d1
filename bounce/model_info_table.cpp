/*
 * Chooses the model info pointer table that lookups index. The static table is the default; on the
 * retail executable, the address in the operand of the instruction that indexes the table becomes
 * the candidate, provided the instruction's bytes match and the operand is non-zero. A candidate
 * other than the static table is used only if its memory region is readable and long enough. The
 * decision is cached in the shared bounce state by candidate address, so it is recomputed and
 * logged only when the candidate changes. FindModelInfo checks the id's range before indexing the
 * chosen table.
 */
#include <cstdio>

#include "bounce/model_info_table.h"
#include "bounce/state.h"
#include "core/log.h"
#include "game/binding.h"
#include "game/version.h"
#include "platform/memory.h"
#include "profiles/verified_build.h"

namespace bounce {

namespace {

// A relocated table is taken only when all 6500 pointers lie in one readable
// committed region.
bool RelocatedTableReadable(uintptr_t candidate) {
  platform::MemoryRegionInfo info;
  if (!platform::QueryMemory(candidate, info) || !platform::IsReadableProtection(info.state, info.protect))
    return false;
  uint64_t end = static_cast<uint64_t>(info.base) + info.size;
  // The region must reach at least kModelInfoCount * 4 bytes past the candidate. For 6500 entries
  // that is 26000 bytes, so a candidate only 0x100 bytes before the region's end is refused.
  return end > candidate && end - candidate >= uint64_t{kModelInfoCount} * 4;
}

}  // namespace

const game::Ptr32<CModelInfo>* GetModelInfoTable() {
  const uintptr_t staticTable = game::Resolve(game::Sym::ModelInfoTable);
  uintptr_t candidate = staticTable;
  if (profiles::Verified().IsRetailExecutable) {
    // VC:MP rewrites the operand of the instruction that indexes the table
    // when it relocates the table.
    const uintptr_t load = game::RebaseGameAddress(game::En10(game::Sym::ModelInfoTableLoad));
    const auto* code = reinterpret_cast<const uint8_t*>(load);
    // The operand at offset 3 is read as a table address only when the first three bytes match;
    // any other bytes leave the static table as the candidate.
    if (code[0] == 0x8B && code[1] == 0x04 && code[2] == 0x85) {
      uint32_t operand = game::ReadGame<uint32_t>(load + 3);
      if (operand != 0) candidate = operand;
    }
  }
  // Same candidate as last time: reuse the cached table without querying memory or logging again.
  if (Bounce().modelTable.decided && candidate == Bounce().modelTable.lastCandidate)
    return reinterpret_cast<const game::Ptr32<CModelInfo>*>(Bounce().modelTable.table);

  Bounce().modelTable.lastCandidate = candidate;
  Bounce().modelTable.decided = true;
  const char* suffix;
  if (candidate == staticTable) {
    Bounce().modelTable.table = staticTable;
    suffix = " (static)";
  } else if (RelocatedTableReadable(candidate)) {
    Bounce().modelTable.table = candidate;
    suffix = " (relocated by VC:MP; static 1.0 table unused)";
  } else {
    Bounce().modelTable.table = staticTable;
    suffix = " (relocated table unreadable; static kept)";
  }
  core::LogLine("scenery model info table 0x%08X%s", static_cast<unsigned>(Bounce().modelTable.table), suffix);
  return reinterpret_cast<const game::Ptr32<CModelInfo>*>(Bounce().modelTable.table);
}

CModelInfo* FindModelInfo(int32_t model) {
  if (model < 0 || model >= kModelInfoCount) return nullptr;
  const game::Ptr32<CModelInfo>* table = GetModelInfoTable();
  return table ? table[model].get() : nullptr;
}

}  // namespace bounce
