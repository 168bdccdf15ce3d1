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

// What the grouping of one scan found. Solid parts within 0.75 m of each
// other are linked in scan order (for each part, the earlier parts it
// reaches in their order; the later part's root joins the earlier part's), so
// a group is named by its root: the part its links end at. A small part joins
// the nearest group within 2.5 m (the smaller gap, then the nearer centre
// across the ground, then the earlier root).
constexpr size_t kNoRoomGroup = static_cast<size_t>(-1);
struct RoomGroups {
  // Each part's group root; kNoRoomGroup for a small part that no group took.
  std::vector<size_t> root;
  // Each part's box: its group's, or its own outside every group.
  std::vector<BoundsBox> merged;
};
// The parts indexed in a grid over the ground, so that each part is compared
// only with the parts near it.
RoomGroups FindRoomGroups(const std::vector<BoundsBox>& boxes, const std::vector<uint8_t>& solid,
                          const std::vector<uint8_t>& notLod);
// Every pair compared: the same result, kept as the grid's test oracle.
RoomGroups FindRoomGroupsPairwise(const std::vector<BoundsBox>& boxes, const std::vector<uint8_t>& solid,
                                  const std::vector<uint8_t>& notLod);

// One box per part: the solid parts' groups, joined by small parts within
// 2.5 m; a part outside every group keeps its own box (FindRoomGroups).
std::vector<BoundsBox> MergeRoomBoxes(const std::vector<BoundsBox>& boxes, const std::vector<uint8_t>& solid,
                                      const std::vector<uint8_t>& notLod);

struct PartGround {
  float ground;
  bool grounded;
};
using GroundProbe = bool (*)(const BoundsBox& box, float& ground);
// Each part's ground: its group box probed once per distinct box; a group with
// no ground under its whole box takes the median of its solid parts' own
// grounds (probed in scan order, each part of that group only).
std::vector<PartGround> GroupSceneryParts(const std::vector<BoundsBox>& boxes, const std::vector<BoundsBox>& merged,
                                          const std::vector<uint8_t>& solid, GroundProbe probe);

constexpr uint64_t kBuildingGroupIntervalMs = 500;
constexpr size_t kMaxMeshBoundsCacheEntries = 10000;

// Once per game-process frame; returns at once unless Buildings is on and the
// next update is due.
void UpdateClubRoomGroup();

}  // namespace bounce
