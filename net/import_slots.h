#pragma once
// The import address table of a module loaded into the process: finding the
// 4-byte slots through which it calls named functions of another module, and
// pointing one of them elsewhere.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "game/game_addr.h"

namespace net {

struct ImportSlotMatch {
  uintptr_t slot = 0;    // address of the 4-byte entry in the address table
  size_t nameIndex = 0;  // which of the names asked for
};

// Walks the import table of the 32-bit image loaded at base. For every import
// descriptor of module dll (compared ignoring case) that has a name table,
// every import by name that equals one of names (exactly) is reported, in
// table order. False when the image has no MZ header, no PE signature where
// the DOS header points, no 32-bit optional header or no import directory.
// Reads stay inside the image and inside readable memory; a table that runs
// out of either simply ends there.
bool FindImportSlots(uintptr_t base, std::string_view dll, std::span<const std::string_view> names,
                     std::vector<ImportSlotMatch>& out);

// One slot to point elsewhere: the entry it holds is stored into *original
// before the replacement is written.
struct ImportRedirect {
  uintptr_t slot = 0;
  game::GameAddr replacement = 0;
  game::GameAddr* original = nullptr;
};

// Whether the slot's protection can be changed for the write (through the
// patch toolkit: changed and put back, nothing written).
bool CanRedirectImportSlot(uintptr_t slot);

// Points every slot at its replacement through one patch plan, all or
// nothing, in the order given: every slot is made writable first, then each
// one's entry is stored into its original and the replacement written, then
// the protections are put back. False, with nothing written and no original
// touched, when a protection cannot be changed.
bool RedirectImportSlots(std::span<const ImportRedirect> redirects);

}  // namespace net
