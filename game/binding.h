#pragma once
// Mapping built-in (Steam) game addresses into the running game, the memory
// probes every other piece uses before it reads or patches game memory, and
// the shared game-state tests.
#include <cstddef>
#include <cstdint>
#include <span>

#include "game/addresses.h"
#include "game/game_addr.h"

namespace game {

// A built-in Steam address's 1.0 EN counterpart when retail is set and the
// address is one of the table's Steam addresses; otherwise the address itself.
uint32_t TranslateSteamAddress(uint32_t address, bool retail);
// The pointer in the running game for a built-in Steam address.
uintptr_t ResolveGameAddress(uint32_t address);

// The 35 (Steam, 1.0 EN) pairs of the address table's translated rows,
// sorted by Steam address.
std::span<const SteamAddressPair> SteamAddressTable();

// Byte and call-site probes; none of them writes.
bool MatchBytePattern(const uint8_t* pointer, std::span<const int32_t> pattern);
bool CompareCommittedBytes(const void* pointer, std::span<const uint8_t> expected);
bool MatchBytesOrJump(const void* pointer, std::span<const uint8_t> expected);
bool MatchGameBytes(uint32_t address, const uint8_t* expected, size_t length);
bool SiteCallsTarget(uint32_t site, uint32_t target);
uintptr_t ResolveCallTarget(uint32_t site);

// Readable-range tests; any thread may call them.
bool IsMemoryRangeReadable(const void* pointer, size_t length);
// One region query, for memory whose presence is not certain (code operands,
// foreign objects): true when the address is not null, its region is
// committed and neither no-access nor guard, and the region holds count bytes
// from the address on.
bool IsReadableMemory(const void* address, size_t count);
bool IsPatchRangeReadable(const void* pointer, size_t length);
// True when the address lies in the game's own code: a committed, executable
// page of the game executable's image (not another module's, not the heap).
bool IsGameCodeAddress(uint32_t address);

// Shared game-state tests.
// The game's front-end menu flag; callers that need the menu binding verified
// test that themselves.
bool IsGameMenuShown();
bool IsGamePaused();

constexpr uint32_t kMenuActiveOffset = 0x38;

}  // namespace game
