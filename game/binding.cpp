#include "game/binding.h"

#include <algorithm>
#include <array>

#include "game/variables.h"
#include "game/version.h"
#include "platform/memory.h"

namespace game {

bool IsRetailExecutable = false;

namespace {

constexpr std::array<SteamAddressPair, 35> kSteamToRetail = {{
    {0x4886F0, 0x488810}, {0x4895A0, 0x4896C0}, {0x4D89C0, 0x4D8B00}, {0x4DFFF0, 0x4E0130},
    {0x4E0400, 0x4E0540}, {0x5422D0, 0x5423E0}, {0x542380, 0x542490}, {0x542690, 0x5427A0},
    {0x5675F0, 0x567700}, {0x56DBC0, 0x56DCD0}, {0x571710, 0x571820}, {0x57F080, 0x57F250},
    {0x5895C0, 0x589790}, {0x589900, 0x589AD0}, {0x5A4C10, 0x5A4DE0}, {0x5A53A0, 0x5A5570},
    {0x5AEFD0, 0x5AF1A0}, {0x5AF4C0, 0x5AF690}, {0x5B23A0, 0x5B2570}, {0x5B23C0, 0x5B2590},
    {0x60A970, 0x60AD50}, {0x60A9B0, 0x60AD90}, {0x643CB0, 0x644D00}, {0x643D30, 0x644D80},
    {0x690594, 0x69158C}, {0x699D90, 0x69AD90}, {0x69A0B4, 0x69B0B4}, {0x69B21C, 0x69C21C},
    {0x69B3F8, 0x69C3F8}, {0x6D6B04, 0x6D7B34}, {0x92C4D0, 0x92D4C8}, {0x937290, 0x938288},
    {0xA0EC7C, 0xA0FC74}, {0xA0FABA, 0xA10AB2}, {0xA0FAFE, 0xA10AF6},
}};

constexpr bool SortedByKey() {
  for (size_t i = 1; i < kSteamToRetail.size(); ++i)
    if (kSteamToRetail[i - 1].steam >= kSteamToRetail[i].steam) return false;
  return true;
}
static_assert(SortedByKey(), "the translation table is searched by halving");

// The region that holds p, when it is committed and readable.
bool ReadableRegionAt(uintptr_t p, platform::MemoryRegionInfo& info) {
  return platform::QueryMemory(p, info) && platform::IsReadableProtection(info.state, info.protect);
}

bool RangeReadable(uintptr_t p, size_t length) {
  if (length == 0) return true;
  // Work in 64 bits: a range that wraps past 4 GB is never readable.
  uint64_t start = p;
  uint64_t end = start + length;
  if (end < start || (sizeof(uintptr_t) == 4 && end > 0x100000000ull)) return false;
  uint64_t cursor = start;
  while (cursor < end) {
    platform::MemoryRegionInfo info;
    if (!ReadableRegionAt(static_cast<uintptr_t>(cursor), info) || info.size == 0) return false;
    uint64_t regionEnd = static_cast<uint64_t>(info.base) + info.size;
    if (regionEnd <= cursor) return false;
    cursor = regionEnd;
  }
  return true;
}

uint8_t ReadGameByte(uint32_t steamAddress) {
  uintptr_t p = ResolveGameAddress(steamAddress);
  return RangeReadable(p, 1) ? game::ReadGame<uint8_t>(p) : 0;
}

}  // namespace

std::span<const SteamAddressPair> SteamAddressTable() { return kSteamToRetail; }

uint32_t TranslateSteamAddress(uint32_t address, bool retail) {
  if (!retail) return address;
  auto it = std::lower_bound(kSteamToRetail.begin(), kSteamToRetail.end(), address,
                             [](const SteamAddressPair& p, uint32_t a) { return p.steam < a; });
  if (it != kSteamToRetail.end() && it->steam == address) return it->retail;
  return address;
}

uintptr_t ResolveGameAddress(uint32_t address) {
  return game::RebaseGameAddress(TranslateSteamAddress(address, IsRetailExecutable));
}

bool MatchBytePattern(const uint8_t* pointer, std::span<const int32_t> pattern) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] < 0) continue;
    if (pointer[i] != static_cast<uint8_t>(pattern[i]) || pattern[i] > 0xFF) return false;
  }
  return true;
}

bool CompareCommittedBytes(const void* pointer, std::span<const uint8_t> expected) {
  if (!pointer) return false;
  auto p = reinterpret_cast<uintptr_t>(pointer);
  platform::MemoryRegionInfo info;
  if (!ReadableRegionAt(p, info)) return false;
  uint64_t regionEnd = static_cast<uint64_t>(info.base) + info.size;
  if (static_cast<uint64_t>(p) + expected.size() > regionEnd) return false;
  const auto* bytes = static_cast<const uint8_t*>(pointer);
  return std::equal(expected.begin(), expected.end(), bytes);
}

bool MatchBytesOrJump(const void* pointer, std::span<const uint8_t> expected) {
  if (CompareCommittedBytes(pointer, expected)) return true;
  if (!pointer) return false;
  platform::MemoryRegionInfo info;
  if (!ReadableRegionAt(reinterpret_cast<uintptr_t>(pointer), info)) return false;
  return *static_cast<const uint8_t*>(pointer) == 0xE9;
}

bool MatchGameBytes(uint32_t address, const uint8_t* expected, size_t length) {
  const auto* p = reinterpret_cast<const uint8_t*>(ResolveGameAddress(address));
  return std::equal(expected, expected + length, p);
}

bool SiteCallsTarget(uint32_t site, uint32_t target) {
  uintptr_t p = ResolveGameAddress(site);
  if (!RangeReadable(p, 5) || game::ReadGame<uint8_t>(p) != 0xE8) return false;
  auto disp = game::ReadGame<int32_t>(p + 1);
  uint32_t dest = static_cast<uint32_t>(p) + 5u + static_cast<uint32_t>(disp);
  return dest == static_cast<uint32_t>(ResolveGameAddress(target));
}

uintptr_t ResolveCallTarget(uint32_t site) {
  uintptr_t p = game::RebaseGameAddress(site);
  if (!RangeReadable(p, 5) || game::ReadGame<uint8_t>(p) != 0xE8) return 0;
  auto disp = game::ReadGame<int32_t>(p + 1);
  return static_cast<uint32_t>(static_cast<uint32_t>(p) + 5u + static_cast<uint32_t>(disp));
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
    uint64_t take = std::min<uint64_t>(regionEnd - cursor, left);
    cursor += take;
    left -= take;
  }
  return true;
}

bool IsGameMenuShown() {
  uintptr_t manager = game::ResolveVariable(game::GameVar::FrontEndMenuManager);
  if (!manager || !RangeReadable(manager + kMenuActiveOffset, 1)) return false;
  return game::ReadGame<uint8_t>(manager + kMenuActiveOffset) != 0;
}

bool IsGamePaused() {
  auto flag = [](game::GameVar v) {
    uintptr_t p = game::ResolveVariable(v);
    return p && RangeReadable(p, 1) && game::ReadGame<uint8_t>(p) != 0;
  };
  if (flag(game::GameVar::TimerUserPause)) return true;
  if (!flag(game::GameVar::TimerCodePause)) return false;
  // Both addresses are Steam keys of the translation table.
  uint8_t replayMode = ReadGameByte(kReplayModeSteam);
  uint8_t cutsceneRunning = ReadGameByte(kCutsceneRunningSteam);
  return replayMode != 1 && cutsceneRunning == 0;
}

}  // namespace game
