// The club's world, continued: what the join fade and the smoking props meet
// in the game. The routines' first bytes are the ones the fade checks for on
// 1.0 EN; what the fakes do is only recorded.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/addresses.h"
#include "game/functions.h"
#include "game/hud.h"
#include "tests/support/doubles/club_game.h"

namespace sim {

namespace {

// Resolves each symbol through game::En10. Every write and registration in this file goes through
// it, so all fakes land at that map's addresses.
uintptr_t At(game::Sym s) { return game::En10(s); }

// SetCollisionSlot places slot n at n x 48 bytes, so slot 2 starts at byte 96. The flag array at
// 80 is 32 bytes, one more than the 31 slots.
constexpr int32_t kCollisionSlots = 31;
constexpr size_t kCollisionEntrySize = 48;

// One decimal per axis, so (1.26, -3, 10.04) records as "1.3 -3.0 10.0".
std::string Point(const game::RwV3d& p) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.1f %.1f %.1f", static_cast<double>(p.x), static_cast<double>(p.y),
                static_cast<double>(p.z));
  return text;
}

// The unsigned{} braces widen each byte for snprintf, so opaque white reads "(255,255,255,255)".
std::string Colour(const CRGBA* c) {
  char text[32];
  std::snprintf(text, sizeof(text), "(%u,%u,%u,%u)", unsigned{c->r}, unsigned{c->g}, unsigned{c->b}, unsigned{c->a});
  return text;
}

// Three fixed decimals make recorded calls compare as exact strings: 0.5f becomes "0.500".
std::string Number(float v) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.3f", static_cast<double>(v));
  return text;
}

}  // namespace

