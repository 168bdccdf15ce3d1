#pragma once
// Reading and writing the kinds of code reference the plug-in patches: a
// near call (E8 and a 4-byte displacement from the end of the 5-byte
// instruction), a near jump (E9, the same shape) and a vtable slot (a 4-byte
// entry). Written once, used by
// verification, the patch plan, the events and the synthetic game.
#include <cstdint>
#include <cstring>

#include "game/game_addr.h"

namespace game {

constexpr uint8_t kCallOpcode = 0xE8;
constexpr uint32_t kCallLength = 5;

// The displacement of a call at site that reaches target, and back; both wrap
// around 4 GB as the processor does.
constexpr uint32_t CallDisplacement(uint32_t site, uint32_t target) { return target - site - kCallLength; }
constexpr uint32_t CallDestination(uint32_t site, uint32_t displacement) { return site + kCallLength + displacement; }

// The call's destination from its five bytes; 0 when they are not a call.
inline uint32_t CallDestinationOf(uint32_t site, const uint8_t* bytes) {
  if (bytes[0] != kCallOpcode) return 0;
  uint32_t displacement;
  std::memcpy(&displacement, bytes + 1, 4);
  return CallDestination(site, displacement);
}

// The five bytes of a call at site to target.
inline void EncodeCall(uint8_t out[kCallLength], uint32_t site, uint32_t target) {
  out[0] = kCallOpcode;
  const uint32_t displacement = CallDisplacement(site, target);
  std::memcpy(out + 1, &displacement, 4);
}

// A near jump: E9 and a 4-byte displacement from the end of the 5-byte
// instruction, as written over the first bytes of a function that a hook
// replaces whole.
constexpr uint8_t kJumpOpcode = 0xE9;
constexpr uint32_t kJumpLength = 5;

// The jump's destination from its five bytes; 0 when they are not a jump.
inline uint32_t JumpDestinationOf(uint32_t site, const uint8_t* bytes) {
  if (bytes[0] != kJumpOpcode) return 0;
  uint32_t displacement;
  std::memcpy(&displacement, bytes + 1, 4);
  return site + kJumpLength + displacement;
}

// The five bytes of a jump at site to target.
inline void EncodeJump(uint8_t out[kJumpLength], uint32_t site, uint32_t target) {
  out[0] = kJumpOpcode;
  const uint32_t displacement = target - site - kJumpLength;
  std::memcpy(out + 1, &displacement, 4);
}

// A vtable slot's address and entry (the caller has checked the memory).
constexpr uintptr_t VtableSlotAddress(uintptr_t vtable, uint32_t slot) { return vtable + 4u * slot; }
inline GameAddr ReadVtableSlot(uintptr_t vtable, uint32_t slot) {
  return ReadGame<uint32_t>(VtableSlotAddress(vtable, slot));
}

}  // namespace game
