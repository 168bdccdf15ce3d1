#pragma once
// Building groups: a building in the game world is several separately placed
// entities (walls, roofs, attachments, low-detail versions) that would come
// apart if each squashed about its own box. Every 500 ms while buildings
// bounce, the two building pools are scanned, solid parts within 0.75 m of
// each other are merged into groups, small parts join the nearest group
// within 2.5 m, each group's ground is found, and BuildingGroupMap is rebuilt
// so that the scenery bounce squashes every part about its group's box. The
// group of the club's stage room part ("cl_stage") is kept as StageRoomGroup
// for the club's stage props. Refreshed from the game-process frame after the
// deferred ground traces.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "bounce/frame_math.h"
#include "bounce/records.h"
#include "game/entity.h"
#include "game/pool.h"
#include "game/rw_types.h"

namespace bounce {

// The entity's entry while it still describes the entity; null otherwise.
const BuildingGroupEntry* FindBuildingGroup(const CEntity* entity);

// What one update's scan lists, in scan order.
struct SceneryScanLists {
  std::vector<const CEntity*> parts;
  std::vector<BoundsBox> boxes;
  std::vector<uint8_t> solid;
  std::vector<uint8_t> notLod;
  int32_t stageIndex = -1;  // the "cl_stage" part, -1 when none
};

// Appends the pool's loaded, bounceable building parts with finite mesh
// bounds. A missing pool, or one of more than 20000 slots, is logged once per
// run through its own flag and skipped.
void ScanSceneryPool(const game::Pool* pool, SceneryScanLists& lists, bool& skipLogged);

// One box per part: the solid parts' groups, joined by small parts within
// 2.5 m; a part outside every group keeps its own box.
std::vector<BoundsBox> MergeRoomBoxes(const std::vector<BoundsBox>& boxes, const std::vector<uint8_t>& solid,
                                      const std::vector<uint8_t>& notLod);

struct PartGround {
  float ground;
  bool grounded;
};
using GroundProbe = bool (*)(const BoundsBox& box, float& ground);
// Each part's ground: its group box probed once per distinct box; a group with
// no ground under its whole box takes the median of its solid parts' own
// grounds.
std::vector<PartGround> GroupSceneryParts(const std::vector<BoundsBox>& boxes, const std::vector<BoundsBox>& merged,
                                          const std::vector<uint8_t>& solid, GroundProbe probe);

constexpr uint64_t kBuildingGroupIntervalMs = 500;
constexpr size_t kMaxMeshBoundsCacheEntries = 10000;

// Once per game-process frame; returns at once unless Buildings is on and the
// next update is due.
void UpdateClubRoomGroup();

}  // namespace bounce