// Each scene routine gets the leading bytes the fade checks for, then a fake at the same address.
// Each fake appends one string to sceneCalls_, so a test reads the pass order from that vector.
void ClubGame::RegisterFadeFakes() {
  game_.Write(At(game::Sym::ScenePassFullFirst), {0x53, 0x56, 0x57, 0x55, 0x83, 0xEC, 0x50, 0x8B, 0x74, 0x24, 0x64});
  game_.Write(At(game::Sym::ScenePassFullSecond),
              {0x83, 0xEC, 0x08, 0x8B, 0x44, 0x24, 0x0C, 0xD9, 0x00, 0xD9, 0x1C, 0x24});
  game_.Write(At(game::Sym::ScenePassLight), {0x53, 0x56, 0x57, 0x55, 0x83, 0xEC, 0x10, 0x80, 0x3D});
  game_.Write(At(game::Sym::ScenePassLast), {0x53, 0x56, 0x57, 0x55, 0x83, 0xEC, 0x30, 0x8B, 0x74, 0x24, 0x44});
  game_.Write(At(game::Sym::ScenePassBegin), {0xFF, 0x05, 0x10, 0x53, 0x70, 0x00});
  game_.Write(At(game::Sym::ScenePassEnd), {0x55, 0xFF, 0x0D, 0x10, 0x53, 0x70, 0x00});
  game_.Write(At(game::Sym::CollisionLoadedTest),
              {0xD9, 0xEE, 0x8B, 0x54, 0x24, 0x04, 0x53, 0xBB, 0x01, 0x00, 0x00, 0x00});
  // The area variable lives in game memory, and its address is written into the operand two bytes
  // past the instruction's start. Code that reads the operand therefore finds the byte that
  // SetCurrentArea changes.
  currentArea_ = static_cast<uint32_t*>(game_.Allocate(4));
  game_.Write(At(game::Sym::CurrentAreaInstruction), {0x83, 0x3D});
  game_.WriteU32(At(game::Sym::CurrentAreaInstruction) + 2, game::AddrOf(currentArea_));
  game_.WriteU32(At(game::Sym::StreamingRequestCount), 0);

  // The fakes copy record, which captures this, so they append to this object's vector after the
  // function returns.
  const auto record = [this](const std::string& call) { sceneCalls_.push_back(call); };
  game_.RegisterFunction<void()>(
      At(game::Sym::ScenePassBegin), [=] { record("begin"); }, "scene pass begin");
  game_.RegisterFunction<void()>(
      At(game::Sym::ScenePassEnd), [=] { record("end"); }, "scene pass end");
  // The full, last and second-pass fakes dereference their position argument, so callers must pass
  // a non-null pointer.
  game_.RegisterFunction<void(const game::RwV3d*, int32_t)>(
      At(game::Sym::ScenePassFullFirst), [=](const game::RwV3d* p, int32_t) { record("full 1 " + Point(*p)); },
      "scene pass full 1");
  game_.RegisterFunction<void(const game::RwV3d*)>(
      At(game::Sym::ScenePassFullSecond), [=](const game::RwV3d* p) { record("full 2 " + Point(*p)); },
      "scene pass full 2");
  game_.RegisterFunction<void(int32_t)>(
      At(game::Sym::ScenePassLight), [=](int32_t a) { record("light " + std::to_string(a)); }, "scene pass light");
  game_.RegisterFunction<void(const game::RwV3d*)>(
      At(game::Sym::ScenePassLast), [=](const game::RwV3d* p) { record("last " + Point(*p)); }, "scene pass last");
  // collisionTestAnswer is read at each call, so a test may change the answer between calls; the
  // rectangle argument is ignored.
  game_.RegisterFunction<bool(const float*)>(
      At(game::Sym::CollisionLoadedTest), [this](const float*) { return collisionTestAnswer; }, "collision test");

  // The collision store pool: every slot free until a test fills one.
  auto* pool = static_cast<uint32_t*>(game_.Allocate(12));
  // 31 slots of 48 bytes make 1488 bytes of entries.
  collisionEntries_ = static_cast<uint8_t*>(game_.Allocate(kCollisionSlots * kCollisionEntrySize));
  collisionFlags_ = static_cast<uint8_t*>(game_.Allocate(32));
  // Every flag starts as free; SetCollisionSlot sets a slot's flag to 1, marking it in use.
  std::memset(collisionFlags_, game::kPoolSlotFree, 32);
  // The pool record is three words: the entries address, the flags address and the slot count. The
  // game's pool pointer is then set to it.
  pool[0] = game::AddrOf(collisionEntries_);
  pool[1] = game::AddrOf(collisionFlags_);
  pool[2] = kCollisionSlots;
  game_.WriteU32(At(game::Sym::CollisionStorePool), game::AddrOf(pool));

  // The HUD's font and rectangle calls.
  const auto hud = [this](const std::string& call) { hudCalls_.push_back(call); };
  // The inner fake copies hud and the name literal, so it stays valid after plain and this
  // function return.
  const auto plain = [&](game::Sym s, const char* name) {
    game_.RegisterFunction<void()>(
        At(s), [=] { hud(name); }, name);
  };
  plain(game::Sym::FontSetJustifyOff, "SetJustifyOff");
  plain(game::Sym::FontSetRightJustifyOff, "SetRightJustifyOff");
  plain(game::Sym::FontSetBackgroundOff, "SetBackgroundOff");
  plain(game::Sym::FontSetPropOn, "SetPropOn");
  plain(game::Sym::FontCentreOn, "CentreOn");
  plain(game::Sym::FontDrawFonts, "DrawFonts");
  game_.RegisterFunction<void(float)>(
      At(game::Sym::FontSetCentreSize), [=](float w) { hud("SetCentreSize " + Number(w)); }, "SetCentreSize");
  game_.RegisterFunction<void(int16_t)>(
      At(game::Sym::FontSetFontStyle), [=](int16_t v) { hud("SetFontStyle " + std::to_string(v)); }, "SetFontStyle");
  game_.RegisterFunction<void(int16_t)>(
      At(game::Sym::FontSetDropShadowPosition), [=](int16_t v) { hud("SetDropShadowPosition " + std::to_string(v)); },
      "SetDropShadowPosition");
  game_.RegisterFunction<void(float, float)>(
      At(game::Sym::FontSetScale), [=](float x, float y) { hud("SetScale " + Number(x) + " " + Number(y)); },
      "SetScale");
  game_.RegisterFunction<void(const CRGBA*)>(
      At(game::Sym::FontSetDropColor), [=](const CRGBA* c) { hud("SetDropColor " + Colour(c)); }, "SetDropColor");
  game_.RegisterFunction<void(const CRGBA*)>(
      At(game::Sym::FontSetColor),
      [=](const CRGBA* c) {
        // The game's own SetColor writes the font state.
        std::memcpy(reinterpret_cast<void*>(At(game::Sym::FontDetails)), c, sizeof(CRGBA));
        hud("SetColor " + Colour(c));
      },
      "SetColor");
  game_.RegisterFunction<void(float, float, const char16_t*)>(
      At(game::Sym::FontPrintString),
      [=](float x, float y, const char16_t* t) {
        std::string text;
        // Each UTF-16 unit is cast to char up to the zero terminator, so units above 0xFF keep
        // only their low byte.
        for (; *t; ++t) text.push_back(static_cast<char>(*t));
        hud("PrintString " + Number(x) + " " + Number(y) + " " + text);
      },
      "PrintString");
  game_.RegisterFunction<void(const CRect*, const CRGBA*)>(
      At(game::Sym::Sprite2dDrawRect),
      [=](const CRect* r, const CRGBA* c) {
        // The rectangle is recorded as left, bottom, right, top, followed by the colour.
        hud("DrawRect " + Number(r->left) + " " + Number(r->bottom) + " " + Number(r->right) + " " + Number(r->top) +
            " " + Colour(c));
      },
      "DrawRect");
}

