#pragma once
// The one patch toolkit of the plug-in: every write into game code or into
// another module's code goes through here. A pass that writes several places
// first makes all of them writable (all or nothing), then writes, then puts
// the protections back last first and flushes the instruction cache.
#include <cstddef>
#include <cstdint>
#include <span>

#include "game/game_addr.h"

namespace game {

struct PatchTarget {
  uintptr_t address = 0;  // in the running process
  uint32_t length = 0;
  uint32_t previousProtect = 0;  // filled by MakeTargetsWritable
};

// Makes each target execute-read-write, in order, keeping its previous
// protection. At the first change that fails, the targets already changed are
// put back last first and the result is false (failedIndex, when given, names
// the target that failed); memory protections are then as before the call.
bool MakeTargetsWritable(std::span<PatchTarget> targets, size_t* failedIndex = nullptr);
// Puts every target back to its previous protection, last first (the order
// matters where targets share a page).
void RestoreTargetProtections(std::span<const PatchTarget> targets);

// A vtable slot's entry (4 bytes at vtable + 4 * slot).
game::GameAddr ReadVtableSlot(uintptr_t vtable, uint32_t slot);
// Writes an entry and returns the one it replaced; the slot must be writable.
game::GameAddr WriteVtableSlot(uintptr_t vtable, uint32_t slot, game::GameAddr entry);

// The displacement of an E8 call at site that reaches target.
constexpr uint32_t CallDisplacement(uint32_t site, uint32_t target) { return target - site - 5u; }
// Points the E8 call at site to target (the 4 bytes after the opcode); the
// site must be writable and hold the call already.
void WriteCallDisplacement(uintptr_t site, game::GameAddr target);

void FlushPatchedCode();

// One place on its own: made writable, written, put back, flushed. False, and
// nothing written, when the protection change fails.
bool WriteCodeBytes(uintptr_t address, const void* bytes, size_t length);

}  // namespace game
