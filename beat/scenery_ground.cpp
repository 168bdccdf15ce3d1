#include "beat/scenery_ground.h"

#include <algorithm>
#include <cstring>

SceneryGroundCacheState SceneryGroundCache;
bool SceneryTraceAllowed = false;

namespace {

bool SameBox(const SceneryBox& a, const SceneryBox& b) { return std::memcmp(&a, &b, sizeof(SceneryBox)) == 0; }

}  // namespace

bool QueueGroundRequest(const SceneryBox& box) {
  auto& pending = SceneryGroundCache.deferred;
  if (std::any_of(pending.begin(), pending.end(), [&](const SceneryBox& p) { return SameBox(p, box); })) return true;
  if (pending.size() >= kMaxPendingGroundRequests) return false;
  pending.push_back(box);
  return true;
}

std::vector<SceneryBox> TakeDeferredGroundRequests() {
  std::vector<SceneryBox> taken;
  taken.swap(SceneryGroundCache.deferred);
  return taken;
}

bool TraceSceneryGround(const SceneryBox& box, float& ground) {
  ground = box.minZ;
  if (!SceneryTraceAllowed) {
    QueueGroundRequest(box);
    return false;
  }
  // The trace through the game's collision world arrives with the scenery
  // bounce; until then no ground is ever reported as found.
  return false;
}
