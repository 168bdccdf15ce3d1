/*
 * Finds the ground height under a scenery box by vertical line traces and caches each answer per
 * box with an expiry. TraceSceneryGround first answers from the box's latest live cache entry.
 * Outside a drain it only queues the box in PendingGroundBoxes. Inside a drain it traces up to 29
 * sample points, steps down past hits that are not ground, and keeps the median of the heights
 * found. Entries are appended in order and indexed by box through the latest map, and both are
 * emptied together once the list grows past its limit.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "bounce/model_info_table.h"
#include "bounce/scenery_ground.h"
#include "bounce/scenery_names.h"
#include "bounce/state.h"
#include "core/stage.h"
#include "game/binding.h"
#include "game/call.h"
#include "platform/clock.h"

namespace bounce {

namespace {

constexpr float kSampleReach = 0.75f;
constexpr float kTraceStartAbove = 3.0f;
constexpr float kTraceLowest = -1000.0f;
// Each sample gives up after this many downward steps past hits that are not ground.
constexpr int kTriesPerSample = 12;
// Samples tried before a found height ends the search.
constexpr size_t kSamplesBeforeStop = 13;


void AppendEntry(const SceneryGroundEntry& entry) {
  auto& cache = Bounce().SceneryGroundCache;
  // The check runs before the push, so the list may hold one entry over kMaxGroundCacheEntries.
  // Clearing both containers together keeps every index in latest valid.
  if (cache.entries.size() > kMaxGroundCacheEntries) {
    cache.entries.clear();
    cache.latest.clear();
  }
  cache.entries.push_back(entry);
  // This overwrites any older index for the same box, so only the newest entry answers.
  cache.latest[entry.box] = cache.entries.size() - 1;
}

const SceneryGroundEntry* FindLiveEntry(const SceneryBox& box, uint64_t now) {
  const auto& cache = Bounce().SceneryGroundCache;
  const auto* latest = cache.latest.find(box);
  if (!latest) return nullptr;
  const SceneryGroundEntry& entry = cache.entries[latest->second];
  // An expired entry answers nothing, so the caller traces again and appends a newer entry.
  return now < entry.expiryMs ? &entry : nullptr;
}

// The heights of ground hits under the box, sample by sample.
std::vector<float> TraceGroundHeights(const SceneryBox& box) {
  float xy[kGroundSampleCount][2];
  GroundSamplePoints(box, xy);
  const auto trace = static_cast<game::GameAddr>(game::Resolve(game::Sym::GroundTrace));
  std::vector<float> heights;
  for (size_t s = 0; s < kGroundSampleCount; ++s) {
    // The first 13 samples (centre, corners, edge midpoints and halfway points) always run; once
    // any of them found ground, the 16 edge-row samples are skipped.
    if (s == kSamplesBeforeStop && !heights.empty()) break;
    float start = box.maxZ + kTraceStartAbove;
    for (int t = 0; t < kTriesPerSample; ++t) {
      const game::RwV3d point{xy[s][0], xy[s][1], start};
      GroundTraceHit hit{};
      game::Ptr32<CEntity> entity{};
      const bool any = game::CallGame<GroundTraceSignature>(trace, &point, kTraceLowest, &hit, &entity, true, false,
                                                            false, false, false, true, uint32_t{0});
      const float z = hit.position.z;
      // No hit, no entity or a non-finite height ends this sample without adding a height.
      if (!any || !entity || !std::isfinite(z)) break;
      if (IsGroundHit(entity.get(), hit.normal, z, box)) {
        heights.push_back(z);
        break;
      }
      // Look again under what was hit, or under the previous start when the
      // hit did not move down.
      start = z < start - 0.001f ? z - 0.1f : start - 0.1f;
    }
  }
  return heights;
}

}  // namespace

bool PendingGroundBoxes::Add(const SceneryBox& box, size_t limit) {
  // A duplicate reports pending even when the queue is full.
  if (members_.count(box) != 0) return true;
  if (order_.size() >= limit) return false;
  members_.insert(box);
  order_.push_back(box);
  return true;
}

std::vector<SceneryBox> PendingGroundBoxes::TakeAll() {
  std::vector<SceneryBox> taken;
  // Swapping hands over the buffer without a copy and leaves order_ empty.
  taken.swap(order_);
  members_.clear();
  return taken;
}

bool QueueGroundRequest(const SceneryBox& box) {
  return Bounce().SceneryGroundCache.deferred.Add(box, kMaxPendingGroundRequests);
}

std::vector<SceneryBox> TakeDeferredGroundRequests() { return Bounce().SceneryGroundCache.deferred.TakeAll(); }

void GroundSamplePoints(const SceneryBox& b, float (&xy)[kGroundSampleCount][2]) {
  const float d = kSampleReach;
  const float cx = (b.minX + b.maxX) * 0.5f, cy = (b.minY + b.maxY) * 0.5f;
  size_t n = 0;
  auto put = [&](float x, float y) {
    xy[n][0] = x;
    xy[n][1] = y;
    ++n;
  };
  put(cx, cy);
  put(b.minX - d, b.minY - d);
  put(b.maxX + d, b.minY - d);
  put(b.minX - d, b.maxY + d);
  put(b.maxX + d, b.maxY + d);
  put(cx, b.minY - d);
  put(cx, b.maxY + d);
  put(b.minX - d, cy);
  put(b.maxX + d, cy);
  put((cx + b.minX) * 0.5f, (cy + b.minY) * 0.5f);
  put((cx + b.maxX) * 0.5f, (cy + b.minY) * 0.5f);
  put((cx + b.minX) * 0.5f, (cy + b.maxY) * 0.5f);
  put((cx + b.maxX) * 0.5f, (cy + b.maxY) * 0.5f);
  // The four t values at odd eighths give four points on each edge; with the 13 points above that
  // makes 29, matching kGroundSampleCount.
  for (float t : {0.125f, 0.375f, 0.625f, 0.875f}) {
    const float x = b.minX + (b.maxX - b.minX) * t;
    const float y = b.minY + (b.maxY - b.minY) * t;
    put(b.minX - d, y);
    put(b.maxX + d, y);
    put(x, b.minY - d);
    put(x, b.maxY + d);
  }
}

bool IsGroundHit(const CEntity* hit, const game::RwV3d& normal, float hitZ, const SceneryBox& box) {
  if (!hit) return false;
  const CModelInfo* info = FindModelInfo(hit->modelIndex);
  // A hit on an unknown model, or on a surface whose normal z is at most 0.25, never counts; the
  // negated test also rejects a NaN normal.
  if (!info || !(normal.z > 0.25f)) return false;
  if (IsModelInfoFlagged(info) || IsGroundModelName(info->name, kModelNameLength)) return true;
  LowerName lower;
  CopyLowerName(lower, info->name, kModelNameLength);
  // Example: a surface that is not a street object, 0.6 above the box floor with normal z 0.9,
  // counts; the same surface 1.4 above the floor does not.
  return !ClassifySceneryName(lower.view()) && std::fabs(hitZ - box.minZ) <= 1.0f && normal.z > 0.8f;
}

bool TraceSceneryGround(const SceneryBox& box, float& ground) {
  const uint64_t now = platform::TickCount64();
  if (const SceneryGroundEntry* entry = FindLiveEntry(box, now)) {
    ground = entry->ground;
    return entry->found;
  }
  // This is set before any early return, so callers always receive a usable height.
  ground = box.minZ;
  if (!Bounce().SceneryTraceAllowed) {
    QueueGroundRequest(box);
    // A refused queue request is ignored; the answer is "not found" either way until a later drain
    // traces the box.
    return false;
  }

  core::StageScope stage("scenery ground trace", -1);
  std::vector<float> heights = TraceGroundHeights(box);
  const bool found = !heights.empty();
  if (found) {
    std::sort(heights.begin(), heights.end());
    // This takes the median of the sorted heights; with an even count it takes the upper middle
    // value, so {1.0, 3.0} gives 3.0.
    ground = heights[heights.size() / 2];
  }
  // A miss expires after 1 s and a hit after 10 s, so misses are traced again sooner.
  AppendEntry({box, ground, found, now + (found ? kGroundFoundLifetimeMs : kGroundMissingLifetimeMs)});
  return found;
}

}  // namespace bounce
