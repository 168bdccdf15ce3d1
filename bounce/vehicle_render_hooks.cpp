/*
 * Vehicle vtable hooks scale each bouncing vehicle's RW frame just before the game's Render, lift
 * it so its lowest wheel or collision-box point keeps its height, and publish the vehicle in
 * CurrentBouncingVehicle while the game's PreRender or Render runs. Light call sites are
 * redirected to hooks that deform position, direction and size words through DeformPoint and
 * DeformDirection while a vehicle or scenery bounce is current, then call the game function. Each
 * frame scale is pushed into FrameRestoreList and each anchor into WheelAnchorCache, lists the
 * restore empties after the frame. ReattachTransportHooks relies on InstallTransportHooks having
 * filled the saved entries, which it copies as start-up entries on its first call per kind.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "beat/bounce_curve.h"
#include "beat/bounce_settings.h"
#include "beat/dj_state.h"
#include "beat/state.h"
#include "bounce/extension_points.h"
#include "bounce/frame_math.h"
#include "bounce/height_fold.h"
#include "bounce/model_info_table.h"
#include "bounce/render_restore.h"
#include "bounce/rw_calls.h"
#include "bounce/state.h"
#include "bounce/vehicle_render_hooks.h"
#include "core/log.h"
#include "core/stage.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/patch.h"
#include "game/version.h"
#include "platform/memory.h"
#include "profiles/verified_build.h"

namespace bounce {

using game::RwFrame;
using game::RwMatrix;
using game::RwV3d;

namespace {

constexpr uint32_t kPreRenderSlot = 12;
constexpr uint32_t kRenderSlot = 13;
// Recursion limit of AccumulateWheelBounds: depth starts at 0 at each wheel frame, so levels 0 to
// 15 below it are walked.
constexpr int32_t kMaxWheelDepth = 16;

// Once-only log flags and the bounced render count (only its first step is
// acted on; it stops counting rather than wrap back to it).

int32_t ModelOf(const CVehicle* vehicle) { return vehicle ? vehicle->entity.modelIndex : -1; }

// Marks the vehicle as inside a hook for the hook's run; `reentered` when it
// already was (a vehicle deeper than the stack holds counts as not).
class HookEntry {
 public:
  // Only the stored slots are searched; depth keeps counting past kHookStackDepth so that every
  // destructor's decrement matches its push, while only the first 8 vehicles are kept.
  HookEntry(HookStack& stack, const CVehicle* vehicle) : stack_(stack) {
    for (uint32_t i = 0; i < stack.depth && i < kHookStackDepth; ++i)
      if (stack.vehicles[i] == vehicle) reentered = true;
    // A re-entered entry pushes nothing, so its destructor leaves depth alone.
    if (reentered) return;
    if (stack.depth < kHookStackDepth) stack.vehicles[stack.depth] = vehicle;
    ++stack.depth;
    pushed_ = true;
  }
  ~HookEntry() {
    // Entries are destroyed in reverse order as hooks return, so this decrement removes this
    // entry's own push.
    if (pushed_) --stack_.depth;
  }
  HookEntry(const HookEntry&) = delete;
  HookEntry& operator=(const HookEntry&) = delete;
  bool reentered = false;

 private:
  HookStack& stack_;
  bool pushed_ = false;
};

// The saved entry is chosen by the vehicle's own type field. With `startup`,
// the entry found at start-up where a re-attachment has since replaced it.
void CallSaved(const game::GameAddr (&saved)[kTransportKinds], CVehicle* vehicle,
               const game::GameAddr (*startup)[kTransportKinds] = nullptr) {
  if (!vehicle) return;
  int32_t kind = vehicle->vehicleType;
  // An out-of-range type calls nothing, so the game's draw is skipped for that vehicle.
  if (kind < 0 || kind >= static_cast<int32_t>(kTransportKinds)) return;
  // A nonzero start-up entry wins over the saved one; 0 there means no re-attachment yet for that
  // kind, e.g. kind 0 with (*startup)[0] == 0 calls saved[0].
  const game::GameAddr entry = startup && (*startup)[kind] ? (*startup)[kind] : saved[kind];
  // A slot never captured (entry 0) skips the call.
  if (entry != 0) game::CallGameThis<void(CVehicle*)>(entry, vehicle);
}

bool Finite(float a, float b) { return std::isfinite(a) && std::isfinite(b); }

void FoldHeights(WheelMinima& minima, float unscaled, float scaled) {
  // A non-finite pair is dropped whole, so both minima fold exactly the same points.
  if (!Finite(unscaled, scaled)) return;
  minima.unscaled = std::fmin(minima.unscaled, unscaled);
  minima.scaled = std::fmin(minima.scaled, scaled);
}

// The height a world point takes when the vehicle is scaled about its origin.
float ScaledHeight(const FrameAxes& axes, const RwMatrix& placement, const RwV3d& world, float h, float v) {
  // Only the z of the offset from the origin, scaled in the placement axes, is needed; it is added
  // back to the origin height.
  return placement.pos.z + ScaleVectorInFrameAxesZ(axes, Sub(world, placement.pos), h, v);
}

void WalkFrameVertices(RwFrame* frame, const RwMatrix& ltm, const FrameAxes& axes, const RwMatrix& placement,
                       float h, float v, WheelMinima& minima) {
  // Each mesh the callback yields folds its vertices, transformed by ltm, into the unscaled and
  // scaled minima.
  ForEachRenderedAtomicMesh(frame, [&](const RwV3d* vertices, int32_t count) {
    FoldMeshHeights(vertices, count, ltm, axes, placement.pos, h, v, minima.unscaled, minima.scaled);
  });
}

void LogBouncedRender(const CVehicle* vehicle) {
  // Checked before the increment, so only the first bounced render logs this line.
  if (Bounce().vehicles.bouncedRenders == 0)
    core::WriteLogLine("first automobile rendered; full model and deferred atomics scaled");
  // Saturates at the maximum, so the count never wraps back to 0 and never logs the first-render
  // line again.
  if (Bounce().vehicles.bouncedRenders != std::numeric_limits<uint32_t>::max()) ++Bounce().vehicles.bouncedRenders;

  const int32_t kind = VehicleBounceClass(vehicle);
  if (kind >= 0 && kind < static_cast<int32_t>(kTransportKinds))
    core::LogOnce(Bounce().vehicles.kindLogged[kind], "transport kind %d model %d rendered with bounce",
                  static_cast<int>(kind), static_cast<int>(vehicle->entity.modelIndex));
  // The flag is tested first so the game's replay byte is no longer read once logged; only value 1
  // logs.
  if (!Bounce().vehicles.replayLogged && game::ReadGame<uint8_t>(game::Resolve(game::Sym::ReplayMode)) == 1)
    core::LogOnce(Bounce().vehicles.replayLogged, "replay automobile rendered with bounce active");
}

}  // namespace

// No null check: callers must pass a vehicle (IsBouncingVehicle and GetVehicleGroundAnchor test it
// first).
int32_t VehicleBounceClass(const CVehicle* vehicle) {
  const CModelInfo* info = FindModelInfo(vehicle->entity.modelIndex);
  // A vehicle-type model info wins over the object's field, e.g. a model whose info says bike is
  // classed as a bike even when the object says automobile.
  if (info && info->type == kModelInfoVehicle) return info->vehicleType;
  return vehicle->vehicleType;
}

bool IsBouncingVehicle(const CVehicle* vehicle) {
  if (!vehicle) return false;
  const beat::BounceSettings& s = beat::Beat().PluginBounceSettings;
  switch (VehicleBounceClass(vehicle)) {
    case kVehicleAutomobile:
      if (!s.Enabled) return false;
      break;
    case kVehicleBoat:
    case kVehicleHeli:
    case kVehiclePlane:
    case kVehicleBike:
      if (!s.OtherVehicles) return false;
      break;
    default:
      return false;
  }
  // Written as !(x > 0) so a NaN amplitude also stops the bounce.
  if (!(s.Amplitude > 0.0)) return false;
  return !beat::IsAnimationHeld();
}

void RenderTransportWithBounce(CVehicle* vehicle) {
  // Eligibility is checked here, so callers need not check first.
  if (!IsBouncingVehicle(vehicle)) return;
  game::RwObjectHeader* object = vehicle->entity.rwObject.get();
  // Only atomics and clumps are used for their parent frame; any other object type is left
  // unscaled.
  if (!object || (object->type != game::kRwAtomic && object->type != game::kRwClump)) return;
  RwFrame* frame = object->parent.get();
  // The search keeps each frame at most once in FrameRestoreList, so the matrix saved is the
  // unscaled one and a second render in the same frame does not compound the scale.
  if (!frame || FindFrameRestoreRecord(frame)) return;

  // Computed before the push and the scale, so the anchor is taken from the pose as the game left
  // it and is cached for DeformPoint.
  const float lift = GetVehicleGroundAnchor(vehicle);
  // The saved modelling matrix is what the restore puts back after the frame.
  Bounce().FrameRestoreList.push_back({frame, frame->modelling, false});
  const beat::BounceScales s = beat::CurrentBounceAmount();
  RwMatrix m = Bounce().FrameRestoreList.back().saved;
  // right and up take the horizontal scale and at the vertical one; e.g. horizontal 1.1 and
  // vertical 0.9 turn a unit right axis into length 1.1 and a unit at axis into 0.9.
  m.right = {m.right.x * s.horizontal, m.right.y * s.horizontal, m.right.z * s.horizontal};
  m.up = {m.up.x * s.horizontal, m.up.y * s.horizontal, m.up.z * s.horizontal};
  m.at = {m.at.x * s.vertical, m.at.y * s.vertical, m.at.z * s.vertical};
  // Raising the origin by the anchor puts the lowest wheel or box point back at its unscaled
  // height.
  m.pos.z += lift;
  // The scaled axes are no longer orthonormal, so the matrix's type and identity bits are cleared.
  m.flags &= ~game::kRwMatrixTypeAndIdentityBits;
  frame->modelling = m;
  // Needed after writing modelling directly, so the draw that follows sees the scaled matrix.
  RefreshFrame(frame);

  LogBouncedRender(vehicle);
}

void AccumulateWheelBounds(RwFrame* frame, const RwMatrix* matrix, float h, float v, WheelMinima& minima,
                           int32_t depth) {
  // Null input or depth 16 ends the walk of this branch.
  if (!frame || !matrix || depth >= kMaxWheelDepth) return;
  // A frame without an LTM adds no vertices, but its children are still walked.
  if (const RwMatrix* ltm = GetFrameLTM(frame)) {
    const RwMatrix ltmCopy = *ltm;
    // The axes come from the vehicle's placement, not this frame, so every vertex is scaled about
    // the vehicle origin like the body.
    WalkFrameVertices(frame, ltmCopy, PrepareFrameAxes(*matrix), *matrix, h, v, minima);
  }
  for (RwFrame* child = frame->child.get(); child; child = child->next.get())
    AccumulateWheelBounds(child, matrix, h, v, minima, depth + 1);
}

float GetVehicleGroundAnchor(const CVehicle* vehicle) {
  if (!vehicle) return 0.0f;
  // Linear search by vehicle pointer: the first call in a frame computes and pushes, and later
  // calls (the render and each deformed light) return the same lift.
  for (const WheelAnchorRecord& r : Bounce().WheelAnchorCache)
    if (r.vehicle == vehicle) return r.lift;

  const beat::BounceScales s = beat::CurrentBounceAmount();
  const int32_t kind = VehicleBounceClass(vehicle);
  // Other classes get 0 before anything is pushed, so that 0 is not cached.
  if (kind != kVehicleAutomobile && kind != kVehicleBike) return 0.0f;

  const RwMatrix& placement = vehicle->entity.placement;
  constexpr float inf = std::numeric_limits<float>::infinity();
  WheelMinima minima{inf, inf};
  // The wheels to walk follow the object's own layout, which its type field
  // names, whatever class its model claims.
  if (vehicle->vehicleType == kVehicleAutomobile) {
    const auto* car = reinterpret_cast<const CAutomobile*>(vehicle);
    // Automobile frames 1 to 6 are walked, each as its own tree.
    for (int i = 1; i <= 6; ++i) AccumulateWheelBounds(car->frames[i].get(), &placement, s.horizontal, s.vertical, minima, 0);
  } else if (vehicle->vehicleType == kVehicleBike) {
    const auto* bike = reinterpret_cast<const CBike*>(vehicle);
    // Bike frames 4 and 5 are walked.
    for (int i = 4; i <= 5; ++i)
      AccumulateWheelBounds(bike->frames[i].get(), &placement, s.horizontal, s.vertical, minima, 0);
  }
  // True only when at least one finite vertex pair was folded.
  const bool wheelMesh = Finite(minima.unscaled, minima.scaled);

  // Without wheel vertices the eight corners of the vehicle's collision box are folded instead.
  if (!wheelMesh) {
    const CModelInfo* info = FindModelInfo(vehicle->entity.modelIndex);
    // The collision model is taken only from a vehicle-type model info; without one the minima
    // stay infinite.
    const CColModel* col = info && info->type == kModelInfoVehicle ? info->colModel.get() : nullptr;
    if (col) {
      const FrameAxes axes = PrepareFrameAxes(placement);
      const float xs[2] = {col->boxMin.x, col->boxMax.x};
      const float ys[2] = {col->boxMin.y, col->boxMax.y};
      const float zs[2] = {col->boxMin.z, col->boxMax.z};
      for (float x : xs)
        for (float y : ys)
          for (float z : zs) {
            // The corner in world is pos + right*x + up*y + at*z; e.g. box z from -1 to 2 with at
            // = (0,0,1) and pos.z 10 gives corner heights 9 and 12.
            const RwV3d world{placement.pos.x + placement.right.x * x + placement.up.x * y + placement.at.x * z,
                              placement.pos.y + placement.right.y * x + placement.up.y * y + placement.at.y * z,
                              placement.pos.z + placement.right.z * x + placement.up.z * y + placement.at.z * z};
            FoldHeights(minima, world.z, ScaledHeight(axes, placement, world, s.horizontal, s.vertical));
          }
    }
  }

  const bool found = Finite(minima.unscaled, minima.scaled);
  // lift is the lowest unscaled height minus the lowest scaled one; e.g. a tyre bottom at 9.5 that
  // scaling moves to 9.7 gives -0.2, lowering the body so the tyre stays at 9.5.
  const float lift = found ? minima.unscaled - minima.scaled : 0.0f;
  // Cached even as 0 when nothing was found, so such a vehicle is not walked again before the next
  // restore.
  Bounce().WheelAnchorCache.push_back({vehicle, lift});
  if (found)
    core::LogOnce(Bounce().vehicles.anchorLogged, "%s",
                  wheelMesh ? "wheel mesh ground anchor active; tyre lower extent preserved"
                            : "ground anchor active using collision bounds fallback");
  return lift;
}

RwV3d DeformPoint(RwV3d p) {
  // A vehicle bounce takes precedence over a scenery frame when both are current.
  if (Bounce().CurrentBouncingVehicle) {
    const beat::BounceScales s = beat::CurrentBounceAmount();
    const RwMatrix& m = Bounce().CurrentBouncingVehicle->entity.placement;
    // The same mapping as the frame scale: offset from the placement origin scaled in the
    // placement axes, then raised by the ground anchor so points follow the lifted body.
    RwV3d q = Add(m.pos, ScaleVectorInFrame(Sub(p, m.pos), &m, s.horizontal, s.vertical));
    q.z += GetVehicleGroundAnchor(Bounce().CurrentBouncingVehicle);
    return q;
  }
  if (Bounce().CurrentBounceFrame) {
    const BounceFrame& b = *Bounce().CurrentBounceFrame;
    // A scenery frame uses its own scales and gets no lift.
    return Add(b.frame.pos, ScaleVectorInFrame(Sub(p, b.frame.pos), &b.frame, b.horizontal, b.vertical));
  }
  return p;
}

RwV3d DeformDirection(RwV3d d) {
  // Directions are scaled only; they are neither offset from an origin nor lifted.
  if (Bounce().CurrentBouncingVehicle) {
    const beat::BounceScales s = beat::CurrentBounceAmount();
    return ScaleVectorInFrame(d, &Bounce().CurrentBouncingVehicle->entity.placement, s.horizontal, s.vertical);
  }
  if (Bounce().CurrentBounceFrame)
    return ScaleVectorInFrame(d, &Bounce().CurrentBounceFrame->frame, Bounce().CurrentBounceFrame->horizontal,
                              Bounce().CurrentBounceFrame->vertical);
  return d;
}

// A module that replaced a slot after the start-up and chains to what it found
// becomes, once the hook is re-attached over it, the hook's saved entry: the
// hook then calls it and it calls the hook again with the same vehicle. Such a
// re-entry goes straight to the game's entry saved at start-up and bounces
// nothing twice, so one render is one bounce however the modules chain. The
// game drawing another vehicle from inside a draw is no re-entry.
void QL_THISCALL TransportRenderHook(CVehicle* vehicle) {
  core::StageScope stage("transport render", ModelOf(vehicle));
  BounceState& b = Bounce();
  // The entry lives until the hook returns, so any module chained from the game's draw sees this
  // vehicle on the stack.
  HookEntry entry(b.vehicles.rendering, vehicle);
  if (entry.reentered) {
    CallSaved(b.OriginalTransportRender, vehicle, &b.StartupTransportRender);
    return;
  }
  // Returns at once for a vehicle that does not bounce or whose frame is already scaled this
  // frame.
  RenderTransportWithBounce(vehicle);
  // The previous value is put back after the call, so a vehicle drawn from inside another's draw
  // leaves the outer vehicle current afterwards.
  CVehicle* kept = b.CurrentBouncingVehicle;
  // Asked again rather than taken from RenderTransportWithBounce, which also returns early for a
  // frame already scaled while its lights still need deforming.
  b.CurrentBouncingVehicle = IsBouncingVehicle(vehicle) ? vehicle : nullptr;
  CallSaved(b.OriginalTransportRender, vehicle);
  b.CurrentBouncingVehicle = kept;
}

void QL_THISCALL TransportPreRenderHook(CVehicle* vehicle) {
  core::StageScope stage("transport pre-render", ModelOf(vehicle));
  BounceState& b = Bounce();
  HookEntry entry(b.vehicles.preRendering, vehicle);
  if (entry.reentered) {
    CallSaved(b.OriginalTransportPreRender, vehicle, &b.StartupTransportPreRender);
    return;
  }
  CVehicle* kept = b.CurrentBouncingVehicle;
  b.CurrentBouncingVehicle = IsBouncingVehicle(vehicle) ? vehicle : nullptr;
  // The extension point runs with CurrentBouncingVehicle already set and before the game's
  // PreRender.
  if (vehicle) RunTransportPreRenderBefore(vehicle);
  CallSaved(b.OriginalTransportPreRender, vehicle);
  b.CurrentBouncingVehicle = kept;
}

// Kind k lands in patch group 1 + k, e.g. kind 2 in group 3.
uint8_t TransportPatchGroup(uint32_t kind) { return static_cast<uint8_t>(kTransportPatchGroupFirst + kind); }

void InstallTransportHooks(game::PatchPlan& plan) {
  const game::GameAddr renderHook = game::CodeAddress(&TransportRenderHook);
  const game::GameAddr preRenderHook = game::CodeAddress(&TransportPreRenderHook);
  // Each profile row names a vtable and a transport kind.
  for (const profiles::TransportHookRow& row : profiles::Verified().TransportHookTable) {
    const uintptr_t vtable = game::ResolveGameAddress(row.vtable);
    // PreRender and Render are neighbours: one region holds both.
    plan.Protect(game::VtableSlotAddress(vtable, kPreRenderSlot), 8);
    // The protection is still requested for a row whose kind is out of range, but no slot is added
    // for it.
    if (row.kind >= kTransportKinds) continue;
    // The slot's previous entry is stored into OriginalTransportRender[kind], the entry CallSaved
    // later calls.
    plan.AddVtableSlot(vtable, kRenderSlot, renderHook, &Bounce().OriginalTransportRender[row.kind],
                       TransportPatchGroup(row.kind));
    plan.AddVtableSlot(vtable, kPreRenderSlot, preRenderHook, &Bounce().OriginalTransportPreRender[row.kind],
                       TransportPatchGroup(row.kind));
  }
}

void ReattachTransportHooks(game::PatchPlan& plan) {
  for (const profiles::TransportHookRow& row : profiles::Verified().TransportHookTable) {
    if (row.kind >= kTransportKinds) continue;
    // Read before Reattach, so the log shows the entry found there, the other module's.
    const game::GameAddr found = game::ReadVtableSlot(game::ResolveGameAddress(row.vtable), kRenderSlot);
    BounceState& b = Bounce();
    // Before the first re-attachment of the class replaces them, the saved
    // entries are the game's own: kept for a hook that is re-entered.
    if (b.StartupTransportRender[row.kind] == 0 && b.StartupTransportPreRender[row.kind] == 0) {
      b.StartupTransportRender[row.kind] = b.OriginalTransportRender[row.kind];
      b.StartupTransportPreRender[row.kind] = b.OriginalTransportPreRender[row.kind];
    }
    // 0 means nothing in the group was re-attached, and nothing is logged.
    if (plan.Reattach(TransportPatchGroup(row.kind)) == 0) continue;
    // Logged once per kind across all later re-attachments.
    core::LogOnce(Bounce().vehicles.reattachLogged[row.kind], "transport %d render hook re-attached over 0x%08X",
                  static_cast<int>(row.kind), static_cast<unsigned>(found));
  }
}

// ---- light and corona call sites ----

namespace {

using W = uint32_t;

// Bit copies between a stack word and a float, keeping the exact bits, NaNs included.
float AsFloat(W w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

W AsWord(float f) {
  W w;
  std::memcpy(&w, &f, 4);
  return w;
}

// The function's address in the running build.
game::GameAddr GameFunction(game::Sym function) { return static_cast<game::GameAddr>(game::Resolve(function)); }

// True while either a vehicle or a scenery bounce is current, which is when light arguments are
// deformed.
bool BounceBeingDrawn() { return Bounce().CurrentBouncingVehicle != nullptr || Bounce().CurrentBounceFrame != nullptr; }

// Where a deformed copy of a position passed by reference lives during the
// call: game code reads it through a 32-bit pointer, so it is plug-in memory
// below 4 GB. One slot per hook, as a light call never nests in another.
enum ScratchSlot { kScaledCoronaSlot, kMovedCoronaSlot, kRemapSlot, kProjectedSlot, kScratchSlots };
RwV3d* Scratch(ScratchSlot slot) {
  // Allocated once on first use and kept for the run; if the allocation fails every call returns
  // null and the hooks pass the caller's positions through.
  static RwV3d* slots = static_cast<RwV3d*>(game::AllocateLow(sizeof(RwV3d) * kScratchSlots, 16));
  return slots ? slots + slot : nullptr;
}

// The position reference to pass: the caller's own outside a bounce, else a
// deformed copy (the caller's when no copy can be made).
W DeformedPositionRef(W ref, ScratchSlot slot, bool keepHeight) {
  // A null reference or no current bounce passes the caller's pointer unchanged.
  if (ref == 0 || !BounceBeingDrawn()) return ref;
  RwV3d* copy = Scratch(slot);
  if (!copy) return ref;
  // The caller's vector is only read; the deformed copy goes to the scratch slot.
  const RwV3d p = *game::PtrAt<RwV3d>(ref);
  RwV3d q = DeformPoint(p);
  // keepHeight leaves z as the caller had it, so only x and y move.
  if (keepHeight) q.z = p.z;
  *copy = q;
  // The copy's 32-bit address replaces the argument; the next call of the same hook overwrites it.
  return game::AddrOf(copy);
}

// Three stack words read as one point and written back deformed.
void DeformPointWords(W& x, W& y, W& z) {
  const RwV3d q = DeformPoint({AsFloat(x), AsFloat(y), AsFloat(z)});
  x = AsWord(q.x);
  y = AsWord(q.y);
  z = AsWord(q.z);
}

void DeformDirectionWords(W& x, W& y, W& z) {
  const RwV3d q = DeformDirection({AsFloat(x), AsFloat(y), AsFloat(z)});
  x = AsWord(q.x);
  y = AsWord(q.y);
  z = AsWord(q.z);
}

// A size scaled with the body while a vehicle bounce is drawn.
W ScaledSize(W size) {
  // Only a vehicle bounce scales sizes, by the horizontal scale, e.g. 0.5 with horizontal 1.2
  // becomes 0.6; a scenery bounce leaves sizes alone.
  if (!Bounce().CurrentBouncingVehicle) return size;
  return AsWord(AsFloat(size) * beat::CurrentBounceAmount().horizontal);
}

}  // namespace

void QL_CDECL ScaledCoronaCallHook(W a1, W a2, W a3, W a4, W a5, W a6, W a7, W a8, W a9, W a10, W a11, W a12, W a13,
                                   W a14, W a15, W a16) {
  // Only the position pointer and the size change; every other word passes through to the game
  // function.
  const W position = DeformedPositionRef(a6, kScaledCoronaSlot, false);
  const W size = ScaledSize(a7);
  game::CallGame<void(W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W)>(GameFunction(game::Sym::ScaledCorona), a1, a2,
                                                                       a3, a4, a5, position, size, a8, a9, a10, a11,
                                                                       a12, a13, a14, a15, a16);
  // Logged after the call, and only for a vehicle bounce.
  if (Bounce().CurrentBouncingVehicle)
    core::LogOnce(Bounce().vehicles.coronaLogged,
                  "first automobile light registered; corona positions and size deformed");
}

void QL_CDECL MovedCoronaCallHook(W a1, W a2, W a3, W a4, W a5, W a6, W a7, W a8, W a9, W a10, W a11, W a12, W a13,
                                  W a14, W a15, W a16) {
  // Only the position pointer changes; the 7th word passes unchanged.
  const W position = DeformedPositionRef(a6, kMovedCoronaSlot, false);
  game::CallGame<void(W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W)>(GameFunction(game::Sym::MovedCorona), a1, a2, a3,
                                                                       a4, a5, position, a7, a8, a9, a10, a11, a12, a13,
                                                                       a14, a15, a16);
}

void QL_CDECL RemapPositionHook(W a1, W a2, W a3, W a4) {
  // Only the 2nd word, the position pointer, is redirected.
  const W position = DeformedPositionRef(a2, kRemapSlot, false);
  game::CallGame<void(W, W, W, W)>(GameFunction(game::Sym::RemapLightPosition), a1, position, a3, a4);
}

void QL_CDECL ScaledLightCallHook(W a1, W a2, W a3, W a4, W a5, W a6, W a7, W a8, W a9, W a10, W a11, W a12, W a13) {
  // Words 2 to 4 are deformed as a point, 5 to 7 as a direction and 8 as a size; as ScaledSize
  // tests the vehicle only, a scenery bounce moves the light but keeps its size.
  if (BounceBeingDrawn()) {
    DeformPointWords(a2, a3, a4);
    DeformDirectionWords(a5, a6, a7);
    a8 = ScaledSize(a8);
  }
  game::CallGame<void(W, W, W, W, W, W, W, W, W, W, W, W, W)>(GameFunction(game::Sym::ScaledLight), a1, a2, a3, a4, a5,
                                                              a6, a7, a8, a9, a10, a11, a12, a13);
}

void QL_CDECL LightFrameCallHook(W a1, W a2, W a3, W a4, W a5, W a6, W a7, W a8, W a9, W a10, W a11, W a12, W a13,
                                 W a14, W a15, W a16) {
  if (BounceBeingDrawn()) {
    // Words 1 to 3 are the position; the three triples after it are axis vectors, scaled but not
    // shifted.
    DeformPointWords(a1, a2, a3);
    DeformDirectionWords(a4, a5, a6);
    DeformDirectionWords(a7, a8, a9);
    DeformDirectionWords(a10, a11, a12);
  }
  game::CallGame<void(W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W)>(
      GameFunction(game::Sym::LightFrame), a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16);
}

void QL_CDECL ProjectedLightCallHook(W a1, W a2, W a3, W a4, W a5, W a6, W a7, W a8, W a9, W a10, W a11, W a12) {
  // The position keeps its height, so only its ground-plane place moves.
  const W position = DeformedPositionRef(a4, kProjectedSlot, true);
  if (BounceBeingDrawn()) {
    // Each ground-plane vector is deformed with z 0, and only its x and y are written back, since
    // the call carries no z words for them.
    const RwV3d first = DeformDirection({AsFloat(a5), AsFloat(a6), 0.0f});
    const RwV3d second = DeformDirection({AsFloat(a7), AsFloat(a8), 0.0f});
    a5 = AsWord(first.x);
    a6 = AsWord(first.y);
    a7 = AsWord(second.x);
    a8 = AsWord(second.y);
  }
  game::CallGame<void(W, W, W, W, W, W, W, W, W, W, W, W)>(GameFunction(game::Sym::ProjectedLight), a1, a2, a3,
                                                           position, a5, a6, a7, a8, a9, a10, a11, a12);
  // Logged after the call, and only for a vehicle bounce.
  if (Bounce().CurrentBouncingVehicle)
    core::LogOnce(Bounce().vehicles.projectedLogged,
                  "first automobile projected light registered; road footprint deformed");
}

}  // namespace bounce

namespace bounce {

game::GameAddr LightCallHookFor(uint32_t callTarget, bool retail) {
  struct Row {
    game::Sym function;
    game::GameAddr (*hook)();
  };
  // The hooks' addresses are taken by the lambdas only when a row matches.
  static const Row kRows[] = {
      {game::Sym::ScaledCorona, [] { return game::CodeAddress(&ScaledCoronaCallHook); }},
      {game::Sym::MovedCorona, [] { return game::CodeAddress(&MovedCoronaCallHook); }},
      {game::Sym::RemapLightPosition, [] { return game::CodeAddress(&RemapPositionHook); }},
      {game::Sym::ScaledLight, [] { return game::CodeAddress(&ScaledLightCallHook); }},
      {game::Sym::LightFrame, [] { return game::CodeAddress(&LightFrameCallHook); }},
      {game::Sym::ProjectedLight, [] { return game::CodeAddress(&ProjectedLightCallHook); }},
  };
  // Symbol addresses are looked up for kGameVersion10En when retail, else for kGameVersionSteam;
  // the first row whose address equals the target wins.
  const int version = retail ? game::kGameVersion10En : game::kGameVersionSteam;
  for (const Row& r : kRows)
    if (game::SymbolAddress(r.function, version) == callTarget) return r.hook();
  return 0;
}

void InstallLightHooks(game::PatchPlan& plan) {
  const bool retail = profiles::Verified().IsRetailExecutable;
  for (const profiles::LightCallSite& entry : profiles::Verified().LightCallSiteList) {
    // Verification only admits sites that call one of the six; a site that
    // names another target is left alone rather than pointed at a wrong hook.
    const game::GameAddr hook = LightCallHookFor(entry.target, retail);
    // A site with no matching hook keeps its original call.
    if (hook == 0) continue;
    // The hook then calls the game function by its symbol, not by the site's old target.
    plan.AddCall(game::ResolveGameAddress(entry.site), hook);
  }
}

}  // namespace bounce
