#include "club/ped_memory.h"

#include <cmath>

#include "club/state.h"
#include "core/log.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/functions.h"
#include "platform/loaded_module.h"
#include "profiles/verified_build.h"

namespace club {

namespace {

constexpr int32_t kStockHealth = ::kPedHealthOffsetStock;
constexpr int32_t kStockFire = ::kPedFireOffsetStock;

// A false return leaves out untouched, so the caller gives up without a partial layout.
bool ReadOperand(game::Sym operand, int32_t& out) {
  const uintptr_t at = game::Resolve(operand);
  if (!game::IsReadableMemory(reinterpret_cast<const void*>(at), 4)) return false;
  out = game::ReadGame<int32_t>(at);
  return true;
}

// The layout a set of operands forms; not ready unless both fire operands
// agree and the pair is one of the two known.
PedLayout LayoutOf(int32_t health, int32_t fire, int32_t fire2) {
  // Example: operands (852, 1316, 1316) give the stock layout and (1316, 852, 852) the swapped
  // one. (852, 1316, 0) is not ready because the two fire operands disagree.
  const bool stock = health == kStockHealth && fire == kStockFire;
  const bool moved = health == kStockFire && fire == kStockHealth;
  if ((stock || moved) && fire2 == fire) return {health, fire, 1};
  return {0, 0, 0};
}

template <class T>
T* FieldOrDummy(CPed* ped, int32_t offset, T& dummy) {
  if (!ped || !Club().PrivatePedMemory.ready) {
    dummy = 0;
    return &dummy;
  }
  return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(ped) + offset);
}

}  // namespace

bool DetectPrivatePedMemory() {
  if (!profiles::Verified().IsRetailExecutable) return true;
  int32_t health = 0, fire = 0, fire2 = 0;
  if (!ReadOperand(game::Sym::PedHealthOperand, health) || !ReadOperand(game::Sym::PedFireOperand, fire) ||
      !ReadOperand(game::Sym::PedFireOperand2, fire2))
    return false;
  const PedLayout candidate = LayoutOf(health, fire, fire2);
  // The moved layout is the multiplayer client's doing; without the client
  // something else changed the code, and the fields are not where it says.
  if (candidate.ready && candidate.healthOffset == kStockFire && !platform::FindLoadedModule(L"vcmp-game.dll"))
    return false;
  ClubState& club = Club();
  // Only the health offset, or 0 when not ready, is compared with the last logged value, so the
  // line appears when the layout changes, not on every call.
  const int32_t logged = candidate.ready ? candidate.healthOffset : 0;
  if (logged != club.pedMemoryLogged) {
    club.pedMemoryLogged = logged;
    core::LogLine("Private ped memory: health=%d fire=%d ready=%d", static_cast<int>(candidate.healthOffset),
                  static_cast<int>(candidate.fireOffset), candidate.ready ? 1 : 0);
  }
  club.PrivatePedMemory = candidate;
  return candidate.ready != 0;
}

float* GetPedHealthPtr(CPed* ped) {
  return FieldOrDummy(ped, Club().PrivatePedMemory.healthOffset, Club().healthDummy);
}

uint32_t* GetPedFirePtr(CPed* ped) { return FieldOrDummy(ped, Club().PrivatePedMemory.fireOffset, Club().fireDummy); }

bool IsPedAlive(CPed* ped) {
  if (!ped || !ped->entity.rwObject) return false;
  const float health = *GetPedHealthPtr(ped);
  if (!std::isfinite(health) || !(health > 0.0f)) return false;
  return ped->pedState != kPedStateDie && ped->pedState != kPedStateDead;
}

void MakePedIdle(CPed* ped) {
  if (!ped) return;
  // This word is cleared both before the three stop routines and again after them.
  ped->word168 = 0;
  game::PedIdleRoutine1(ped);
  game::PedIdleRoutine2(ped);
  game::PedIdleRoutine3(ped);
  ped->word168 = 0;
  ped->word164 = 0;
  ped->pedState = kPedStateIdle;
  ped->moveState = kPedMoveStateStill;
  ped->moveSpeed = {0.0f, 0.0f, 0.0f};
}

}  // namespace club
