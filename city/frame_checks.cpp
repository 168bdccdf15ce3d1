/*
 * Bounds per-frame caches to a single frame. The first scope opened while none is open, under a
 * changed frame key, starts a new frame and empties the extents table. The readable-test scope is
 * keyed by the same frame key. Nested scopes share the frame. Extent lookups and stores do nothing
 * while no scope is open.
 */
#include "city/frame_checks.h"

#include "city/state.h"
#include "platform/clock.h"

namespace city {

namespace {

// The tick's pulse marks the frame while the tick runs; the system tick
// (about 16 ms steps in the game) ends a frame's verdicts when it does not.
uint64_t FrameKey(CityFramePart part) {
  // Any change in the system tick, the part or the tick's pulse gives a new key. So the Tick and
  // ControlSteps parts of one pulse never share cached extents.
  return (platform::TickCount64() << 34) ^ (static_cast<uint64_t>(part) << 32) ^ City().tick.processPulses;
}

CityFrameChecks& StartFrame(CityFramePart part) {
  CityFrameChecks& checks = City().frameChecks;
  const uint64_t key = FrameKey(part);
  if (checks.openScopes == 0 && key != checks.frameKey) {
    checks.frameKey = key;
    checks.extents.count = 0;
  }
  return checks;
}

}  // namespace

// StartFrame runs before readable_ is built, so readable_ gets the frame key just chosen.
CityFrameScope::CityFrameScope(CityFramePart part) : readable_(StartFrame(part).readable, City().frameChecks.frameKey) {
  ++City().frameChecks.openScopes;
}

CityFrameScope::~CityFrameScope() { --City().frameChecks.openScopes; }

bool FindFrameExtents(int32_t model, float& halfWidth, float& halfLength) {
  const CityFrameChecks& checks = City().frameChecks;
  if (checks.openScopes == 0) return false;
  for (int32_t i = 0; i < checks.extents.count; ++i) {
    const VehicleExtents& e = checks.extents.entries[static_cast<size_t>(i)];
    if (e.model != model) continue;
    halfWidth = e.halfWidth;
    halfLength = e.halfLength;
    return true;
  }
  return false;
}

void RememberFrameExtents(int32_t model, float halfWidth, float halfLength) {
  CityFrameChecks& checks = City().frameChecks;
  FrameVehicleExtents& extents = checks.extents;
  // When the table is full, further models are not kept and are read again on each lookup.
  if (checks.openScopes == 0 || extents.count >= static_cast<int32_t>(extents.entries.size())) return;
  extents.entries[static_cast<size_t>(extents.count++)] = {model, halfWidth, halfLength};
}

}  // namespace city
