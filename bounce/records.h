#pragma once
// The plain records the bounce keeps from one draw to the next: the restore
// lists' entries, the building groups, the ground cache, the mesh bounds and
// the plant catalog. The bounce's state (bounce/state.h) is made of them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bounce/flat_map.h"
#include "bounce/frame_math.h"
#include "bounce/scenery_names.h"
#include "game/entity.h"
#include "game/game_addr.h"
#include "game/rw_types.h"

namespace bounce {

constexpr size_t kTransportKinds = 6;  // indexed by the vehicle's type field; 2 (train) is never filled
enum CutsceneSlotIndex : size_t { kCutsceneDestructor = 0, kCutsceneDeleteRwObject = 1, kCutsceneRender = 2 };

// A frame's modelling matrix before its bounce. scenery is set only by the
// scenery PreRender hook, which may undo its own record on a repeated
// PreRender.
struct FrameRestoreRecord {
  game::RwFrame* frame;
  game::RwMatrix saved;
  bool scenery;
};

// An array of 64-byte matrices (bones) and its content before the change.
struct SavedBlockRecord {
  game::RwMatrix* destination;
  std::vector<uint8_t> copy;
};

// The per-frame cache of a vehicle's ground-anchor lift.
struct WheelAnchorRecord {
  const CVehicle* vehicle;
  float lift;
};

// The per-frame cache of a cutscene object's pivot: world axes at the pivot
// point, the lift that keeps its lowest bone on the ground, and whether the
// pivot came from a skeleton of more than 14 bones.
struct CutscenePivotRecord {
  const CCutsceneObject* object;
  game::RwMatrix pivot;
  float groundOffset;
  uint8_t grounded;
};

// A stage prop's frame change: undone by the club's restorer, which
// checks that the prop is still there first.
struct StagePropRestoreRecord {
  CEntity* prop;
  int32_t handle;  // the prop's pool handle when the change was made
  game::RwObjectHeader* rwObject;
  game::RwFrame* frame;
  game::RwMatrix saved;
  game::RwMatrix applied;
};

// A scenery bounce being drawn: the frame it scales in and its scale pair.
struct BounceFrame {
  game::RwMatrix frame;
  float horizontal;
  float vertical;
};

// A part's group as scanned. A consumer uses it only while the entity's model
// index, RW object and position are still exactly these (a moved, replaced or
// streamed-out entity is thereby ignored).
struct BuildingGroupEntry {
  uint16_t model;
  game::RwObjectHeader* rwObject;
  game::RwV3d position;
  BoundsBox groupBox;  // minimum z replaced by the group's ground when grounded
  bool grounded;
};

// Each building part's group, keyed by the part's entity.
using BuildingGroupTable = FlatMap<const CEntity*, BuildingGroupEntry>;

// The stage room part's group box (its minimum z the ground, its maximum z the
// top) and whether a ground was found for it; the stage props use it only
// while grounded with finite ground and top.
struct StageRoomGroupRecord {
  float minX, minY, ground;
  float maxX, maxY, top;
  bool grounded;
};

// A world box; as a key it is compared bit for bit.
using SceneryBox = BoundsBox;

static_assert(sizeof(SceneryBox) == 24, "compared bit for bit: no padding");

// One traced box: the ground found under it (or its minimum z) and until when
// that answer holds.
struct SceneryGroundEntry {
  SceneryBox box;
  float ground;
  bool found;
  uint64_t expiryMs;
};

// Asked for every street object drawn: inline, and the box's bytes as three
// 64-bit words, each multiplied by its own odd constant (the three at once),
// then mixed, where a byte at a time cost a chain of 24 multiplications.
struct SceneryBoxHash {
  size_t operator()(const SceneryBox& box) const {
    uint64_t w[3];
    std::memcpy(w, &box, sizeof(w));
    uint64_t h = (w[0] * 0x9E3779B97F4A7C15ull) ^ (w[1] * 0xC2B2AE3D27D4EB4Full) ^ (w[2] * 0x165667B19E3779F9ull);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return static_cast<size_t>(h);
  }
};

struct SceneryBoxSame {
  bool operator()(const SceneryBox& a, const SceneryBox& b) const {
    return std::memcmp(&a, &b, sizeof(SceneryBox)) == 0;
  }
};

// Boxes queued during rendering, oldest first, no two equal. The list keeps
// the order the drain traces them in; the set answers "already pending?"
// without a walk over up to 2048 boxes on every render-time request.
class PendingGroundBoxes {
 public:
  // Adds the box unless an equal one is pending or `limit` are; true when the
  // box is pending afterwards.
  bool Add(const SceneryBox& box, size_t limit);
  // Hands over every pending box, oldest first; the list starts empty again.
  std::vector<SceneryBox> TakeAll();
  const std::vector<SceneryBox>& Boxes() const { return order_; }
  size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }

 private:
  std::vector<SceneryBox> order_;
  std::unordered_set<SceneryBox, SceneryBoxHash, SceneryBoxSame> members_;
};

struct SceneryGroundCacheState {
  PendingGroundBoxes deferred;
  // Traced boxes in the order they were traced; emptied when an append finds
  // more than 3000.
  std::vector<SceneryGroundEntry> entries;
  // Each box's latest entry: a box is traced again only once its earlier
  // answers have expired, so no other entry of it can still answer.
  FlatMap<SceneryBox, size_t, SceneryBoxHash, SceneryBoxSame> latest;
};

// A geometry's local box and what it was measured from; it is measured again
// when the vertex array, the count or the first or last vertex changed.
struct MeshLocalBounds {
  const game::RwV3d* vertices;
  int32_t vertexCount;
  game::RwV3d first;
  game::RwV3d last;
  BoundsBox local;
};

struct VegetationCatalogState {
  uint8_t plant[kModelInfoCount];  // 1 = plant
  uint64_t retryMs;                // no rebuild before this tick while not ready
  bool emptyLogged;                // the empty line was written since the last ready catalog
};

// What a model's name says of it for the scenery bounce
// (bounce/scenery_name_facts.h).
struct SceneryNameFacts {
  LowerName lower;
  bool ground;    // IsGroundLowerName
  bool street;    // ClassifySceneryName
  bool excluded;  // IsSceneryExcludedName
};

// One cached answer (kept per model id).
struct SceneryNameEntry {
  const CModelInfo* info = nullptr;
  char name[kModelNameLength] = {};
  bool valid = false;
  SceneryNameFacts facts = {};
};

// Undoes a stage prop's frame change; its owner registers it.
using StagePropRestorer = void (*)(const StagePropRestoreRecord& record);

constexpr size_t kMaxRenderHandlers = 4;

// Run just before the game's PreRender of every transport vehicle, whether it
// bounces or not (the private taxi steers its cab here).
using TransportPreRenderHandler = void (*)(CVehicle* vehicle);

// Scenery objects of an entity type and a model range that their owner bounces
// itself (the club's stage props). The scenery PreRender hook runs `before`
// on every PreRender of such an object and `after` behind its stock PreRender
// when the object is to bounce; it never bounces the object itself.
struct SceneryRoute {
  uint8_t entityType = 0;
  int32_t firstModel = 0;
  int32_t lastModel = -1;
  void (*before)(CEntity* entity) = nullptr;
  void (*after)(CEntity* entity) = nullptr;
};

// What the subsystems above the bounce registered on its extension points.
struct Registrations {
  TransportPreRenderHandler transport[kMaxRenderHandlers] = {};
  size_t transportCount = 0;
  SceneryRoute scenery[kMaxRenderHandlers] = {};
  size_t sceneryCount = 0;
};

}  // namespace bounce
