/*
 * Passes the transport vtable calls and the six vehicle light calls straight through to the game.
 * The Render and PreRender hooks pick the saved original by the vehicle's type field and run it
 * inside a StageScope tagged with the model value. The light hooks take the exact cdecl word list
 * of the function whose call they replace and call that function, its address resolved from a
 * fixed constant on every call. The saved tables must be filled before the hooks are written into
 * the vtables.
 */
#include "beat/vehicle_render_hooks.h"

#include "core/game_binding.h"
#include "core/stage.h"
#include "game/call.h"

game::GameAddr OriginalTransportRender[kTransportKinds] = {};
game::GameAddr OriginalTransportPreRender[kTransportKinds] = {};

namespace {

// Byte offsets into the vehicle object: a signed 16-bit model value and a 32-bit type field.
constexpr uintptr_t kModelIndexOffset = 0x5C;
constexpr uintptr_t kVehicleTypeOffset = 0x29C;

int32_t ModelOf(const CVehicle* vehicle) {
  return vehicle ? game::ReadGame<int16_t>(reinterpret_cast<uintptr_t>(vehicle) + kModelIndexOffset) : -1;
}

// The saved entry is chosen by the vehicle's own type field.
void CallSaved(const game::GameAddr (&saved)[kTransportKinds], CVehicle* vehicle) {
  if (!vehicle) return;
  int32_t kind = game::ReadGame<int32_t>(reinterpret_cast<uintptr_t>(vehicle) + kVehicleTypeOffset);
  // A type outside 0..5, or a kind with no saved entry such as 2, skips the game's function
  // altogether; a type of 7 or -1 is never used as an index.
  if (kind < 0 || kind >= static_cast<int32_t>(kTransportKinds) || saved[kind] == 0) return;
  game::CallGameThis<void(CVehicle*)>(saved[kind], vehicle);
}

// Translates the fixed address into this executable's address through ResolveGameAddress, once per
// call, with no caching.
game::GameAddr GameFunction(uint32_t steamAddress) {
  return static_cast<game::GameAddr>(ResolveGameAddress(steamAddress));
}

}  // namespace

void QL_THISCALL TransportRenderHook(CVehicle* vehicle) {
  StageScope stage("transport render", ModelOf(vehicle));
  CallSaved(OriginalTransportRender, vehicle);
}

void QL_THISCALL TransportPreRenderHook(CVehicle* vehicle) {
  StageScope stage("transport pre-render", ModelOf(vehicle));
  CallSaved(OriginalTransportPreRender, vehicle);
}

using W = uint32_t;

// Every word is forwarded in order as uint32_t, so floats and by-value vectors in those stack
// words reach the game unchanged.
void QL_CDECL ScaledCoronaCallHook(W a1, W a2, W a3, W a4, W a5, W a6, W a7, W a8, W a9, W a10, W a11, W a12, W a13,
                                   W a14, W a15, W a16) {
  game::CallGame<void(W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W)>(
      GameFunction(kScaledCoronaFunction), a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16);
}

void QL_CDECL MovedCoronaCallHook(W a1, W a2, W a3, W a4, W a5, W a6, W a7, W a8, W a9, W a10, W a11, W a12, W a13,
                                  W a14, W a15, W a16) {
  game::CallGame<void(W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W)>(
      GameFunction(kMovedCoronaFunction), a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16);
}

// The four words are forwarded in order, so the position pointer in the second word reaches the
// game unchanged.
void QL_CDECL RemapPositionHook(W a1, W a2, W a3, W a4) {
  game::CallGame<void(W, W, W, W)>(GameFunction(kRemapPositionFunction), a1, a2, a3, a4);
}

void QL_CDECL ScaledLightCallHook(W a1, W a2, W a3, W a4, W a5, W a6, W a7, W a8, W a9, W a10, W a11, W a12, W a13) {
  game::CallGame<void(W, W, W, W, W, W, W, W, W, W, W, W, W)>(GameFunction(kScaledLightFunction), a1, a2, a3, a4, a5,
                                                             a6, a7, a8, a9, a10, a11, a12, a13);
}

void QL_CDECL LightFrameCallHook(W a1, W a2, W a3, W a4, W a5, W a6, W a7, W a8, W a9, W a10, W a11, W a12, W a13,
                                 W a14, W a15, W a16) {
  game::CallGame<void(W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W)>(
      GameFunction(kLightFrameFunction), a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16);
}

void QL_CDECL ProjectedLightCallHook(W a1, W a2, W a3, W a4, W a5, W a6, W a7, W a8, W a9, W a10, W a11, W a12) {
  game::CallGame<void(W, W, W, W, W, W, W, W, W, W, W, W)>(GameFunction(kProjectedLightFunction), a1, a2, a3, a4, a5,
                                                          a6, a7, a8, a9, a10, a11, a12);
}

// Re-attaching arrives with the render-time bounce; until then a slot that
// another module takes over stays with it.
void ReattachTransportHooks() {}
