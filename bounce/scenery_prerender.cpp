#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "beat/beat_clock.h"
#include "beat/dj_state.h"
#include "beat/state.h"
#include "bounce/building_groups.h"
#include "bounce/extension_points.h"
#include "bounce/frame_math.h"
#include "bounce/model_info_table.h"
#include "bounce/rw_calls.h"
#include "bounce/scenery_ground.h"
#include "bounce/scenery_mesh_bounds.h"
#include "bounce/scenery_name_facts.h"
#include "bounce/scenery_names.h"
#include "bounce/scenery_prerender.h"
#include "bounce/state.h"
#include "bounce/vegetation_catalog.h"
#include "core/log.h"
#include "core/stage.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/functions.h"
#include "profiles/verified_build.h"

namespace bounce {

using game::RwFrame;
using game::RwMatrix;
using game::RwV3d;

namespace {

constexpr int32_t kStagePropFirst = 6000;
constexpr int32_t kStagePropLast = 6002;

double Clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// The vertical factor of the curve at the capped amplitude.
beat::BounceScales VerticalOnly(double phase, const beat::BounceSettings& settings, double amplitude) {
  beat::BounceSettings s = settings;
  s.Enabled = true;
  s.Amplitude = amplitude;
  return {1.0f, beat::BounceScalesNow(phase, s).vertical};
}

bool OnceFor(uint8_t (&flags)[kModelInfoCount], int32_t model) {
  if (model < 0 || model >= kModelInfoCount || flags[model]) return false;
  flags[model] = 1;
  return true;
}

void LogHeldStill(uint8_t (&flags)[kModelInfoCount], const char* what, const LowerName& name, int32_t model) {
  if (!OnceFor(flags, model)) return;
  core::LogLine("scenery held still: %s unavailable for %s model=%d", what, name.text, static_cast<int>(model));
}

void LogClassOnce(SceneryKind kind) {
  int index;
  const char* text;
  switch (kind) {
    case SceneryKind::Plant:
      index = 0;
      text = "vegetation uses world Z only, fixed XY, travel cap and parent-space correction";
      break;
    case SceneryKind::StreetObject:
      index = 1;
      text = "street objects use independent F3 grounded deformation";
      break;
    case SceneryKind::BuildingPart:
      index = 2;
      text = "buildings use independent F4 shared-group world-Z-only deformation";
      break;
    default:
      return;
  }
  // Asked for every bounced object: the flag is looked at before the call.
  bool& logged = Bounce().scenery.classLogged[index];
  if (!logged) core::LogOnce(logged, "%s", text);
}

// A repeated PreRender in one frame: the earlier scenery bounce of the frame
// is undone (and a stage prop's change handed back to the club), so that the
// bounce is computed afresh on whatever the game has written since. False
// when the frame stands in neither restore list afterwards and nothing but
// this code has run: then it can only be in the list again once game code
// has run.
bool UndoEarlierBounce(RwFrame* frame) {
  // A frame stands at most once in the list.
  const FrameRestoreRecord* found = Bounce().FrameRestoreList.Find(frame);
  bool mayStand = found != nullptr;
  if (found && found->scenery) {
    const FrameRestoreRecord record = *found;
    Bounce().FrameRestoreList.erase(Bounce().FrameRestoreList.begin() + (found - &Bounce().FrameRestoreList[0]));
    std::memcpy(&frame->modelling, &record.saved, sizeof(RwMatrix));
    RefreshFrame(frame);
    core::LogOnce(Bounce().scenery.repeatLogged,
                  "repeated scenery PreRender safely restored and reapplied; native wind cannot erase bounce");
  }
  for (size_t i = 0; i < Bounce().StagePropRestoreList.size(); ++i) {
    if (Bounce().StagePropRestoreList[i].frame != frame) continue;
    const StagePropRestoreRecord record = Bounce().StagePropRestoreList[i];
    Bounce().StagePropRestoreList.erase(Bounce().StagePropRestoreList.begin() + static_cast<std::ptrdiff_t>(i));
    RestoreStageProp(record);
    mayStand = true;
    break;
  }
  return mayStand;
}

bool HasStagePropRecord(const RwFrame* frame) {
  return std::any_of(Bounce().StagePropRestoreList.begin(), Bounce().StagePropRestoreList.end(),
                     [&](const StagePropRestoreRecord& r) { return r.frame == frame; });
}

// The class switch and strength; a building part also needs a bounceable
// name. Classification has already ruled out ground names and, unless the
// model is flagged, street objects, which leaves of IsBounceableSceneryName
// the entity type, the flag, the excluded names and the empty name; tested
// here on the one lower-case copy the hook made.
bool ClassEnabled(SceneryKind kind, const beat::BounceSettings& s, const CEntity* entity, const CModelInfo* info,
                  const SceneryNameFacts& name) {
  switch (kind) {
    case SceneryKind::Plant:
      return s.Vegetation && s.VegetationStrength > 0.0;
    case SceneryKind::StreetObject:
      return s.StreetObjects && s.StreetStrength > 0.0;
    case SceneryKind::BuildingPart:
      return s.Buildings && s.BuildingStrength > 0.0 && EntityType(entity) == kEntityBuilding &&
             !IsModelInfoFlagged(info) && !name.excluded && name.lower.length > 0;
    default:
      return false;
  }
}

SceneryKind Classify(uint8_t entityType, int32_t model, bool isPlant, const CModelInfo* info,
                     const SceneryNameFacts& name) {
  if (entityType == kEntityObject && model >= kStagePropFirst && model <= kStagePropLast) return SceneryKind::StageProp;
  if (model < 0 || model >= kModelInfoCount || !info || name.ground) return SceneryKind::None;
  if (isPlant) return SceneryKind::Plant;
  if (name.street && !IsModelInfoFlagged(info)) return SceneryKind::StreetObject;
  return SceneryKind::BuildingPart;
}

RwV3d ToWorld(const RwMatrix& m, const RwV3d& p) {
  return {m.right.x * p.x + m.up.x * p.y + m.at.x * p.z + m.pos.x,
          m.right.y * p.x + m.up.y * p.y + m.at.y * p.z + m.pos.y,
          m.right.z * p.x + m.up.z * p.y + m.at.z * p.z + m.pos.z};
}

}  // namespace

SceneryKind ClassifySceneryEntity(uint8_t entityType, int32_t model, bool isPlant, const CModelInfo* info) {
  return Classify(entityType, model, isPlant, info, FactsOfName(info ? info->name : nullptr));
}

beat::BounceScales BuildingBounceScales(double phase, const beat::BounceSettings& s, float height) {
  if (!std::isfinite(height) || height < 0.01f) return {1.0f, 1.0f};
  const double amplitude =
      std::min(s.Amplitude * Clamp(s.BuildingStrength, 0.0, 1.0), Clamp(s.BuildingMaxDisplacement, 0.0, 10.0) / height);
  return VerticalOnly(phase, s, amplitude);
}

beat::BounceScales StreetObjectBounceScales(double phase, const beat::BounceSettings& s, float height) {
  if (!std::isfinite(height) || height < 0.01f) return {1.0f, 1.0f};
  const double amplitude = std::min(s.Amplitude * s.StreetStrength, 0.75 / height);
  return VerticalOnly(phase, s, amplitude);
}

beat::BounceScales VegetationBounceScales(double phase, const beat::BounceSettings& s, float height) {
  if (!std::isfinite(height) || !(height > 0.00001f)) return {1.0f, 1.0f};
  const double amplitude = std::min(s.Amplitude * Clamp(s.VegetationStrength, 0.0, 1.0),
                                    Clamp(s.VegetationMaxDisplacement, 0.0, 2.0) / height);
  return VerticalOnly(phase, s, amplitude);
}

void StockPreRenderScope::Run(const BounceFrame* bounce) {
  if (ran_) return;
  ran_ = true;
  const BounceFrame* kept = Bounce().CurrentBounceFrame;
  Bounce().CurrentBounceFrame = bounce;
  game::EntityPreRender(entity_);
  Bounce().CurrentBounceFrame = kept;
}

void QL_THISCALL SceneryPreRenderHook(CEntity* entity) {
  const int32_t model = entity ? entity->modelIndex : -1;
  core::StageScope stage("scenery PreRender", model);
  StockPreRenderScope stock(entity);

  game::RwObjectHeader* object = entity ? entity->rwObject.get() : nullptr;
  RwFrame* frame = object ? object->parent.get() : nullptr;
  const bool mayStand = frame && UndoEarlierBounce(frame);

  const uint8_t entityType = entity ? EntityType(entity) : 0;
  const bool stageProp = entityType == kEntityObject && model >= kStagePropFirst && model <= kStagePropLast;
  if (stageProp) RunSceneryRoutesBefore(entity, entityType, model);

  const beat::BounceSettings settings = beat::Beat().PluginBounceSettings;
  if (!(settings.Vegetation || settings.Buildings || settings.StreetObjects) || !(settings.Amplitude > 0.0)) return;
  if (beat::IsAnimationHeld() || !object || (object->type != game::kRwAtomic && object->type != game::kRwClump)) return;

  if (stageProp) {
    if (model == kStagePropLast) return;
    stock.Run(nullptr);
    RunSceneryRoutesAfter(entity, entityType, model);
    return;
  }

  // A plant's stock PreRender (the game's wind sway) runs before anything of
  // the bounce is read, so the bounce is computed on the swayed matrix.
  const bool plant = RefreshVegetationCatalog(entity);
  if (plant) stock.Run(nullptr);
  // Without model info nothing bounces (the classification says so too):
  // the name is looked at only for a model the table holds.
  const CModelInfo* info = FindModelInfo(model);
  if (!info) return;
  const SceneryNameFacts& facts = NameFactsOf(model, *info);
  const LowerName& name = facts.lower;
  const SceneryKind kind = Classify(entityType, model, plant, info, facts);
  if (!ClassEnabled(kind, settings, entity, info, facts)) return;

  // The lists are asked again only when the frame may stand in them.
  if (!frame || ((mayStand || stock.ran()) && (Bounce().FrameRestoreList.Find(frame) || HasStagePropRecord(frame))))
    return;
  // The record the restore list takes once the frame is written, filled now.
  const FrameRestoreRecord record{frame, frame->modelling, true};
  const RwMatrix* ltmPointer = GetFrameLTM(frame);
  if (!ltmPointer) return;
  const RwMatrix keptLtm = *ltmPointer;

  // The base and the top.
  Footprint footprint;
  float top = -kPositiveInfinity;
  BoundsBox box;
  bool grounded = false;
  if (kind == SceneryKind::BuildingPart) {
    if (const BuildingGroupEntry* group = FindBuildingGroup(entity)) {
      box = group->groupBox;
      grounded = group->grounded;
    }
  }
  if (kind != SceneryKind::Plant) {
    if (!IsUsableBox(box)) MeasureMeshBounds(frame, keptLtm, box);
    float ground = box.minZ;
    if (!IsUsableBox(box) || (!grounded && !TraceSceneryGround(box, ground))) {
      LogHeldStill(Bounce().scenery.groundMissingLogged, "ground", name, model);
      return;
    }
    ExtendLowestFootprint(footprint, {box.minX, box.minY, ground});
    ExtendLowestFootprint(footprint, {box.maxX, box.maxY, ground});
    top = box.maxZ;
  }
  if (!std::isfinite(footprint.lowestZ) && kind == SceneryKind::BuildingPart && info->colModel) {
    const CColModel* col = info->colModel.get();
    const float xs[2] = {col->boxMin.x, col->boxMax.x};
    const float ys[2] = {col->boxMin.y, col->boxMax.y};
    const float zs[2] = {col->boxMin.z, col->boxMax.z};
    for (float x : xs)
      for (float y : ys)
        for (float z : zs) ExtendLowestFootprint(footprint, ToWorld(keptLtm, {x, y, z}));
  }
  if (!std::isfinite(footprint.lowestZ)) {
    AccumulateFrameBounds(frame, footprint, 0);
    top = footprint.highestZ;
  }
  if (!std::isfinite(footprint.lowestZ)) {
    LogHeldStill(Bounce().scenery.boundsMissingLogged, "mesh bounds", name, model);
    return;
  }

  const float height = top - footprint.lowestZ;
  beat::BounceScales scales;
  switch (kind) {
    case SceneryKind::Plant: scales = VegetationBounceScales(beat::Beat().BeatPhase, settings, height); break;
    case SceneryKind::StreetObject: scales = StreetObjectBounceScales(beat::Beat().BeatPhase, settings, height); break;
    default: scales = BuildingBounceScales(beat::Beat().BeatPhase, settings, height); break;
  }
  if (scales.vertical == 1.0f) return;

  const BounceFrame bounce{MakeBoxCentreTransform(footprint, keptLtm), scales.horizontal, scales.vertical};
  // The lights and coronas the object registers follow its bounce.
  stock.Run(&bounce);

  // The scaled world matrix is the frame's new modelling matrix, written in
  // place; under a parent, expressed in the parent's frame first.
  const FrameAxes axes = PrepareFrameAxes(bounce.frame);
  if (RwFrame* parent = frame->object.parent.get()) {
    const RwMatrix* parentLtm = GetFrameLTM(parent);
    if (!parentLtm) return;
    const RwMatrix parentCopy = *parentLtm;
    RwMatrix world;
    ScaleMatrixInFrameAxes(keptLtm, axes, bounce.frame.pos, scales.horizontal, scales.vertical, world);
    if (!ComposeWithInverseFrame(&world, &parentCopy, &frame->modelling)) return;
  } else {
    ScaleMatrixInFrameAxes(keptLtm, axes, bounce.frame.pos, scales.horizontal, scales.vertical, frame->modelling);
  }
  Bounce().FrameRestoreList.push_back(record);
  RefreshFrame(frame);

  if (kind == SceneryKind::Plant && OnceFor(Bounce().scenery.plantLogged, model)) {
    core::LogLine("plant bounce applied: %s model=%d x=%f y=%f height=%f", name.text, static_cast<int>(model),
                  static_cast<double>(keptLtm.pos.x), static_cast<double>(keptLtm.pos.y), static_cast<double>(height));
  } else if (kind == SceneryKind::BuildingPart && OnceFor(Bounce().scenery.buildingLogged, model)) {
    core::LogLine("building bounce applied: %s model=%d ground=%f top=%f", name.text, static_cast<int>(model),
                  static_cast<double>(footprint.lowestZ), static_cast<double>(top));
  }
  LogClassOnce(kind);
}

void InstallSceneryHooks(game::PatchPlan& plan) {
  constexpr uint32_t kPreRenderSlot = 12;
  const game::GameAddr hook = game::CodeAddress(&SceneryPreRenderHook);
  for (uint32_t vtable : profiles::Verified().SceneryVtables) {
    const uintptr_t at = game::ResolveGameAddress(vtable);
    plan.Protect(game::VtableSlotAddress(at, kPreRenderSlot), 4);
    plan.AddVtableSlot(at, kPreRenderSlot, hook);
  }
}

}  // namespace bounce
