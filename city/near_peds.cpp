/*
 * Each call rebuilds a sorted list of live ped addresses from the pool's slot flags. It then
 * filters every live ped's ten-entry list against that list by binary search, writing back only
 * lists that change and counting each fix. A summary is logged only after new fixes and at most
 * every 10 s.
 */
#include "city/near_peds.h"

#include <algorithm>
#include <cinttypes>
#include <optional>

#include "city/city_probes.h"
#include "city/state.h"
#include "core/log.h"
#include "game/pool.h"
#include "platform/clock.h"

namespace city {

namespace {

constexpr int kNearPedSlots = 10;
constexpr uint64_t kLineIntervalMs = 10000;

}  // namespace

bool FilterNearPedList(uint32_t* list, uint16_t* count) {
  const std::vector<uint32_t>& live = City().nearPeds.livePeds;
  const uint16_t counted = *count;
  // A count above ten counts as a change even when all ten entries are live, so the count is cut
  // back to the number kept.
  bool changed = counted > kNearPedSlots;
  uint32_t kept[kNearPedSlots] = {};
  int k = 0;
  for (int i = 0; i < kNearPedSlots; ++i) {
    const uint32_t entry = list[i];
    if (entry == 0) {
      // A hole inside the counted part; holes past it are what the game
      // leaves there anyway.
      if (i < counted) changed = true;
      continue;
    }
    // Binary search needs the live list sorted, which SanitizeNearPedLists does before any
    // filtering.
    const auto at = std::lower_bound(live.begin(), live.end(), entry);
    if (at != live.end() && *at == entry)
      kept[k++] = entry;
    else
      changed = true;
  }
  if (k != counted) changed = true;
  if (!changed) return false;
  // kept is zero-filled, so every entry past the kept ones becomes 0.
  for (int i = 0; i < kNearPedSlots; ++i) list[i] = kept[i];
  *count = static_cast<uint16_t>(k);
  return true;
}

void SanitizeNearPedLists() {
  const NearPedLayout layout = ProbeNearPedLayout();
  if (!layout.ready) return;
  const std::optional<game::PoolView> peds = game::ReadPedPool();
  if (!peds) return;
  CityState& city = City();
  std::vector<uint32_t>& live = city.nearPeds.livePeds;
  live.clear();
  const auto* flags = reinterpret_cast<const uint8_t*>(peds->flags);
  for (int32_t i = 0; i < peds->size; ++i)
    if ((flags[i] & game::kPoolSlotFree) == 0)
      live.push_back(static_cast<uint32_t>(peds->entries + static_cast<uintptr_t>(i) * peds->entrySize));
  std::sort(live.begin(), live.end());
  for (const uint32_t ped : live) {
    auto* list = reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(ped) + layout.listOffset);
    auto* count = reinterpret_cast<uint16_t*>(static_cast<uintptr_t>(ped) + layout.countOffset);
    if (FilterNearPedList(list, count)) ++city.counters.nearPedFixes;
  }
  NearPedSanitiser& log = city.nearPeds;
  const uint64_t total = city.counters.nearPedFixes;
  const uint64_t now = platform::TickCount64();
  if (total == log.fixesAtLastLine || now < log.nextLine) return;
  log.nextLine = now + kLineIntervalMs;
  core::LogLine("City near-ped nulls compacted=%" PRIu64 " total=%" PRIu64 " listOffset=%" PRIu32,
                total - log.fixesAtLastLine, total, layout.listOffset);
  log.fixesAtLastLine = total;
}

}  // namespace city
