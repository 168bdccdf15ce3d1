#pragma once
// The ped functions every plug-in ped goes through: the ped layout learned
// from the game's code, the health and fire fields read through it, the life
// test and stopping a ped where it stands.
//
// The multiplayer client moves a ped's health and fire fields, so neither
// offset is ever built in: it is read from the operands of the game's own
// code that address those fields. Until a known layout is found, every
// health or fire access goes to a stand-in word, never to a guessed address.
#include <cstdint>

#include "game/entity.h"

namespace club {

// Reads the three code operands (each only after its own region check) and
// stores the layout they form: the stock (852, 1316), the client's (1316,
// 852) only while its module is loaded, anything else "not ready". True
// when the layout is ready. False without change when an operand is not
// readable or the client's layout shows without the client. Off 1.0 EN it
// returns true and keeps the layout. Logs the layout when it changes.
bool DetectPrivatePedMemory();

// The ped's health field; while the layout is not ready (or for a null ped)
// a stand-in reset to 0, so reads give 0 and writes are lost. Never null.
float* GetPedHealthPtr(CPed* ped);
// The ped's fire field (the address of the fire object burning it, or 0),
// with the same stand-in rule.
uint32_t* GetPedFirePtr(CPed* ped);

// False for a null ped, one without an RW object, a health that is not
// finite or not above 0 (0 while the layout is not ready), or a dying or
// dead ped (states 54 and 55).
bool IsPedAlive(CPed* ped);

// Stops the ped where it stands: two of its state words (its objective among
// them) cleared around the game's three stop routines, then standing idle and
// still with no move speed. Null does nothing.
void MakePedIdle(CPed* ped);

}  // namespace club
