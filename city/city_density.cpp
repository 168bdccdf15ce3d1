/*
 * Works out how many cars and walkers the city aims for near the player and keeps the result in
 * CityState::density. UpdateCityDensity runs at most once every two seconds. It calls the game's
 * zone query only after ProbeZoneInfo has matched the code at that address against a fixed byte
 * pattern, and it caches that verdict for the rest of the run. The zone figures are scaled by the
 * road multiplier after SanitizeDensityScale cleans it. An unknown zone falls back to
 * kCitySlotCount cars and kCityWalkerCount walkers.
 */
#include "city/city_density.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "city/state.h"
#include "core/log.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/functions.h"
#include "platform/clock.h"

namespace city {

namespace {

// A lastUpdate of 0 means the update has never run, so the first call always proceeds.
constexpr uint64_t kUpdateMs = 2000;
constexpr int32_t kChangeLines = 60;
// A zone figure above this marks the densities unknown, and the flat caps are used instead.
constexpr int32_t kDensityLimit = 1000;
// The code at the zone query's resolved address must match these bytes exactly, or the query is
// never called.
constexpr std::array<uint8_t, 18> kZoneInfoPrologue = {0x53, 0x56, 0x57, 0x83, 0xEC, 0x10, 0x8B, 0x7C, 0x24,
                                                       0x20, 0x6A, 0x01, 0x57, 0x8B, 0x5C, 0x24, 0x2C, 0xE8};

ProbeVerdict ProbeZoneInfo() {
  ProbeVerdict& verdict = City().probes.zoneInfo;
  // Once decided, the verdict is returned without reading the game's memory again.
  if (verdict != kProbeUndecided) return verdict;
  const void* at = reinterpret_cast<const void*>(game::Resolve(game::Sym::ZoneInfoQuery));
  const bool yes = at && game::IsReadableMemory(at, kZoneInfoPrologue.size()) &&
                   std::memcmp(at, kZoneInfoPrologue.data(), kZoneInfoPrologue.size()) == 0;
  verdict = yes ? kProbeYes : kProbeNo;
  core::WriteLogLine(yes ? "City density: stock zone info call 0x4DC500 verified"
                         : "City density: 0x4DC500 bytes differ; flat stock caps (25 walkers / 12 cars)");
  return verdict;
}

float RoadScale() {
  const void* at = reinterpret_cast<const void*>(game::Resolve(game::Sym::RoadDensityMultiplier));
  // A missing or unreadable multiplier gives 1.0, the same neutral value SanitizeDensityScale
  // uses.
  if (!at || !game::IsReadableMemory(at, 4)) return 1.0f;
  return SanitizeDensityScale(game::ReadGame<float>(reinterpret_cast<uintptr_t>(at)));
}

}  // namespace

float SanitizeDensityScale(float value) {
  // For example: 0.3 becomes 0.5, 2.0 becomes 1.45, and NaN or 150 becomes 1.0.
  if (!std::isfinite(value) || value <= 0.0f || value >= 100.0f) return 1.0f;
  return std::clamp(value, 0.5f, 1.45f);
}

int32_t CarTargetFor(float scale, int32_t carDensity) {
  const float product = scale * static_cast<float>(carDensity);
  // Truncates: 1.45 × 10 = 14.5 becomes 14, which is then clamped to 12.
  return std::clamp(static_cast<int32_t>(product), 0, kCitySlotCount);
}

int32_t WalkerTargetFor(float scale, int32_t carDensity, int32_t pedDensity) {
  const float product = scale * static_cast<float>(carDensity + pedDensity);
  // Rounds up: 0.5 × (3 + 4) = 3.5 becomes 4.
  return std::clamp(static_cast<int32_t>(std::ceil(product)), 0, kCityWalkerCount);
}

void UpdateCityDensity(const CityVec3& position) {
  CityDensity& d = City().density;
  const uint64_t now = platform::TickCount64();
  if (d.lastUpdate != 0 && now - d.lastUpdate < kUpdateMs) return;
  d.lastUpdate = now;
  // Cleared on each update, so a failed probe or an out-of-range zone falls back to the flat caps.
  d.known = false;
  if (ProbeZoneInfo() == kProbeYes) {
    const game::ZoneDensities zone = game::QueryZoneDensities({position.x, position.y, position.z});
    d.zoneCarDensity = zone.car;
    d.zonePedDensity = zone.ped;
    d.known = zone.car <= kDensityLimit && zone.ped <= kDensityLimit;
  }
  d.roadScale = RoadScale();
  const int32_t carTarget = d.known ? CarTargetFor(d.roadScale, d.zoneCarDensity) : kCitySlotCount;
  const int32_t walkerTarget =
      d.known ? WalkerTargetFor(d.roadScale, d.zoneCarDensity, d.zonePedDensity) : kCityWalkerCount;
  // The new targets are compared with the stored ones before those are overwritten, so only
  // changes are logged.
  if ((carTarget != d.carTarget || walkerTarget != d.walkerTarget) && d.changeLogCount < kChangeLines) {
    ++d.changeLogCount;
    core::LogLine("City density: zone car=%d ped=%d road=%f -> targets %d walkers / %d cars at %d,%d", d.zoneCarDensity,
                  d.zonePedDensity, static_cast<double>(d.roadScale), walkerTarget, carTarget,
                  TruncatedCoordinate(position.x), TruncatedCoordinate(position.y));
  }
  // The targets are stored even after the log lines run out.
  d.carTarget = carTarget;
  d.walkerTarget = walkerTarget;
}

}  // namespace city
