/*
 * Finds the club's stage props in the object pool and squashes them on the beat, from the scenery
 * PreRender route or, when that has not run for a second, from the game-process update. A
 * once-a-second scan refreshes the held list. ApplyStagePropBounce builds a new matrix from the
 * room group's squash and the prop's own, turns it into parent-local form, records the old one for
 * the restore, and writes it. A frame that already has a restore record is skipped. Every reason a
 * prop is not bounced is logged once per kind, and new props are probed into the log.
 */
#include "club/stage_props.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "beat/dj_state.h"
#include "beat/state.h"
#include "bounce/extension_points.h"
#include "bounce/frame_math.h"
#include "bounce/model_info_table.h"
#include "bounce/render_restore.h"
#include "bounce/rw_calls.h"
#include "bounce/scenery_mesh_bounds.h"
#include "bounce/scenery_names.h"
#include "bounce/scenery_prerender.h"
#include "bounce/state.h"
#include "club/object_pool.h"
#include "club/stage_prop_restore.h"
#include "club/state.h"
#include "core/log.h"
#include "core/stage.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/code.h"
#include "game/entity.h"
#include "game/pool.h"
#include "game/version.h"
#include "platform/clock.h"
#include "profiles/verified_build.h"

namespace club {

using game::RwFrame;
using game::RwMatrix;
using game::RwV3d;

namespace {

constexpr int32_t kBoothModel = 6000;
constexpr int32_t kStackModel = 6001;
constexpr int32_t kLightModel = 6002;
// The rescan period and the window in which a PreRender bounce counts as recent, both in
// tick-count milliseconds.
constexpr uint64_t kScanEveryMs = 1000;
constexpr uint64_t kPreRenderFreshMs = 1000;
// A larger count is taken as unreadable, and the list as not holding the entity.
constexpr uint32_t kGameListMaxCount = 4000;
// 56 bytes cover fourteen four-byte slots, 0 to 13, so both probed slots fall inside the checked
// range.
constexpr size_t kVtableProbeBytes = 56;
constexpr uint32_t kPreRenderSlot = 12, kRenderSlot = 13;

// Indexed by StagePropHoldReason. The eighth entry is null, so code 7 has no text and logs
// nothing.
const char* const kHoldTexts[kStagePropHoldReasons] = {
    "Buildings and Street objects are off",
    "no RW frame",
    "mesh bounds unavailable",
    "Malibu room group not ready (cl_stage ungrounded or not loaded); own squash only",
    "parent frame not invertible",
    "not in the object pool; restored with scenery frames (logged once, still bouncing)",
    "DJ mode is waiting for the DJ clock ([DJClock] Enabled=1, no live clock); all bounce is paused until it is live "
    "or DJ mode is off",
    nullptr,
};

StagePropMemory& Stage() { return Club().stage; }

// Every model but the booth maps to kind 1, the light rig included, so it shares the speaker
// stack's logged-once flags.
int32_t KindOf(const CEntity* prop) { return prop->modelIndex == kBoothModel ? 0 : 1; }

// Only these two models enter the scanned list; the light rig is probed but never kept.
bool IsBouncedModel(int32_t model) { return model == kBoothModel || model == kStackModel; }

bool HasStagePropRecord(const RwFrame* frame) {
  // A stage-prop restore record for the frame means it has been bounced since the last restore.
  const std::vector<bounce::StagePropRestoreRecord>& list = bounce::Bounce().StagePropRestoreList;
  return std::any_of(list.begin(), list.end(),
                     [&](const bounce::StagePropRestoreRecord& r) { return r.frame == frame; });
}

bool IsRwObjectType(const game::RwObjectHeader* object) {
  return object && (object->type == game::kRwAtomic || object->type == game::kRwClump);
}

// A held prop is used only while it is still a live object of the pool with
// a bounced model and an RW object.
bool StillStageProp(const CEntity* prop) {
  return ObjectPoolHandle(prop) >= 0 && EntityType(prop) == kEntityObject && IsBouncedModel(prop->modelIndex) &&
         IsRwObjectType(prop->rwObject.get());
}

void ScanObjectPool() {
  StagePropMemory& s = Stage();
  // The list is rebuilt from scratch, so it stays empty when the pool cannot be read.
  s.count = 0;
  if (const std::optional<game::PoolView> pool = ReadObjectPool()) {
    // At most kMaxStageProps (8) props are kept, in pool order; later ones are neither probed nor
    // kept.
    for (int32_t i = 0; i < pool->size && s.count < kMaxStageProps; ++i) {
      auto* entity = pool->Live<CEntity>(i);
      if (!entity || !IsStagePropModel(entity->modelIndex)) continue;
      // Every stage-prop model is probed, kept or not.
      ProbeStageProp(entity);
      if (EntityType(entity) == kEntityObject && IsBouncedModel(entity->modelIndex)) s.props[s.count++] = entity;
    }
  }
  // loggedCount starts at -1, so the first scan logs even a count of zero, and later scans log
  // only changes.
  if (s.count != s.loggedCount) {
    core::LogLine("stage props found in the object pool: %d (booth + speaker stacks)", static_cast<int>(s.count));
    s.loggedCount = s.count;
  }
}

// The room part of the squash: the prop rides on the squashed stage room. M
// and pivotZ change only when the room squashes this frame.
bool FollowRoom(const CEntity* prop, const beat::BounceSettings& settings, RwMatrix& m, float& pivotZ) {
  const bounce::StageRoomGroupRecord& room = bounce::Bounce().StageRoomGroup;
  // A room that is not grounded, or has non-finite bounds, logs the hold and leaves m and pivotZ
  // as they were; the own squash still runs.
  if (!room.grounded || !std::isfinite(room.ground) || !std::isfinite(room.top)) {
    HoldStagePropStill(prop, kHoldRoomNotReady);
    return false;
  }
  bounce::Footprint footprint;
  // The footprint spans the room box's two corners at ground height, and the scale is taken for
  // the room's full height.
  bounce::ExtendLowestFootprint(footprint, {room.minX, room.minY, room.ground});
  bounce::ExtendLowestFootprint(footprint, {room.maxX, room.maxY, room.ground});
  const beat::BounceScales s = bounce::BuildingBounceScales(beat::Beat().BeatPhase, settings, room.top - room.ground);
  // A vertical scale of exactly 1 means the room does not squash this frame, so m stays as it is.
  if (s.vertical == 1.0f) return false;
  const RwMatrix pivot = bounce::MakeBoxCentreTransform(footprint, m);
  m = bounce::ScaleMatrixInFrame(m, &pivot, s.horizontal, s.vertical);
  // pivotZ is scaled about the room ground so the own squash pivots on the moved base: ground 10,
  // pivotZ 12 and vertical 0.9 give 11.8.
  pivotZ = room.ground + (pivotZ - room.ground) * s.vertical;
  return true;
}

// The prop's own grounded squash about its (possibly moved) base.
bool SquashOwn(const bounce::BoundsBox& mesh, const beat::BounceSettings& settings, float pivotZ, RwMatrix& m) {
  bounce::Footprint footprint;
  // The footprint is the mesh box's base at minZ, and the scale is taken for the mesh's height.
  bounce::ExtendLowestFootprint(footprint, {mesh.minX, mesh.minY, mesh.minZ});
  bounce::ExtendLowestFootprint(footprint, {mesh.maxX, mesh.maxY, mesh.minZ});
  const beat::BounceScales s =
      bounce::StreetObjectBounceScales(beat::Beat().BeatPhase, settings, mesh.maxZ - mesh.minZ);
  if (s.vertical == 1.0f) return false;
  // The pivot is the footprint's centre at pivotZ, the mesh bottom unless FollowRoom moved it.
  const RwV3d centre{(footprint.minX + footprint.maxX) * 0.5f, (footprint.minY + footprint.maxY) * 0.5f, pivotZ};
  const RwMatrix pivot = bounce::MakeTranslationMatrix(m, centre);
  m = bounce::ScaleMatrixInFrame(m, &pivot, s.horizontal, s.vertical);
  return true;
}

}  // namespace

const char* StagePropHoldText(int32_t code) {
  // Codes 0 to 7 index the table; code 7 and anything outside give null.
  return code >= 0 && code < kStagePropHoldReasons ? kHoldTexts[code] : nullptr;
}

void HoldStagePropStill(const CEntity* prop, int32_t code) {
  const char* text = StagePropHoldText(code);
  if (!prop || !text) return;
  // One flag per kind and code, shared by all props of that kind, so each reason logs once for the
  // booth and once for the other kind.
  core::LogOnce(Stage().heldLogged[KindOf(prop)][code], "stage prop held still: %s model=%d", text,
                static_cast<int>(prop->modelIndex));
}

void UpdateStageProps() {
  if (!profiles::Verified().IsRetailExecutable) return;
  StagePropMemory& s = Stage();
  const uint64_t now = platform::TickCount64();
  // nextScanAt starts at 0, so the first update scans at once.
  if (now >= s.nextScanAt) {
    s.nextScanAt = now + kScanEveryMs;
    ScanObjectPool();
  }

  const beat::BeatState& b = beat::Beat();
  // While DJ mode waits for its clock, this update bounces nothing and only logs the wait for each
  // held prop.
  if (b.DjMode && !b.DjClockLive) {
    for (int32_t i = 0; i < s.count; ++i) HoldStagePropStill(s.props[i], kHoldWaitingForDjClock);
    return;
  }
  const beat::BounceSettings& settings = b.PluginBounceSettings;
  // The negated comparison also stops on a NaN amplitude.
  if ((!settings.Buildings && !settings.StreetObjects) || !(settings.Amplitude > 0.0) || beat::IsAnimationHeld())
    return;
  const uint64_t drawnAt = Club().StagePropPreRenderTick;
  // A PreRender bounce within the last second makes the update stand down. With drawnAt=5000,
  // now=5600 skips, and now=6000 runs, since 1000 is not below the window.
  if (drawnAt != 0 && now - drawnAt < kPreRenderFreshMs) return;

  for (int32_t i = 0; i < s.count; ++i) {
    CEntity* prop = s.props[i];
    // Held pointers are rechecked every frame, since a prop may be freed or its slot reused
    // between scans.
    if (!StillStageProp(prop)) continue;
    core::StageScope stage("stage prop update", prop->modelIndex);
    ApplyStagePropBounce(prop, "game-process update");
  }
}

void ApplyStagePropBounce(CEntity* prop, const char* path) {
  if (!prop) return;
  // The settings are copied, so one call sees one consistent set.
  const beat::BounceSettings settings = beat::Beat().PluginBounceSettings;
  if (!settings.Buildings && !settings.StreetObjects) return HoldStagePropStill(prop, kHoldBounceOff);
  game::RwObjectHeader* object = prop->rwObject.get();
  RwFrame* frame = object ? object->parent.get() : nullptr;
  if (!frame) return HoldStagePropStill(prop, kHoldNoFrame);
  // Bounced once already before the next restore.
  if (bounce::FindFrameRestoreRecord(frame) || HasStagePropRecord(frame)) return;

  bounce::BoundsBox mesh;
  bounce::MeasureMeshBounds(frame, mesh, 0);
  // Non-finite bounds mean no mesh could be measured, so there is no base or height to squash
  // about.
  if (!std::isfinite(mesh.minZ) || !std::isfinite(mesh.maxZ)) return HoldStagePropStill(prop, kHoldNoMeshBounds);

  // saved is the local modelling matrix that a restore writes back; m starts from the frame's LTM
  // and is turned into parent-local form only after both squashes.
  const RwMatrix saved = frame->modelling;
  const RwMatrix* ltm = bounce::GetFrameLTM(frame);
  if (!ltm) return;
  RwMatrix m = *ltm;
  float pivotZ = mesh.minZ;
  bool followsRoom = false;
  // The room follow runs first, only with Buildings on and a positive BuildingStrength, so
  // SquashOwn pivots on the base it moved.
  if (settings.Buildings && settings.BuildingStrength > 0.0) followsRoom = FollowRoom(prop, settings, m, pivotZ);
  const bool squashed = settings.StreetStrength > 0.0 && SquashOwn(mesh, settings, pivotZ, m);
  // When neither squash changed m, nothing is written and no record is left.
  if (!followsRoom && !squashed) return;

  // With a parent frame, the new world matrix is composed with the parent's inverse to get a local
  // matrix; a root frame takes m as it is.
  if (RwFrame* parent = frame->object.parent.get()) {
    const RwMatrix* parentLtm = bounce::GetFrameLTM(parent);
    if (!parentLtm) return;
    const RwMatrix parentWorld = *parentLtm;
    RwMatrix local;
    if (!bounce::ComposeWithInverseFrame(&m, &parentWorld, &local))
      return HoldStagePropStill(prop, kHoldParentNotInvertible);
    m = local;
  }

  const int32_t handle = ObjectPoolHandle(prop);
  // A prop outside the pool still bounces, but its restore goes through the frame restore list,
  // with the hold logged. A pooled prop's record keeps its handle, RW object and new matrix, so
  // RestoreStagePropFrame writes saved back only if all of them still match.
  if (handle < 0) {
    HoldStagePropStill(prop, kHoldNotInObjectPool);
    bounce::Bounce().FrameRestoreList.push_back({frame, saved, true});
  } else {
    bounce::Bounce().StagePropRestoreList.push_back({prop, handle, object, frame, saved, m});
  }
  frame->modelling = m;
  bounce::RefreshFrame(frame);

  const int32_t kind = KindOf(prop);
  // The applied line is logged once per kind, for the first prop of that kind bounced.
  if (Stage().appliedLogged[kind]) return;
  Stage().appliedLogged[kind] = true;
  // Stays empty when the room was not followed, so the line then ends at followsRoom=0.
  char room[96] = "";
  if (followsRoom) {
    const bounce::StageRoomGroupRecord& r = bounce::Bounce().StageRoomGroup;
    std::snprintf(room, sizeof room, " roomGround=%f roomTop=%f", static_cast<double>(r.ground),
                  static_cast<double>(r.top));
  }
  core::LogLine("stage prop bounce applied: %s model=%d path=%s bottom=%f top=%f followsRoom=%d%s",
                kind == 0 ? "DJ booth" : "speaker stack", static_cast<int>(prop->modelIndex), path,
                static_cast<double>(mesh.minZ), static_cast<double>(mesh.maxZ), followsRoom ? 1 : 0, room);
}

bool IsEntityInGameList(game::GameAddr countAt, game::GameAddr arrayAt, const CEntity* entity) {
  // Reads a 32-bit count and an array of 32-bit entity addresses at the rebased addresses. An
  // unreadable count, a count of 0 or above 4000, or an unreadable array gives false.
  const uintptr_t count = game::RebaseGameAddress(countAt);
  const uintptr_t array = game::RebaseGameAddress(arrayAt);
  if (!game::IsReadableMemory(reinterpret_cast<const void*>(count), 4)) return false;
  const uint32_t n = game::ReadGame<uint32_t>(count);
  if (n > kGameListMaxCount || n < 1 || !game::IsReadableMemory(reinterpret_cast<const void*>(array), n * 4u))
    return false;
  const game::GameAddr wanted = game::AddrOf(entity);
  for (uint32_t i = 0; i < n; ++i)
    if (game::ReadGame<uint32_t>(array + 4u * i) == wanted) return true;
  return false;
}

void ProbeStageProp(const CEntity* entity) {
  if (!entity || !IsStagePropModel(entity->modelIndex)) return;
  StagePropMemory& s = Stage();
  const StagePropProbe probe{entity->modelIndex, entity->vtable, entity};
  // A probe equal in model, vtable and entity to any of the last eight is skipped. The ring
  // overwrites the oldest entry, so a prop seen again after eight others logs again.
  for (const StagePropProbe& p : s.probes)
    if (p.model == probe.model && p.vtable == probe.vtable && p.entity == probe.entity) return;
  s.probes[s.probeInserts++ % kStagePropProbeRing] = probe;

  const uintptr_t vtable = game::RebaseGameAddress(entity->vtable);
  // Marks whether the entity's vtable is the game's object vtable, and whether slot 12 points at
  // the scenery PreRender hook. An unreadable vtable leaves both slots 0.
  const bool gameObject = vtable == game::Resolve(game::Sym::ObjectVtable);
  uint32_t slot12 = 0, slot13 = 0;
  if (game::IsReadableMemory(reinterpret_cast<const void*>(vtable), kVtableProbeBytes)) {
    slot12 = game::ReadVtableSlot(vtable, kPreRenderSlot);
    slot13 = game::ReadVtableSlot(vtable, kRenderSlot);
  }
  const bool ours = slot12 != 0 && slot12 == game::CodeAddress(&bounce::SceneryPreRenderHook);
  const game::RwObjectHeader* rw = entity->rwObject.get();
  char line[512];
  // The three addresses print as eight upper-case hex digits, which is what
  // "%p" gives in the 32-bit game's own runtime; "%p" itself differs between
  // C runtimes.
  std::snprintf(
      line, sizeof line,
      "stage prop probe: model=%d entity=%08X vtable=0x%08X%s slot12=0x%08X%s slot13=0x%08X type=%d "
      "flags=%02X %02X %02X %02X %02X visible=%d area=%d rw=%08X rwType=%d frame=%08X visibleList=%d "
      "invisibleList=%d preRenderSeen=%d poolRef=%d",
      static_cast<int>(entity->modelIndex), static_cast<unsigned>(game::AddrOf(entity)),
      static_cast<unsigned>(entity->vtable), gameObject ? " (game CObject)" : " (NOT the game CObject vtable)",
      static_cast<unsigned>(slot12), ours ? " (our hook)" : "", static_cast<unsigned>(slot13),
      static_cast<int>(EntityType(entity)), entity->flags51, entity->flags52, entity->flags53, entity->unused54[0],
      entity->unused54[1], (entity->flags52 & kEntityVisibleFlag) ? 1 : 0, static_cast<int>(entity->area),
      static_cast<unsigned>(game::AddrOf(rw)), rw ? static_cast<int>(rw->type) : -1,
      static_cast<unsigned>(rw ? rw->parent.raw : 0u),
      IsEntityInGameList(game::En10(game::Sym::VisibleEntityCount), game::En10(game::Sym::VisibleEntityArray), entity)
          ? 1
          : 0,
      IsEntityInGameList(game::En10(game::Sym::InvisibleEntityCount), game::En10(game::Sym::InvisibleEntityArray),
                         entity)
          ? 1
          : 0,
      Club().StagePropPreRenderTick != 0 ? 1 : 0, static_cast<int>(ObjectPoolHandle(entity)));
  // snprintf cuts a longer line to 511 characters before it is written.
  core::WriteLogLine(line);
}

void LogStagePropPreRender(CEntity* prop) {
  if (!prop || !IsStagePropModel(prop->modelIndex)) return;
  // Indexed by model minus 6000, kept in 0..2 by the model check above, so each model logs its
  // first PreRender once.
  bool& logged = Stage().preRenderLogged[prop->modelIndex - kBoothModel];
  if (logged) return;
  logged = true;
  const CModelInfo* info = bounce::FindModelInfo(prop->modelIndex);
  bounce::LowerName name;
  // The model's name is copied in lower case; without model info the line prints "<no model info>"
  // instead.
  bounce::CopyLowerName(name, info ? info->name : nullptr, bounce::kModelNameLength);
  const game::RwObjectHeader* rw = prop->rwObject.get();
  const beat::BounceSettings& s = beat::Beat().PluginBounceSettings;
  core::LogLine(
      "stage prop seen in scenery PreRender: model=%d type=%d visible=%d rw=%d name=%s poolRef=%d buildings=%d "
      "street=%d",
      static_cast<int>(prop->modelIndex), static_cast<int>(EntityType(prop)),
      (prop->flags52 & kEntityVisibleFlag) ? 1 : 0, rw ? static_cast<int>(rw->type) : -1,
      info ? name.text : "<no model info>", static_cast<int>(ObjectPoolHandle(prop)), s.Buildings ? 1 : 0,
      s.StreetObjects ? 1 : 0);
}

void BounceStagePropAfterPreRender(CEntity* prop) {
  // Stamps the PreRender path as live, which keeps UpdateStageProps from bouncing for the next
  // second.
  Club().StagePropPreRenderTick = platform::TickCount64();
  ApplyStagePropBounce(prop, "PreRender");
}

// The route covers object entities of models 6000 to 6002. Before their stock PreRender the first
// sighting is logged, and after it the prop bounces. The restorer then handles the stage-prop
// records when frames are put back.
void RegisterStagePropHandlers() {
  bounce::SceneryRoute route;
  route.entityType = kEntityObject;
  route.firstModel = kBoothModel;
  route.lastModel = kLightModel;
  route.before = &LogStagePropPreRender;
  route.after = &BounceStagePropAfterPreRender;
  bounce::AddSceneryRoute(route);
  bounce::SetStagePropRestorer(&RestoreStagePropFrame);
}

}  // namespace club
