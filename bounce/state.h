#pragma once
// What the bounce keeps from one draw to the next: the render-restore lists,
// the bounce being drawn, the game's entries its hooks call through, the
// scenery caches and building groups, the registrations of the subsystems
// above it, and its once-only log flags. One record, owned by the plug-in
// object and reached through Bounce().
#include <cstdint>
#include <vector>

#include "bounce/frame_restore_log.h"
#include "bounce/records.h"
#include "core/bound_state.h"
#include "game/entity.h"
#include "game/game_addr.h"
#include "game/rw_types.h"

namespace bounce {

constexpr uint32_t kHookStackDepth = 8;
struct HookStack {
  const CVehicle* vehicles[kHookStackDepth] = {};
  uint32_t depth = 0;
};

struct VehicleHookMemory {
  bool kindLogged[kTransportKinds] = {};
  bool reattachLogged[kTransportKinds] = {};
  bool replayLogged = false;
  bool anchorLogged = false;
  bool coronaLogged = false;
  bool projectedLogged = false;
  uint32_t bouncedRenders = 0;
  // The vehicles inside each transport hook right now (see the hooks).
  HookStack rendering;
  HookStack preRendering;
};

struct PedHookMemory {
  bool firstPersonLogged = false;
  bool doorLogged = false;
  bool cutsceneLogged = false;
  std::vector<int32_t> loggedPivotModels;
};

struct ModelTableMemory {
  uintptr_t lastCandidate = 0;
  uintptr_t table = 0;
  bool decided = false;
};

// Once-only log flags of the scenery hook: per run, per class, per model id.
struct SceneryHookMemory {
  bool repeatLogged = false;
  bool classLogged[3] = {};
  uint8_t groundMissingLogged[kModelInfoCount] = {};
  uint8_t boundsMissingLogged[kModelInfoCount] = {};
  uint8_t plantLogged[kModelInfoCount] = {};
  uint8_t buildingLogged[kModelInfoCount] = {};
};

struct BuildingGroupMemory {
  bool firstPoolSkipLogged = false;
  bool secondPoolSkipLogged = false;
  bool readyLogged = false;
};

struct BounceState {
  // The lists, empty at load, reserved at start-up, filled in the render pass
  // and emptied by RestoreRenderFrames (which keeps their storage). A frame
  // stands at most once in FrameRestoreList and a destination at most once in
  // SavedBlockList: every pusher searches first.
  FrameRestoreLog FrameRestoreList;
  std::vector<SavedBlockRecord> SavedBlockList;
  std::vector<WheelAnchorRecord> WheelAnchorCache;
  std::vector<CutscenePivotRecord> CutscenePivotCache;
  std::vector<StagePropRestoreRecord> StagePropRestoreList;
  // The storage of restored block copies, handed to the next blocks saved.
  // Every saver takes its copy from here first, and a restore keeps no more
  // copies than the most blocks saved between two restores, so that a long
  // run holds as many copies as its busiest frame needed.
  std::vector<std::vector<uint8_t>> SpareBlockCopies;
  size_t MostBlocksSaved = 0;
  // Bone arrays already posed in this frame.
  std::vector<game::RwMatrix*> PosedBoneArrays;
  // The pose a posing hook reads while it writes the bones, kept between
  // frames so that posing allocates nothing.
  std::vector<game::RwMatrix> PoseScratch;
  bool rootChangeLogged = false;
  StagePropRestorer stagePropRestorer = nullptr;

  // The vehicle whose game PreRender or Render runs with bounce, or null.
  CVehicle* CurrentBouncingVehicle = nullptr;
  // The scenery bounce whose stock PreRender runs, or null.
  const BounceFrame* CurrentBounceFrame = nullptr;

  // The game's own Render (slot 13) and PreRender (slot 12) entries found
  // before patching, by vehicle kind; the transport hooks call through them.
  game::GameAddr OriginalTransportRender[kTransportKinds] = {};
  game::GameAddr OriginalTransportPreRender[kTransportKinds] = {};
  // The same entries as found at start-up, kept once a re-attachment replaces
  // the saved ones; 0 until then.
  game::GameAddr StartupTransportRender[kTransportKinds] = {};
  game::GameAddr StartupTransportPreRender[kTransportKinds] = {};
  // The CCutsceneObject entries found before patching: destructor (slot 2),
  // DeleteRwObject (slot 6), Render (slot 13).
  game::GameAddr OriginalCutsceneSlots[3] = {};

  // Each building part's group, and the stage room part's group.
  BuildingGroupTable BuildingGroupMap;
  StageRoomGroupRecord StageRoomGroup = {kPositiveInfinity,
                                         kPositiveInfinity,
                                         kPositiveInfinity,
                                         -kPositiveInfinity,
                                         -kPositiveInfinity,
                                         -kPositiveInfinity,
                                         false};
  // Tick (ms) of the next building group update; 0 updates at once.
  uint64_t BuildingGroupNextUpdateMs = 0;
  SceneryGroundCacheState SceneryGroundCache;
  // Set only while the game-process frame drains the deferred requests.
  bool SceneryTraceAllowed = false;
  // Keyed by geometry. Entries are never removed one by one; the building
  // group update empties the whole cache when it holds more than 10000.
  FlatMap<const game::RpGeometry*, MeshLocalBounds> MeshBoundsCache;
  VegetationCatalogState VegetationCatalog{};
  // What each model's name says of it, by model id; sized on first use.
  std::vector<SceneryNameEntry> SceneryNameCache;
  // The catalog over all model ids is built; cleared to rebuild it on its
  // next use.
  bool VegetationCatalogReady = false;

  Registrations extensions;
  VehicleHookMemory vehicles;
  PedHookMemory peds;
  ModelTableMemory modelTable;
  SceneryHookMemory scenery;
  BuildingGroupMemory groups;
};

inline BounceState& Bounce() { return core::BoundState<BounceState>::Get(); }

}  // namespace bounce
