#include <algorithm>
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

uint32_t HashEntityPointer(const CEntity* entity) {
  const uint32_t address = game::AddrOf(entity);
  uint32_t h = 0x811C9DC5u;
  for (int shift = 0; shift < 32; shift += 8) h = (h ^ ((address >> shift) & 0xFFu)) * 0x01000193u;
  return h;
}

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

std::vector<BoundsBox> MergeRoomBoxes(const std::vector<BoundsBox>& boxes, const std::vector<uint8_t>& solid,
                                      const std::vector<uint8_t>& notLod) {
  const size_t n = boxes.size();
  std::vector<size_t> parent(n);
  for (size_t i = 0; i < n; ++i) parent[i] = i;

  // Link solid parts that touch or lie within 0.75 m; the later part's root
  // joins the earlier part's.
  for (size_t i = 0; i < n; ++i) {
    if (!solid[i]) continue;
    for (size_t j = 0; j < i; ++j) {
      if (!solid[j] || GapSquared(boxes[i], boxes[j]) > kLinkGapSquared) continue;
      const size_t ri = Root(parent, i), rj = Root(parent, j);
      if (ri != rj) parent[ri] = rj;
    }
  }

  std::vector<BoundsBox> group(boxes);
  for (size_t i = 0; i < n; ++i)
    if (solid[i]) Grow(group[Root(parent, i)], boxes[i]);

  // Small parts join the nearest group within 2.5 m: by gap first, then by
  // the distance of the centres across the ground; the earlier on a tie.
  constexpr size_t kNone = static_cast<size_t>(-1);
  std::vector<size_t> assigned(n, kNone);
  for (size_t i = 0; i < n; ++i) {
    if (solid[i]) {
      assigned[i] = Root(parent, i);
      continue;
    }
    const BoundsBox& own = boxes[i];
    const float cx = (own.minX + own.maxX) * 0.5f, cy = (own.minY + own.maxY) * 0.5f;
    float best = 0.0f;
    for (size_t r = 0; r < n; ++r) {
      if (!solid[r] || parent[r] != r) continue;
      const float gap = GapSquared(own, group[r]);
      if (!(gap <= kJoinGapSquared)) continue;
      const float dx = cx - (group[r].minX + group[r].maxX) * 0.5f;
      const float dy = cy - (group[r].minY + group[r].maxY) * 0.5f;
      const float score = gap * 10000.0f + dx * dx + dy * dy;
      if (assigned[i] == kNone || score < best) {
        assigned[i] = r;
        best = score;
      }
    }
  }
  // A low-detail part takes its group's box without widening it.
  for (size_t i = 0; i < n; ++i)
    if (!solid[i] && notLod[i] && assigned[i] != kNone) Grow(group[assigned[i]], boxes[i]);

  std::vector<BoundsBox> merged(n);
  for (size_t i = 0; i < n; ++i) merged[i] = assigned[i] == kNone ? boxes[i] : group[assigned[i]];
  return merged;
}

std::vector<PartGround> GroupSceneryParts(const std::vector<BoundsBox>& boxes, const std::vector<BoundsBox>& merged,
                                          const std::vector<uint8_t>& solid, GroundProbe probe) {
  std::unordered_map<BoundsBox, PartGround, SceneryBoxHash, SceneryBoxSame> seen;
  std::vector<PartGround> out(merged.size());
  for (size_t i = 0; i < merged.size(); ++i) {
    const auto known = seen.find(merged[i]);
    if (known != seen.end()) {
      out[i] = known->second;
      continue;
    }
    PartGround result{merged[i].minZ, false};
    result.grounded = probe(merged[i], result.ground);
    if (!result.grounded) {
      std::vector<float> grounds;
      for (size_t u = 0; u < merged.size(); ++u) {
        if (!solid[u] || !SameBytes(&merged[u], &merged[i], sizeof(BoundsBox))) continue;
        float g = boxes[u].minZ;
        if (probe(boxes[u], g)) grounds.push_back(g);
      }
      if (!grounds.empty()) {
        std::sort(grounds.begin(), grounds.end());
        result.ground = grounds[grounds.size() / 2];
        result.grounded = true;
      }
    }
    seen.emplace(merged[i], result);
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
