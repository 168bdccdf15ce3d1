/*
 * Tears down a ped the plug-in created. RemoveOwnedPed first checks that the ped is readable and
 * finds its deleting destructor; it then logs, unlinks the ped from the world, and clears a fire
 * pointer that does not lead back to this ped before calling the destructor. Both game calls run
 * through platform::CallWithExceptionFilter with a GuardedStep. The same step is the body's
 * context and the filter's, so a fault is logged with the phase name and ped it happened in.
 */
#include "club/owned_ped.h"

#include "bounce/render_restore.h"
#include "club/ped_memory.h"
#include "club/state.h"
#include "core/log.h"
#include "game/binding.h"
#include "game/code.h"
#include "game/functions.h"
#include "game/pool.h"
#include "platform/seh_guard.h"

namespace club {

namespace {

// The bytes of a fire object read before its pointer is trusted.
constexpr size_t kFireReadBytes = sizeof(CFire);

// The one context both the guarded body and its filter read; destructor stays 0 for the unlink
// step, which does not use it.
struct GuardedStep {
  CPed* ped;
  const char* phase;
  game::GameAddr destructor;
};

void FilterStep(const platform::ExceptionFacts& facts, void* context) {
  const auto* step = static_cast<const GuardedStep*>(context);
  OwnedPedCleanupFilter(facts, step->ped, step->phase);
}

void Unlink(void* context) { game::RemoveFromWorld(&static_cast<GuardedStep*>(context)->ped->entity); }

void Delete(void* context) {
  const auto* step = static_cast<const GuardedStep*>(context);
  game::CallDeletingDestructor(step->destructor, &step->ped->entity, 1);
}

// The entry of the ped's deleting-destructor slot; 0 when the ped or its
// vtable is not readable there.
game::GameAddr DeletingDestructorOf(const CPed* ped) {
  // The vtable pointer is read only after the ped's CEntity part is known readable, and the slot
  // itself is checked before its entry is read.
  if (!game::IsReadableMemory(ped, sizeof(CEntity)) || !ped->entity.vtable) return 0;
  const uintptr_t slot = game::VtableSlotAddress(ped->entity.vtable, kDeletingDestructorSlot);
  if (!game::IsReadableMemory(reinterpret_cast<const void*>(slot), 4)) return 0;
  return game::ReadGame<uint32_t>(slot);
}

}  // namespace

void OwnedPedCleanupFilter(const platform::ExceptionFacts& facts, CPed* ped, const char* phase) {
  uint32_t fire = 0;
  // The filter runs while a fault is in progress, so the fire field is read only with the layout
  // ready and the ped readable for kPedLayoutFieldReach bytes.
  if (ped && game::IsReadableMemory(ped, kPedLayoutFieldReach) && Club().PrivatePedMemory.ready)
    fire = *GetPedFirePtr(ped);
  core::LogLine("OWNED PED CLEANUP EXCEPTION phase=%s ped=%u code=%u eip=%u ecx=%u ebx=%u fire=%u", phase,
                static_cast<unsigned>(game::AddrOf(ped)), static_cast<unsigned>(facts.code),
                static_cast<unsigned>(facts.address), static_cast<unsigned>(facts.ecx),
                static_cast<unsigned>(facts.ebx), static_cast<unsigned>(fire));
}

void UnlinkOwnedPedGuarded(CPed* ped) {
  if (!ped) return;
  GuardedStep step{ped, "unlink", 0};
  platform::CallWithExceptionFilter(&Unlink, &step, &FilterStep, &step);
}

void DeleteOwnedPedGuarded(CPed* ped) {
  GuardedStep step{ped, "deleting destructor", DeletingDestructorOf(ped)};
  // Without a destructor entry there is nothing to call: the ped is left untouched and nothing is
  // logged.
  if (!step.destructor) return;
  platform::CallWithExceptionFilter(&Delete, &step, &FilterStep, &step);
}

void RemoveOwnedPed(CPed* ped) {
  if (!ped) return;
  // This restore comes before the readability checks, so it happens even for a ped that is then
  // refused.
  bounce::RestoreRenderFrames();
  const unsigned pedAddress = game::AddrOf(ped);
  if (!game::IsReadableMemory(ped, game::kPedPoolEntrySize)) {
    core::LogLine("Owned ped removal refused: ped=%u is not readable", pedAddress);
    return;
  }
  // Looked up before the unlink, so a ped without a deleting destructor is refused while it is
  // still in the world.
  const game::GameAddr destructor = DeletingDestructorOf(ped);
  if (!destructor) {
    core::LogLine("Owned ped removal refused: ped=%u vtable=%u holds no readable deleting destructor", pedAddress,
                  static_cast<unsigned>(ped->entity.vtable));
    return;
  }
  // The model is kept for the log line written after the unlink.
  const int model = ped->entity.modelIndex;
  core::LogLine("Owned ped unlink begin ped=%u model=%d vtable=%u delete=%u health=%f fire=%u", pedAddress, model,
                static_cast<unsigned>(ped->entity.vtable), static_cast<unsigned>(destructor),
                static_cast<double>(*GetPedHealthPtr(ped)), static_cast<unsigned>(*GetPedFirePtr(ped)));
  UnlinkOwnedPedGuarded(ped);

  // The fire field is read again after the unlink rather than reusing the value logged before it.
  const uint32_t fire = *GetPedFirePtr(ped);
  core::LogLine("Removing owned club ped model=%d fire=%u", model, static_cast<unsigned>(fire));
  // The destructor acts on the ped's fire. A pointer that no longer leads to
  // a readable fire burning this ped is stale, and must not reach it.
  if (fire) {
    const auto* object = reinterpret_cast<const CFire*>(static_cast<uintptr_t>(fire));
    if (!game::IsReadableMemory(object, kFireReadBytes) || object->entity.raw != pedAddress) *GetPedFirePtr(ped) = 0;
  }

  DeleteOwnedPedGuarded(ped);
  core::WriteLogLine("Owned ped deleting destructor returned");
}

}  // namespace club
