#pragma once
// The game's RenderWare and screen functions that the club's stage props,
// booth screen and dances call, each at the running build's address (1.0 EN
// only: a build without the address must not reach these).
#include <cstdint>

#include "game/entity.h"
#include "game/game_addr.h"
#include "game/rw_types.h"

namespace game {

namespace rw {
// Calls the callback (cdecl: atomic, data -> the atomic to go on, null to
// stop) for each atomic of the clump.
void ClumpForAllAtomics(RwObjectHeader* clump, GameAddr callback, void* data);
// The dictionary's texture of that name, or null.
void* TexDictionaryFindNamedTexture(void* dictionary, const char* name);
// The raster's pixels locked for reading and writing (level, mode), or null.
uint8_t* RasterLock(void* raster, uint8_t level, int32_t mode);
// The raster, or null when it could not be unlocked.
void* RasterUnlock(void* raster);
}  // namespace rw

// The screen point of a world point: x, y and the depth in out, the screen
// scale in width and height; false when it is not in front of the camera.
bool WorldToScreen(const RwV3d& point, RwV3d* out, float* width, float* height, bool farClip);

}  // namespace game
