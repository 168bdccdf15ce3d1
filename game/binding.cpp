/*
 * Maps built-in Steam game addresses into the running game and probes game memory before anyone
 * reads it. An address passes through TranslateSteamAddress, which swaps it for its 1.0 EN
 * counterpart on that version, and then through RebaseGameAddress. The readable-range tests query
 * memory one region at a time and walk from region to region, so a range may span several regions.
 * The byte, call-site and game-state tests run those probes before they dereference anything, and
 * report a failed probe as false or 0.
 */
#include "game/binding.h"

#include <algorithm>
#include <array>

#include "game/code.h"
#include "game/version.h"
#include "platform/memory.h"
#include "platform/module.h"

namespace game {

namespace {

// The region that holds p, when it is committed and readable.
bool ReadableRegionAt(uintptr_t p, platform::MemoryRegionInfo& info) {
  return platform::QueryMemory(p, info) && platform::IsReadableProtection(info.state, info.protect);
}

bool RangeReadable(uintptr_t p, size_t length) {
  if (length == 0) return true;
  // Work in 64 bits: a range that wraps past 4 GB is never readable.
  uint64_t start = p;
  uint64_t end = start + length;
  // The 4 GB bound applies only to a 32-bit build, where such an end could not be represented.
  if (end < start || (sizeof(uintptr_t) == 4 && end > 0x100000000ull)) return false;
  uint64_t cursor = start;
  while (cursor < end) {
    platform::MemoryRegionInfo info;
    // A zero-sized region would leave the cursor in place, so it counts as unreadable instead of
    // looping.
    if (!ReadableRegionAt(static_cast<uintptr_t>(cursor), info) || info.size == 0) return false;
    uint64_t regionEnd = static_cast<uint64_t>(info.base) + info.size;
    if (regionEnd <= cursor) return false;
    // For example, p = 0x1000 and length 0x3000 with regions [0, 0x2000) and [0x2000, 0x5000): the
    // cursor goes 0x1000, 0x2000, then 0x5000, which passes the end 0x4000, so the range is
    // readable.
    cursor = regionEnd;
  }
  return true;
}

uint8_t ReadGameByte(Sym s) {
  const uintptr_t p = Resolve(s);
  // An unresolved symbol and an unreadable byte both read as 0.
  return p && RangeReadable(p, 1) ? game::ReadGame<uint8_t>(p) : 0;
}

}  // namespace

static_assert(kSteamToRetail.size() == 35, "the built-in translation holds 35 pairs");

std::span<const SteamAddressPair> SteamAddressTable() { return kSteamToRetail; }

uint32_t TranslateSteamAddress(uint32_t address, bool retail) {
  if (!retail) return address;
  // The binary search depends on kSteamToRetail being sorted by Steam address.
  auto it = std::lower_bound(kSteamToRetail.begin(), kSteamToRetail.end(), address,
                             [](const SteamAddressPair& p, uint32_t a) { return p.steam < a; });
  // An address missing from the table passes through unchanged, even on retail.
  if (it != kSteamToRetail.end() && it->steam == address) return it->retail;
  return address;
}

uintptr_t ResolveGameAddress(uint32_t address) {
  // Translation happens only when the running game reports version 1.0 EN.
  return game::RebaseGameAddress(TranslateSteamAddress(address, QueryGameVersion() == kGameVersion10En));
}

bool MatchBytePattern(const uint8_t* pointer, std::span<const int32_t> pattern) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    // Negative pattern entries are wildcards, and entries above 0xFF never match.
    if (pattern[i] < 0) continue;
    if (pointer[i] != static_cast<uint8_t>(pattern[i]) || pattern[i] > 0xFF) return false;
  }
  return true;
}

bool IsReadableMemory(const void* address, size_t count) {
  if (!address) return false;
  const auto p = reinterpret_cast<uintptr_t>(address);
  platform::MemoryRegionInfo info;
  if (!ReadableRegionAt(p, info)) return false;
  const uint64_t regionEnd = static_cast<uint64_t>(info.base) + info.size;
  // This makes a single region query, so a range that runs on into the next region fails here even
  // when that region is readable.
  return static_cast<uint64_t>(p) + count <= regionEnd;
}

