#include "bounce/model_info_table.h"

#include <cstdio>

#include "core/log.h"
#include "game/binding.h"
#include "game/version.h"
#include "platform/memory.h"

namespace bounce {

namespace {

uintptr_t g_lastCandidate = 0;
uintptr_t g_table = 0;
bool g_decided = false;

// A relocated table is taken only when all 6500 pointers lie in one readable
// committed region.
bool RelocatedTableReadable(uintptr_t candidate) {
  platform::MemoryRegionInfo info;
  if (!platform::QueryMemory(candidate, info) || !platform::IsReadableProtection(info.state, info.protect))
    return false;
  uint64_t end = static_cast<uint64_t>(info.base) + info.size;
  return end > candidate && end - candidate >= uint64_t{kModelInfoCount} * 4;
}

}  // namespace

const game::Ptr32<CModelInfo>* GetModelInfoTable() {
  const uintptr_t staticTable = game::Resolve(game::Sym::ModelInfoTable);
  uintptr_t candidate = staticTable;
  if (game::IsRetailExecutable) {
    // VC:MP rewrites the operand of the instruction that indexes the table
    // when it relocates the table.
    const uintptr_t load = game::RebaseGameAddress(game::En10(game::Sym::ModelInfoTableLoad));
    const auto* code = reinterpret_cast<const uint8_t*>(load);
    if (code[0] == 0x8B && code[1] == 0x04 && code[2] == 0x85) {
      uint32_t operand = game::ReadGame<uint32_t>(load + 3);
      if (operand != 0) candidate = operand;
    }
  }
  if (g_decided && candidate == g_lastCandidate) return reinterpret_cast<const game::Ptr32<CModelInfo>*>(g_table);

  g_lastCandidate = candidate;
  g_decided = true;
  const char* suffix;
  if (candidate == staticTable) {
    g_table = staticTable;
    suffix = " (static)";
  } else if (RelocatedTableReadable(candidate)) {
    g_table = candidate;
    suffix = " (relocated by VC:MP; static 1.0 table unused)";
  } else {
    g_table = staticTable;
    suffix = " (relocated table unreadable; static kept)";
  }
  char line[160];
  std::snprintf(line, sizeof(line), "scenery model info table 0x%08X%s", static_cast<unsigned>(g_table), suffix);
  core::WriteLogLine(line);
  return reinterpret_cast<const game::Ptr32<CModelInfo>*>(g_table);
}

CModelInfo* FindModelInfo(int32_t model) {
  if (model < 0 || model >= kModelInfoCount) return nullptr;
  const game::Ptr32<CModelInfo>* table = GetModelInfoTable();
  return table ? table[model].get() : nullptr;
}

void ResetModelInfoTableForTest() {
  g_lastCandidate = 0;
  g_table = 0;
  g_decided = false;
}

}  // namespace bounce