void ClubGame::SetCollisionSlot(int32_t slot, float x1, float y1, float x2, float y2, bool loaded) {
  // The slot must be in 0..30, since nothing here checks it.
  uint8_t* e = collisionEntries_ + static_cast<size_t>(slot) * kCollisionEntrySize;
  // The loaded flag is byte 4, and the rectangle x1, y1, x2, y2 fills bytes 8 to 23.
  e[4] = loaded ? 1 : 0;
  const float rect[4] = {x1, y1, x2, y2};
  std::memcpy(e + 8, rect, sizeof(rect));
  collisionFlags_[slot] = 1;
}

void ClubGame::SetCurrentArea(uint8_t area) { *currentArea_ = area; }

// A single byte overwrites the routine's start, so it no longer matches the leading bytes written
// in RegisterFadeFakes.
void ClubGame::BreakCode(game::Sym routine) { game_.Write(At(routine), {0xCC}); }

void ClubGame::SetScreen(int32_t width, int32_t height) {
  game_.WriteU32(At(game::Sym::RsGlobal) + offsetof(RsGlobalType, maximumWidth), static_cast<uint32_t>(width));
  game_.WriteU32(At(game::Sym::RsGlobal) + offsetof(RsGlobalType, maximumHeight), static_cast<uint32_t>(height));
}

void ClubGame::RegisterPropFakes() {
  game_.RegisterFunction<int32_t(int32_t, uint32_t*)>(
      At(game::Sym::RwRenderStateGet),
      [this](int32_t state, uint32_t* value) {
        renderCalls_.push_back("state get " + std::to_string(state));
        *value = state == game::kRwRenderStateTextureRaster ? textureRaster : 0;
        return 1;
      },
      "RwRenderStateGet");
  game_.RegisterFunction<int32_t(int32_t, uint32_t)>(
      At(game::Sym::RwRenderStateSet),
      [this](int32_t state, uint32_t value) {
        renderCalls_.push_back("state set " + std::to_string(state) + " " + std::to_string(value));
        if (state == game::kRwRenderStateTextureRaster) textureRaster = value;
        return 1;
      },
      "RwRenderStateSet");
  game_.RegisterFunction<void*(game::RwIm3DVertex*, int32_t, game::RwMatrix*, uint32_t)>(
      At(game::Sym::RwIm3DTransform),
      [this](game::RwIm3DVertex* v, int32_t n, game::RwMatrix*, uint32_t flags) -> void* {
        renderCalls_.push_back("transform " + std::to_string(n) + " " + std::to_string(flags));
        // The n vertices are copied at transform time, so tests can inspect them after the
        // caller's buffer changes; the input pointer is returned.
        im3dVertices_.assign(v, v + n);
        return v;
      },
      "RwIm3DTransform");
  game_.RegisterFunction<int32_t(int32_t, int32_t)>(
      At(game::Sym::RwIm3DRenderLine),
      [this](int32_t a, int32_t b) {
        renderCalls_.push_back("line " + std::to_string(a) + " " + std::to_string(b));
        return 1;
      },
      "RwIm3DRenderLine");
  game_.RegisterFunction<int32_t()>(
      At(game::Sym::RwIm3DEnd),
      [this] {
        renderCalls_.push_back("end");
        return 1;
      },
      "RwIm3DEnd");
  game_.RegisterFunction<void*(int32_t, const game::RwV3d*, const game::RwV3d*, CEntity*, float, int32_t, int32_t,
                               int32_t, int32_t)>(
      At(game::Sym::ParticleAdd),
      [this](int32_t type, const game::RwV3d* p, const game::RwV3d* v, CEntity*, float size, int32_t, int32_t, int32_t,
             int32_t life) -> void* {
        // The spawner keeps the type, position, velocity, size and the last argument as life, and
        // returns null.
        particles_.push_back({type, *p, *v, size, life});
        return nullptr;
      },
      "particle spawner");
}

void ClubGame::SetWeapon(CPed* ped, int32_t slot, int32_t type, uint8_t activeSlot) {
  // An out-of-range slot leaves the weapons untouched, but the active slot is still set.
  if (slot >= 0 && slot < kPedWeaponSlots) ped->weapons[slot].type = type;
  ped->activeWeaponSlot = activeSlot;
}

void ClubGame::SetSkin(const CPed* ped, const std::vector<game::RwMatrix>& bones, uint32_t flags) {
  // The hierarchy and its matrices live in game memory. The matrix array has room for one more
  // matrix than there are bones, and nodeCount is the bone count.
  auto* h = static_cast<game::SkinHierarchy*>(game_.Allocate(sizeof(game::SkinHierarchy)));
  h->flags = flags;
  h->nodeCount = static_cast<int32_t>(bones.size());
  auto* array = static_cast<game::RwMatrix*>(game_.Allocate(sizeof(game::RwMatrix) * (bones.size() + 1)));
  std::copy(bones.begin(), bones.end(), array);
  h->matrices.set(array);
  // Skins are keyed by the ped's RW object, so a second SetSkin for the same ped replaces the
  // first.
  skinOf_[ped->entity.rwObject.get()] = h;
}

}  // namespace sim
