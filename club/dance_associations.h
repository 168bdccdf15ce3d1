#pragma once
// Walking a ped's animation associations where their memory is not certain:
// each association is checked (committed, readable, 60 bytes to the end of
// its region, the game's association vtable) before it is read, and the walk
// ends at the first that fails or after 32. Shared by the dance sync and the
// video dances.
#include <cstdint>

#include "game/addresses.h"
#include "game/binding.h"
#include "game/entity.h"
#include "game/functions.h"

namespace club {

constexpr int32_t kMaxCheckedAssociations = 32;
constexpr size_t kAssociationCheckedBytes = 60;

// True when the whole walk ran; false when an association failed its check.
// visit(association) answers true to stop early (which also counts as ran).
template <class Visit>
bool WalkCheckedAssociations(game::RwObjectHeader* clump, Visit&& visit) {
  const uint32_t vtable = static_cast<uint32_t>(game::Resolve(game::Sym::AnimAssociationVtable));
  CAnimBlendAssociation* a = game::anim::FirstAssociation(clump);
  for (int32_t i = 0; a && i < kMaxCheckedAssociations; ++i) {
    if (!game::IsReadableMemory(a, kAssociationCheckedBytes) || vtable == 0 || a->vtable != vtable) return false;
    if (visit(*a)) return true;
    a = a->link ? game::PtrAt<CAnimBlendAssociation>(a->link - kAnimLinkOffset) : nullptr;
  }
  return true;
}

}  // namespace club
