#pragma once
// The ground under scenery objects. Ground traces never run inside rendering:
// a render-time caller only queues its box, and the game-process frame drains
// the queue while SceneryTraceAllowed is set.
#include <cstddef>
#include <vector>

// A world box; as a key it is compared bit for bit.
struct SceneryBox {
  float minX, minY, minZ;
  float maxX, maxY, maxZ;
};

static_assert(sizeof(SceneryBox) == 24, "compared bit for bit: no padding");

constexpr size_t kMaxPendingGroundRequests = 2048;

struct SceneryGroundCacheState {
  // Boxes queued during rendering, oldest first; no two equal.
  std::vector<SceneryBox> deferred;
};
extern SceneryGroundCacheState SceneryGroundCache;

// Set only while the game-process frame drains the deferred requests.
extern bool SceneryTraceAllowed;

// Queues a box unless an equal one is pending or the queue is full; true when
// the box is pending afterwards.
bool QueueGroundRequest(const SceneryBox& box);
// Takes the whole queue; requests queued from now on start a new one.
std::vector<SceneryBox> TakeDeferredGroundRequests();

// The ground height under a box, when found; ground is set in every case (to
// the box's minimum z when nothing is known). Outside the drain the box is
// queued and the answer is "not found".
bool TraceSceneryGround(const SceneryBox& box, float& ground);
