#include "game/patch.h"

#include <cstring>

#include "platform/memory.h"

namespace game {

bool MakeTargetsWritable(std::span<PatchTarget> targets, size_t* failedIndex) {
  for (size_t i = 0; i < targets.size(); ++i) {
    uint32_t previous = 0;
    if (!platform::ProtectMemory(targets[i].address, targets[i].length, platform::kPageExecuteReadWrite, previous)) {
      RestoreTargetProtections(targets.first(i));
      if (failedIndex) *failedIndex = i;
      return false;
    }
    targets[i].previousProtect = previous;
  }
  return true;
}

void RestoreTargetProtections(std::span<const PatchTarget> targets) {
  for (size_t i = targets.size(); i-- > 0;) {
    uint32_t ignored = 0;
    platform::ProtectMemory(targets[i].address, targets[i].length, targets[i].previousProtect, ignored);
  }
}

game::GameAddr ReadVtableSlot(uintptr_t vtable, uint32_t slot) {
  return game::ReadGame<uint32_t>(vtable + 4u * slot);
}

game::GameAddr WriteVtableSlot(uintptr_t vtable, uint32_t slot, game::GameAddr entry) {
  game::GameAddr old = ReadVtableSlot(vtable, slot);
  game::WriteGame<uint32_t>(vtable + 4u * slot, entry);
  return old;
}

void WriteCallDisplacement(uintptr_t site, game::GameAddr target) {
  game::WriteGame<uint32_t>(site + 1, CallDisplacement(static_cast<uint32_t>(site), target));
}

void FlushPatchedCode() { platform::FlushInstructionCache(); }

bool WriteCodeBytes(uintptr_t address, const void* bytes, size_t length) {
  PatchTarget target{address, static_cast<uint32_t>(length), 0};
  if (!MakeTargetsWritable({&target, 1})) return false;
  std::memcpy(reinterpret_cast<void*>(address), bytes, length);
  RestoreTargetProtections({&target, 1});
  FlushPatchedCode();
  return true;
}

}  // namespace game
