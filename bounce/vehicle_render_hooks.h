#pragma once
// The hooks that the start-up writes into the five transport vtables and into
// the vehicle light call sites: vehicles squash and stretch on the beat while
// the game draws them, their tyres stay on the ground, and their lights,
// coronas and light shadows follow the deformed body. Every change is
// recorded in the render-restore lists and undone after the frame. Game
// thread only.
#include <cstddef>
#include <cstdint>

#include "game/entity.h"
#include "game/game_addr.h"
#include "game/patch.h"
#include "game/rw_types.h"

namespace bounce {

// Slot 13 and slot 12 of the transport vtables: the vehicle in ecx. Both set
// CurrentBouncingVehicle around the game's call (restoring the previous value
// after it) and call the saved entry chosen by the vehicle's own type field.
// Render first scales the vehicle's frame.
void QL_THISCALL TransportRenderHook(CVehicle* vehicle);
void QL_THISCALL TransportPreRenderHook(CVehicle* vehicle);

// The vehicle's class: the vehicle model info's type when its model has one,
// else the vehicle's own type field.
int32_t VehicleBounceClass(const CVehicle* vehicle);
// Cars need [Quorlatine] Enabled, boats, helicopters, planes and bikes need
// OtherVehicles, trains never bounce; and only with Amplitude above 0 while
// the animation is not held.
bool IsBouncingVehicle(const CVehicle* vehicle);
// Scales the vehicle's RW frame (horizontal on right and forward, vertical on
// up) and lifts it by the ground anchor; once per vehicle per frame.
void RenderTransportWithBounce(CVehicle* vehicle);
// The height added to the scaled body so that its lowest tyre point (or the
// lowest corner of its collision box) stays where it was; 0 for boats,
// helicopters and planes. Cached per vehicle until the next restore.
float GetVehicleGroundAnchor(const CVehicle* vehicle);

// Lowest world heights of the wheel meshes, unscaled and as scaled.
struct WheelMinima {
  float unscaled;
  float scaled;
};
// Walks the frame's atomics (64 per frame, 32768 vertices per geometry) and
// its children (16 levels), folding every vertex's unscaled and scaled world
// height into the minima; matrix is the vehicle's placement matrix.
void AccumulateWheelBounds(game::RwFrame* frame, const game::RwMatrix* matrix, float h, float v,
                           WheelMinima& minima, int32_t depth);

// Puts the two hooks back into every transport vtable where another module
// replaced them; the replacement becomes the saved entry the hook calls.
// The transport classes' Render and PreRender slots into the plan, each
// class in a patch group of its own (kTransportPatchGroupFirst + kind).
void InstallTransportHooks(game::PatchPlan& plan);
constexpr uint8_t kTransportPatchGroupFirst = 1;
// Each class whose slots another module replaced since: its slots are
// written again and what was found becomes the original (logged once per
// class).
void ReattachTransportHooks(game::PatchPlan& plan);

// The six light call hooks. Each has the argument list of the game function
// whose call it replaces, word for word (cdecl, the caller removes them); a
// float or a vector passed by value occupies the same stack words.
// Corona registration (16 words; the 6th points at the position, the 7th is the size).
void QL_CDECL ScaledCoronaCallHook(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                   uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
// The second corona registration of the same shape.
void QL_CDECL MovedCoronaCallHook(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                  uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
// A position update (4 words; the 2nd points at the position).
void QL_CDECL RemapPositionHook(uint32_t, uint32_t, uint32_t, uint32_t);
// A light by position, direction and size (13 words: kind, position x y z,
// direction x y z, size, five more).
void QL_CDECL ScaledLightCallHook(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                  uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
// A light by a position and three axis vectors (16 words: four vectors, four more).
void QL_CDECL LightFrameCallHook(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                 uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
// A light projected onto the road (12 words: vehicle, two words, position
// pointer, two ground-plane vectors as four floats, four more).
void QL_CDECL ProjectedLightCallHook(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                     uint32_t, uint32_t, uint32_t, uint32_t);

// A world point or direction mapped through the bounce being drawn (the
// vehicle's, else the scenery frame's); unchanged outside a bounce.
game::RwV3d DeformPoint(game::RwV3d p);
game::RwV3d DeformDirection(game::RwV3d d);

// The hook written into a light call site that called `callTarget` (a game
// address of the running build), or 0 when the target is none of the six.
game::GameAddr LightCallHookFor(uint32_t callTarget, bool retail);
// The verified light call sites pointed at their hooks.
void InstallLightHooks(game::PatchPlan& plan);

}  // namespace bounce
