#pragma once
// The ground under scenery objects. Ground traces never run inside rendering:
// a render-time caller only queues its box, and the game-process frame drains
// the queue while SceneryTraceAllowed is set. Every trace is cached per box.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "bounce/frame_math.h"
#include "bounce/records.h"
#include "game/entity.h"
#include "game/functions.h"
#include "game/rw_types.h"

namespace bounce {

constexpr size_t kMaxPendingGroundRequests = 2048;
constexpr size_t kMaxGroundCacheEntries = 3000;
constexpr uint64_t kGroundFoundLifetimeMs = 10000;
constexpr uint64_t kGroundMissingLifetimeMs = 1000;

// Queues a box unless an equal one is pending or the queue is full; true when
// the box is pending afterwards.
bool QueueGroundRequest(const SceneryBox& box);
// Takes the whole queue; requests queued from now on start a new one.
std::vector<SceneryBox> TakeDeferredGroundRequests();

// The ground height under a box, when found; ground is set in every case (to
// the box's minimum z when nothing is known). Answers from the cache while an
// entry holds; outside the drain the box is queued and the answer is "not
// found"; inside it the game's collision world is traced.
bool TraceSceneryGround(const SceneryBox& box, float& ground);

// The game's vertical line test, as the ground search calls it.
using GroundTraceHit = game::LineHit;
using GroundTraceSignature = game::VerticalLineSignature;

constexpr size_t kGroundSampleCount = 29;
// Where a box's ground is looked for, in the order tried: the centre, the
// corners and edge midpoints pushed 0.75 m out, the points halfway to the
// corners, then four rows of four along the pushed-out edges.
void GroundSamplePoints(const SceneryBox& box, float (&xy)[kGroundSampleCount][2]);

// Whether a hit counts as ground under the box: a loaded model facing up
// (normal z above 0.25) that is flagged, is named as ground, or is no street
// object and lies within 1 m of the box's floor while facing nearly straight
// up (above 0.8).
bool IsGroundHit(const CEntity* hit, const game::RwV3d& normal, float hitZ, const SceneryBox& box);

}  // namespace bounce
