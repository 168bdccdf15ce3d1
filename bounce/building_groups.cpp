#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "beat/bounce_settings.h"
#include "beat/state.h"
#include "bounce/building_groups.h"
#include "bounce/model_info_table.h"
#include "bounce/scenery_ground.h"
#include "bounce/scenery_mesh_bounds.h"
#include "bounce/scenery_names.h"
#include "bounce/state.h"
#include "core/log.h"
#include "game/binding.h"
#include "game/version.h"
#include "platform/clock.h"

namespace bounce {

namespace {

constexpr uint32_t kMaxPoolSlots = 20000;
constexpr float kLinkGapSquared = 0.5625f;   // 0.75 m
constexpr float kJoinGapSquared = 6.25f;     // 2.5 m
constexpr float kSolidMinHeight = 2.0f;
constexpr float kSolidMinFootprint = 4.0f;

const game::Pool* BuildingPool(int index) {
  const uintptr_t variable = game::Resolve(index == 0 ? game::Sym::BuildingPool1 : game::Sym::BuildingPool2);
  return game::PtrAt<const game::Pool>(game::ReadGame<uint32_t>(variable));
}

float GapSquared(const BoundsBox& a, const BoundsBox& b) {
  const float gx = std::max({0.0f, a.minX - b.maxX, b.minX - a.maxX});
  const float gy = std::max({0.0f, a.minY - b.maxY, b.minY - a.maxY});
  const float gz = std::max({0.0f, a.minZ - b.maxZ, b.minZ - a.maxZ});
  return gx * gx + gy * gy + gz * gz;
}

void Grow(BoundsBox& into, const BoundsBox& by) {
  into.minX = std::min(into.minX, by.minX);
  into.minY = std::min(into.minY, by.minY);
  into.minZ = std::min(into.minZ, by.minZ);
  into.maxX = std::max(into.maxX, by.maxX);
  into.maxY = std::max(into.maxY, by.maxY);
  into.maxZ = std::max(into.maxZ, by.maxZ);
}

bool SameBytes(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

size_t Root(std::vector<size_t>& parent, size_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

void UpdateStageRoomGroup(const BoundsBox& box, bool grounded) {
  const float now[6] = {box.minX, box.minY, box.minZ, box.maxX, box.maxY, box.maxZ};
  const float was[6] = {Bounce().StageRoomGroup.minX, Bounce().StageRoomGroup.minY, Bounce().StageRoomGroup.ground,
                        Bounce().StageRoomGroup.maxX, Bounce().StageRoomGroup.maxY, Bounce().StageRoomGroup.top};
  const bool changed = !Bounce().StageRoomGroup.grounded || !SameBytes(now, was, sizeof(now));
  Bounce().StageRoomGroup = {box.minX, box.minY, box.minZ, box.maxX, box.maxY, box.maxZ, grounded};
  if (changed && grounded)
    core::LogLine("Malibu room group ready for stage props: ground=%f top=%f", static_cast<double>(box.minZ),
                  static_cast<double>(box.maxZ));
}

}  // namespace

const BuildingGroupEntry* FindBuildingGroup(const CEntity* entity) {
  if (!entity) return nullptr;
  const auto it = Bounce().BuildingGroupMap.find(entity);
  if (it == Bounce().BuildingGroupMap.end()) return nullptr;
  const BuildingGroupEntry& e = it->second;
  const game::RwV3d& p = entity->placement.pos;
  if (e.model != static_cast<uint16_t>(entity->modelIndex) || e.rwObject != entity->rwObject.get() ||
      e.position.x != p.x || e.position.y != p.y || e.position.z != p.z)
    return nullptr;
  return &e;
}

void ScanSceneryPool(const game::Pool* pool, SceneryScanLists& lists, bool& skipLogged) {
  const int32_t size = pool ? pool->size : -1;
  if (!pool || !pool->entries || !pool->flags || static_cast<uint32_t>(size) > kMaxPoolSlots) {
    core::LogOnce(skipLogged, "scenery groups: pool skipped size=%d; buildings use per-part bounds",
                  static_cast<int>(size));
    return;
  }
  const game::Ptr32<CModelInfo>* table = GetModelInfoTable();
  const uint8_t* flags = pool->flags.get();
  const uint8_t* slots = pool->entries.get();
  for (int32_t i = 0; i < size; ++i) {
    if (flags[i] & game::kPoolSlotFree) continue;
    const auto* entity =
        reinterpret_cast<const CEntity*>(slots + static_cast<size_t>(i) * game::kBuildingPoolEntrySize);
    const game::RwObjectHeader* object = entity->rwObject.get();
    if (!object || (object->type != game::kRwAtomic && object->type != game::kRwClump)) continue;
    const uint16_t model = static_cast<uint16_t>(entity->modelIndex);
    if (model >= kModelInfoCount) continue;
    const CModelInfo* info = table ? table[model].get() : nullptr;
    if (!info) continue;
    const char* name = info->name;
    if (!IsBounceableSceneryName(EntityType(entity), IsVegetationModelName(name, kModelNameLength),
                                 IsModelInfoFlagged(info), name, kModelNameLength))
      continue;
    LowerName lower;
    CopyLowerName(lower, name, kModelNameLength);
    game::RwFrame* frame = object->parent.get();
    if (!frame) continue;
    BoundsBox box;
    MeasureMeshBounds(frame, box, 0);
    if (!IsUsableBox(box)) continue;

    const bool lod = lower.view().starts_with("lod");
    const bool solid = !(lod || IsBuildingAttachmentName(lower.view()) || box.maxZ - box.minZ < kSolidMinHeight ||
                         (box.maxY - box.minY) * (box.maxX - box.minX) < kSolidMinFootprint);
    if (lower.view() == "cl_stage") lists.stageIndex = static_cast<int32_t>(lists.parts.size());
    lists.parts.push_back(entity);
    lists.boxes.push_back(box);
    lists.solid.push_back(solid ? 1 : 0);
    lists.notLod.push_back(lod ? 0 : 1);
  }
}

namespace {

// The score of a group for a small part whose centre is (cx, cy): its gap
// first, then the distance of the centres across the ground.
float JoinScore(float gap, float cx, float cy, const BoundsBox& group) {
  const float dx = cx - (group.minX + group.maxX) * 0.5f;
  const float dy = cy - (group.minY + group.maxY) * 0.5f;
  return gap * 10000.0f + dx * dx + dy * dy;
}

// Links part i to part j when they lie within a link; the later part's root
// joins the earlier part's.
void LinkIfNear(std::vector<size_t>& parent, const std::vector<BoundsBox>& boxes, size_t i, size_t j) {
  if (GapSquared(boxes[i], boxes[j]) > kLinkGapSquared) return;
  const size_t ri = Root(parent, i), rj = Root(parent, j);
  if (ri != rj) parent[ri] = rj;
}

// Offers group r to small part i; the earlier group keeps a tie.
void OfferGroup(size_t& assigned, float& best, const BoundsBox& own, float cx, float cy, const BoundsBox& group,
                size_t r) {
  const float gap = GapSquared(own, group);
  if (!(gap <= kJoinGapSquared)) return;
  const float score = JoinScore(gap, cx, cy, group);
  if (assigned == kNoRoomGroup || score < best) {
    assigned = r;
    best = score;
  }
}

// The group boxes and the result from the links and the joins made.
RoomGroups Finish(const std::vector<BoundsBox>& boxes, const std::vector<uint8_t>& solid,
                  const std::vector<uint8_t>& notLod, std::vector<BoundsBox>& group, std::vector<size_t> assigned) {
  const size_t n = boxes.size();
  // A low-detail part takes its group's box without widening it.
  for (size_t i = 0; i < n; ++i)
    if (!solid[i] && notLod[i] && assigned[i] != kNoRoomGroup) Grow(group[assigned[i]], boxes[i]);
  RoomGroups out;
  out.merged.resize(n);
  for (size_t i = 0; i < n; ++i) out.merged[i] = assigned[i] == kNoRoomGroup ? boxes[i] : group[assigned[i]];
  out.root = std::move(assigned);
  return out;
}

// A uniform grid over the ground plane holding some of the boxes (the
// listed ones, in rising order): each listed box in every cell its x-y extent
// touches. The cells are about as wide as the typical listed box; a box more
// than four cells wide or deep, or with an x or y side that is not finite or
// is inverted, is kept apart and offered to every query, and a query that is
// itself such a box, or too wide for the grid, gets every listed box. So a
// query finds every listed box within `reach` of it across the ground,
// whatever their sides.
class BoxGrid {
 public:
  BoxGrid(const std::vector<BoundsBox>& boxes, std::vector<size_t> listed, float reach)
      : boxes_(boxes), listed_(std::move(listed)), reach_(static_cast<double>(reach)), seen_(boxes.size(), 0) {
    // The cell: the median of the listed boxes' larger side, at least twice
    // the reach.
    std::vector<double> sides;
    for (size_t i : listed_) {
      const BoundsBox& b = boxes_[i];
      if (Regular(b))
        sides.push_back(std::max(static_cast<double>(b.maxX) - b.minX, static_cast<double>(b.maxY) - b.minY));
    }
    double median = 0.0;
    if (!sides.empty()) {
      std::nth_element(sides.begin(), sides.begin() + static_cast<std::ptrdiff_t>(sides.size() / 2), sides.end());
      median = sides[sides.size() / 2];
    }
    cell_ = std::max({median, 2.0 * reach_, 0.5});
    if (!std::isfinite(cell_)) cell_ = 0.5;

    // The boxes the grid holds, and the area they cover.
    std::vector<uint8_t> held(listed_.size(), 0);
    bool any = false;
    for (size_t k = 0; k < listed_.size(); ++k) {
      const BoundsBox& b = boxes_[listed_[k]];
      if (!Regular(b) || static_cast<double>(b.maxX) - b.minX > 4.0 * cell_ ||
          static_cast<double>(b.maxY) - b.minY > 4.0 * cell_) {
        apart_.push_back(listed_[k]);
        continue;
      }
      held[k] = 1;
      loX_ = any ? std::min(loX_, static_cast<double>(b.minX)) : b.minX;
      loY_ = any ? std::min(loY_, static_cast<double>(b.minY)) : b.minY;
      hiX_ = any ? std::max(hiX_, static_cast<double>(b.maxX)) : b.maxX;
      hiY_ = any ? std::max(hiY_, static_cast<double>(b.maxY)) : b.maxY;
      any = true;
    }
    // No more than about four cells a box: wider cells over a sparse area.
    const double most = 4.0 * static_cast<double>(listed_.size()) + 64.0;
    while ((std::floor((hiX_ - loX_) / cell_) + 1.0) * (std::floor((hiY_ - loY_) / cell_) + 1.0) > most) cell_ *= 2.0;
    nx_ = static_cast<int64_t>((hiX_ - loX_) / cell_) + 1;
    ny_ = static_cast<int64_t>((hiY_ - loY_) / cell_) + 1;

    // Each cell's boxes in listed order, laid out one cell after another.
    start_.assign(static_cast<size_t>(nx_ * ny_) + 1, 0);
    std::vector<Range> ranges(listed_.size());
    for (size_t k = 0; k < listed_.size(); ++k) {
      if (!held[k]) continue;
      const BoundsBox& b = boxes_[listed_[k]];
      Range& r = ranges[k];
      CellsOf(b.minX, b.maxX, b.minY, b.maxY, r);
      for (int64_t y = r.y0; y <= r.y1; ++y)
        for (int64_t x = r.x0; x <= r.x1; ++x) ++start_[static_cast<size_t>(y * nx_ + x) + 1];
    }
    for (size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
    entries_.resize(start_.back());
    std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
    for (size_t k = 0; k < listed_.size(); ++k) {
      if (!held[k]) continue;
      const Range& r = ranges[k];
      for (int64_t y = r.y0; y <= r.y1; ++y)
        for (int64_t x = r.x0; x <= r.x1; ++x)
          entries_[fill[static_cast<size_t>(y * nx_ + x)]++] = static_cast<uint32_t>(listed_[k]);
    }
  }

  // The listed boxes below `limit` that may lie within reach of the box,
  // rising, each once.
  const std::vector<size_t>& Near(const BoundsBox& box, size_t limit) {
    found_.clear();
    ++stamp_;
    Range r;
    const bool narrow =
        Regular(box) && CellsOf(static_cast<double>(box.minX) - reach_, static_cast<double>(box.maxX) + reach_,
                                static_cast<double>(box.minY) - reach_, static_cast<double>(box.maxY) + reach_, r);
    if (!narrow || r.Cells() >= static_cast<int64_t>(entries_.size())) {
      // Every listed box (rising already): no cheaper than the cells.
      for (size_t i : listed_) {
        if (i >= limit) break;
        found_.push_back(i);
      }
      return found_;
    }
    for (int64_t y = r.y0; y <= r.y1; ++y)
      for (int64_t x = r.x0; x <= r.x1; ++x) {
        const size_t c = static_cast<size_t>(y * nx_ + x);
        for (uint32_t e = start_[c]; e < start_[c + 1]; ++e) Take(entries_[e], limit);
      }
    for (size_t i : apart_) Take(i, limit);
    std::sort(found_.begin(), found_.end());
    return found_;
  }

 private:
  struct Range {
    int64_t x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    int64_t Cells() const { return (x1 - x0 + 1) * (y1 - y0 + 1); }
  };

  static bool Regular(const BoundsBox& b) {
    return std::isfinite(b.minX) && std::isfinite(b.maxX) && std::isfinite(b.minY) && std::isfinite(b.maxY) &&
           b.minX <= b.maxX && b.minY <= b.maxY;
  }

  // The cells an x-y extent touches, clamped to the grid (every box the grid
  // holds lies inside it; an extent outside it touches no cell); false when
  // the extent is too far out to count in cells.
  bool CellsOf(double x0, double x1, double y0, double y1, Range& r) const {
    constexpr double kFar = 1e15;
    const double fx0 = std::floor((x0 - loX_) / cell_), fx1 = std::floor((x1 - loX_) / cell_);
    const double fy0 = std::floor((y0 - loY_) / cell_), fy1 = std::floor((y1 - loY_) / cell_);
    if (!(std::fabs(fx0) < kFar && std::fabs(fx1) < kFar && std::fabs(fy0) < kFar && std::fabs(fy1) < kFar))
      return false;
    r.x0 = std::max<int64_t>(static_cast<int64_t>(fx0), 0);
    r.x1 = std::min<int64_t>(static_cast<int64_t>(fx1), nx_ - 1);
    r.y0 = std::max<int64_t>(static_cast<int64_t>(fy0), 0);
    r.y1 = std::min<int64_t>(static_cast<int64_t>(fy1), ny_ - 1);
    if (r.x1 < r.x0 || r.y1 < r.y0) r = Range{};
    return true;
  }

  void Take(size_t i, size_t limit) {
    if (i >= limit || seen_[i] == stamp_) return;
    seen_[i] = stamp_;
    found_.push_back(i);
  }

  const std::vector<BoundsBox>& boxes_;
  std::vector<size_t> listed_;
  double reach_;
  double loX_ = 0, loY_ = 0, hiX_ = 0, hiY_ = 0, cell_ = 1;
  int64_t nx_ = 1, ny_ = 1;
  std::vector<uint32_t> start_;
  std::vector<uint32_t> entries_;
  std::vector<size_t> apart_;
  std::vector<uint32_t> seen_;
  uint32_t stamp_ = 0;
  std::vector<size_t> found_;
};

// A little beyond each gap, for the rounding of the gaps' arithmetic in float.
constexpr float kLinkReach = 0.75f + 0.25f;
constexpr float kJoinReach = 2.5f + 0.25f;

}  // namespace

RoomGroups FindRoomGroupsPairwise(const std::vector<BoundsBox>& boxes, const std::vector<uint8_t>& solid,
                                  const std::vector<uint8_t>& notLod) {
  const size_t n = boxes.size();
  std::vector<size_t> parent(n);
  for (size_t i = 0; i < n; ++i) parent[i] = i;

  for (size_t i = 0; i < n; ++i) {
    if (!solid[i]) continue;
    for (size_t j = 0; j < i; ++j)
      if (solid[j]) LinkIfNear(parent, boxes, i, j);
  }

  std::vector<BoundsBox> group(boxes);
  for (size_t i = 0; i < n; ++i)
    if (solid[i]) Grow(group[Root(parent, i)], boxes[i]);

  std::vector<size_t> assigned(n, kNoRoomGroup);
  for (size_t i = 0; i < n; ++i) {
    if (solid[i]) {
      assigned[i] = Root(parent, i);
      continue;
    }
    const BoundsBox& own = boxes[i];
    const float cx = (own.minX + own.maxX) * 0.5f, cy = (own.minY + own.maxY) * 0.5f;
    float best = 0.0f;
    for (size_t r = 0; r < n; ++r)
      if (solid[r] && parent[r] == r) OfferGroup(assigned[i], best, own, cx, cy, group[r], r);
  }
  return Finish(boxes, solid, notLod, group, std::move(assigned));
}

RoomGroups FindRoomGroups(const std::vector<BoundsBox>& boxes, const std::vector<uint8_t>& solid,
                          const std::vector<uint8_t>& notLod) {
  const size_t n = boxes.size();
  std::vector<size_t> parent(n);
  for (size_t i = 0; i < n; ++i) parent[i] = i;

  // The same links in the same order as every pair compared: for each solid
  // part, the earlier solid parts near it, rising.
  std::vector<size_t> solids;
  for (size_t i = 0; i < n; ++i)
    if (solid[i]) solids.push_back(i);
  {
    BoxGrid grid(boxes, solids, kLinkReach);
    for (size_t i : solids)
      for (size_t j : grid.Near(boxes[i], i)) LinkIfNear(parent, boxes, i, j);
  }

  std::vector<BoundsBox> group(boxes);
  for (size_t i : solids) Grow(group[Root(parent, i)], boxes[i]);

  std::vector<size_t> assigned(n, kNoRoomGroup);
  std::vector<size_t> roots;
  for (size_t i : solids) {
    assigned[i] = Root(parent, i);
    if (parent[i] == i) roots.push_back(i);
  }
  // The groups near each small part, in the order of their roots.
  BoxGrid grid(group, roots, kJoinReach);
  for (size_t i = 0; i < n; ++i) {
    if (solid[i]) continue;
    const BoundsBox& own = boxes[i];
    const float cx = (own.minX + own.maxX) * 0.5f, cy = (own.minY + own.maxY) * 0.5f;
    float best = 0.0f;
    for (size_t r : grid.Near(own, n)) OfferGroup(assigned[i], best, own, cx, cy, group[r], r);
  }
  return Finish(boxes, solid, notLod, group, std::move(assigned));
}

std::vector<BoundsBox> MergeRoomBoxes(const std::vector<BoundsBox>& boxes, const std::vector<uint8_t>& solid,
                                      const std::vector<uint8_t>& notLod) {
  return FindRoomGroups(boxes, solid, notLod).merged;
}

std::vector<PartGround> GroupSceneryParts(const std::vector<BoundsBox>& boxes, const std::vector<BoundsBox>& merged,
                                          const std::vector<uint8_t>& solid, GroundProbe probe) {
  // Each distinct group box once, numbered in order of first appearance, with
  // its solid parts in scan order.
  std::unordered_map<BoundsBox, size_t, SceneryBoxHash, SceneryBoxSame> number;
  std::vector<size_t> groupOf(merged.size());
  for (size_t i = 0; i < merged.size(); ++i) groupOf[i] = number.emplace(merged[i], number.size()).first->second;
  std::vector<size_t> start(number.size() + 1, 0);
  for (size_t i = 0; i < merged.size(); ++i)
    if (solid[i]) ++start[groupOf[i] + 1];
  for (size_t g = 1; g < start.size(); ++g) start[g] += start[g - 1];
  std::vector<size_t> members(start.back());
  {
    std::vector<size_t> fill(start.begin(), start.end() - 1);
    for (size_t i = 0; i < merged.size(); ++i)
      if (solid[i]) members[fill[groupOf[i]]++] = i;
  }

  std::vector<PartGround> found(number.size());
  std::vector<uint8_t> done(number.size(), 0);
  std::vector<PartGround> out(merged.size());
  std::vector<float> grounds;
  for (size_t i = 0; i < merged.size(); ++i) {
    const size_t g = groupOf[i];
    if (done[g]) {
      out[i] = found[g];
      continue;
    }
    PartGround result{merged[i].minZ, false};
    result.grounded = probe(merged[i], result.ground);
    if (!result.grounded) {
      grounds.clear();
      for (size_t m = start[g]; m < start[g + 1]; ++m) {
        const size_t u = members[m];
        float ground = boxes[u].minZ;
        if (probe(boxes[u], ground)) grounds.push_back(ground);
      }
      if (!grounds.empty()) {
        std::sort(grounds.begin(), grounds.end());
        result.ground = grounds[grounds.size() / 2];
        result.grounded = true;
      }
    }
    found[g] = result;
    done[g] = 1;
    out[i] = result;
  }
  return out;
}

void UpdateClubRoomGroup() {
  if (!beat::Beat().PluginBounceSettings.Buildings) return;
  const uint64_t now = platform::TickCount64();
  if (now < Bounce().BuildingGroupNextUpdateMs) return;
  Bounce().BuildingGroupNextUpdateMs = now + kBuildingGroupIntervalMs;

  if (Bounce().MeshBoundsCache.size() > kMaxMeshBoundsCacheEntries) Bounce().MeshBoundsCache.clear();

  SceneryScanLists lists;
  ScanSceneryPool(BuildingPool(0), lists, Bounce().groups.firstPoolSkipLogged);
  ScanSceneryPool(BuildingPool(1), lists, Bounce().groups.secondPoolSkipLogged);
  const std::vector<BoundsBox> merged = MergeRoomBoxes(lists.boxes, lists.solid, lists.notLod);
  Bounce().BuildingGroupMap.clear();
  const std::vector<PartGround> grounds = GroupSceneryParts(lists.boxes, merged, lists.solid, &TraceSceneryGround);

  for (size_t i = 0; i < lists.parts.size(); ++i) {
    BoundsBox box = merged[i];
    if (grounds[i].grounded) box.minZ = grounds[i].ground;
    const CEntity* entity = lists.parts[i];
    Bounce().BuildingGroupMap[entity] = {static_cast<uint16_t>(entity->modelIndex), entity->rwObject.get(),
                                         entity->placement.pos, box, grounds[i].grounded};
    if (static_cast<int32_t>(i) == lists.stageIndex) UpdateStageRoomGroup(box, grounds[i].grounded);
  }
  if (lists.stageIndex < 0) Bounce().StageRoomGroup.grounded = false;

  if (!lists.parts.empty())
    core::LogOnce(Bounce().groups.readyLogged,
                  "shared building transforms ready for %zu loaded parts; actual mesh bounds replace collision "
                  "placeholders",
                  lists.parts.size());
}

}  // namespace bounce
