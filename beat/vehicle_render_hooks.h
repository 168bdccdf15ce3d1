#pragma once
// The hooks that the start-up writes into the five transport vtables and into
// the vehicle light call sites. Until the bounce is built they only pass the
// game's calls through.
#include <cstddef>
#include <cstdint>

#include "game/game_addr.h"

struct CVehicle;

constexpr size_t kTransportKinds = 6;  // indexed by the vehicle's type field; 2 (train) is never filled

// The game's own Render (slot 13) and PreRender (slot 12) entries found before
// patching, by vehicle kind; the transport hooks call through them.
extern game::GameAddr OriginalTransportRender[kTransportKinds];
extern game::GameAddr OriginalTransportPreRender[kTransportKinds];

// Slot 13 and slot 12 of the transport vtables: the vehicle in ecx.
void QL_THISCALL TransportRenderHook(CVehicle* vehicle);
void QL_THISCALL TransportPreRenderHook(CVehicle* vehicle);

// Once per game-process frame: puts the hooks back into slots that another
// module replaced, chaining to the newcomer.
void ReattachTransportHooks();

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

// The game functions behind the light call sites, by their Steam address.
constexpr uint32_t kScaledCoronaFunction = 0x542690;
constexpr uint32_t kMovedCoronaFunction = 0x542380;
constexpr uint32_t kRemapPositionFunction = 0x5422D0;
constexpr uint32_t kScaledLightFunction = 0x5675F0;
constexpr uint32_t kLightFrameFunction = 0x571710;
constexpr uint32_t kProjectedLightFunction = 0x56DBC0;