bool CompareCommittedBytes(const void* pointer, std::span<const uint8_t> expected) {
  if (!IsReadableMemory(pointer, expected.size())) return false;
  const auto* bytes = static_cast<const uint8_t*>(pointer);
  return std::equal(expected.begin(), expected.end(), bytes);
}

bool MatchBytesOrJump(const void* pointer, std::span<const uint8_t> expected) {
  if (CompareCommittedBytes(pointer, expected)) return true;
  if (!pointer) return false;
  platform::MemoryRegionInfo info;
  if (!ReadableRegionAt(reinterpret_cast<uintptr_t>(pointer), info)) return false;
  // On a mismatch, a leading 0xE9 (x86 relative jmp) still counts as a match. Only the first
  // byte's region is checked.
  return *static_cast<const uint8_t*>(pointer) == 0xE9;
}

bool MatchGameBytes(uint32_t address, const uint8_t* expected, size_t length) {
  const auto* p = reinterpret_cast<const uint8_t*>(ResolveGameAddress(address));
  return std::equal(expected, expected + length, p);
}

bool SiteCallsTarget(uint32_t site, uint32_t target) {
  uintptr_t p = ResolveGameAddress(site);
  if (!RangeReadable(p, kCallLength)) return false;
  const uint32_t dest = CallDestinationOf(static_cast<uint32_t>(p), reinterpret_cast<const uint8_t*>(p));
  // A destination of 0 means no call was decoded, so it never matches the target.
  return dest != 0 && dest == static_cast<uint32_t>(ResolveGameAddress(target));
}

uintptr_t ResolveCallTarget(uint32_t site) {
  // The site is rebased without Steam translation, unlike in SiteCallsTarget.
  uintptr_t p = game::RebaseGameAddress(site);
  if (!RangeReadable(p, kCallLength)) return 0;
  return CallDestinationOf(static_cast<uint32_t>(p), reinterpret_cast<const uint8_t*>(p));
}

bool IsGameCodeAddress(uint32_t address) {
  const uintptr_t image = platform::GameModuleBase();
  platform::MemoryRegionInfo info;
  if (image == 0 || address == 0 || !ReadableRegionAt(address, info)) return false;
  // The region must belong to the game executable's own allocation and have executable protection.
  return info.allocationBase == image && platform::IsExecutableProtection(info.protect);
}

bool IsMemoryRangeReadable(const void* pointer, size_t length) {
  return RangeReadable(reinterpret_cast<uintptr_t>(pointer), length);
}

bool IsPatchRangeReadable(const void* pointer, size_t length) {
  if (length == 0) return true;
  uint64_t cursor = reinterpret_cast<uintptr_t>(pointer);
  uint64_t left = length;
  if (cursor + left < cursor || (sizeof(uintptr_t) == 4 && cursor + left > 0x100000000ull)) return false;
  while (left > 0) {
    platform::MemoryRegionInfo info;
    if (!ReadableRegionAt(static_cast<uintptr_t>(cursor), info)) return false;
    uint64_t regionEnd = static_cast<uint64_t>(info.base) + info.size;
    if (regionEnd <= cursor) return false;
    // Each step consumes the rest of the current region, capped at the bytes still left.
    uint64_t take = std::min<uint64_t>(regionEnd - cursor, left);
    cursor += take;
    left -= take;
  }
  return true;
}

bool IsGameMenuShown() {
  uintptr_t manager = Resolve(Sym::FrontEndMenuManager);
  if (!manager || !RangeReadable(manager + kMenuActiveOffset, 1)) return false;
  return game::ReadGame<uint8_t>(manager + kMenuActiveOffset) != 0;
}

bool IsGamePaused() {
  auto flag = [](Sym v) {
    uintptr_t p = Resolve(v);
    return p && RangeReadable(p, 1) && game::ReadGame<uint8_t>(p) != 0;
  };
  if (flag(Sym::TimerUserPause)) return true;
  // A code pause counts only outside replay mode 1 and while no cutscene runs. Unreadable flags
  // read as 0, so they do not block it.
  if (!flag(Sym::TimerCodePause)) return false;
  uint8_t replayMode = ReadGameByte(Sym::ReplayMode);
  uint8_t cutsceneRunning = ReadGameByte(Sym::CutsceneRunning);
  return replayMode != 1 && cutsceneRunning == 0;
}

}  // namespace game
