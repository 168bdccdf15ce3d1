/*
 * Thin wrappers over the game's RenderWare and screen functions. Each one looks up its symbol
 * through Resolve on every call and forwards its arguments through CallGame, using the function
 * type written at that call.
 */
#include "game/stage_functions.h"

#include "game/addresses.h"
#include "game/call.h"

namespace game {

namespace {
// Narrows the resolved process address to GameAddr, the address type that the CallGame calls below
// take.
GameAddr At(Sym s) { return static_cast<GameAddr>(Resolve(s)); }
}  // namespace

namespace rw {
void ClumpForAllAtomics(RwObjectHeader* clump, GameAddr callback, void* data) {
  CallGame<RwObjectHeader*(RwObjectHeader*, GameAddr, void*)>(At(Sym::ClumpForAllAtomics), clump, callback, data);
}
void* TexDictionaryFindNamedTexture(void* dictionary, const char* name) {
  return CallGame<void*(void*, const char*)>(At(Sym::TexDictionaryFindNamedTexture), dictionary, name);
}
uint8_t* RasterLock(void* raster, uint8_t level, int32_t mode) {
  return CallGame<uint8_t*(void*, uint8_t, int32_t)>(At(Sym::RasterLock), raster, level, mode);
}
void* RasterUnlock(void* raster) { return CallGame<void*(void*)>(At(Sym::RasterUnlock), raster); }
}  // namespace rw

// The reference is handed on as a pointer, because the function type given to CallGame takes the
// point by address.
bool WorldToScreen(const RwV3d& point, RwV3d* out, float* width, float* height, bool farClip) {
  return CallGame<bool(const RwV3d*, RwV3d*, float*, float*, bool)>(At(Sym::WorldToScreen), &point, out, width, height,
                                                                    farClip);
}

}  // namespace game
