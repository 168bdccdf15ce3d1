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

// The collision point the game fills: the hit position, then the surface
// normal from its fifth word. The game writes a record of its own size; the
// buffer is larger than that.
struct GroundTraceHit {
  game::RwV3d position;
  uint32_t unused0C;
  game::RwV3d normal;
  uint8_t unused1C[0x80 - 0x1C];
};
static_assert(offsetof(GroundTraceHit, normal) == 0x10);

// The call: (point x, y, start height), lowest height, collision point out,
// hit entity out, then the flags buildings, vehicles, peds, objects, dummies
// and see-through, and a last argument passed as a whole 32-bit zero; whether
// anything was hit.
using GroundTraceSignature = bool(const game::RwV3d*, float, GroundTraceHit*, game::Ptr32<CEntity>*, bool, bool, bool,
                                  bool, bool, bool, uint32_t);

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
