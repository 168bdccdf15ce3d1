// The i386 signatures of the club world's fakes, as the plug-in calls them.
#include "sim/scenario_signatures.h"

#include "game/entity.h"
#include "game/pad.h"
#include "game/ped_comment.h"
#include "game/rw_types.h"

namespace sim {
namespace {

using game::RwV3d;

// A point passed by value: three stack words.
void PushPoint(uintptr_t* words, const RwV3d& p) {
  // Each coordinate becomes its float's bit pattern, x first, matching the three consecutive stack
  // words of a by-value point. The caller must leave room for three words from the pointer it
  // passes.
  words[0] = Word(p.x);
  words[1] = Word(p.y);
  words[2] = Word(p.z);
}

// A member call with a point by value, which Typed cannot split: the ped goes as self and the
// words as the arguments after it. Here the self is always the ped, whatever the fake's thiscall
// flag says.
void ObjectiveTowards(SyntheticGame& game, uint32_t address, scenario::World& world, int fake, const char* name) {
  game.RegisterFunction<void(CPed*, int32_t, RwV3d)>(
      address,
      [&world, fake](CPed* ped, int32_t objective, RwV3d point) {
        // Four words: the objective first, then the point. For objective 3 and point (1, 2, 3),
        // the words are 3 and the bits of 1.0f, 2.0f and 3.0f.
        uintptr_t words[4] = {Word(objective)};
        PushPoint(words + 1, point);
        // The ped travels whole through Word, so a host pointer above 4 GB is not cut. The fake's
        // answer word is dropped because the signature is void.
        world.Call(fake, Word(ped), words);
      },
      name);
}

// Same shape, with the point before the radius: words 0 to 2 hold the point and word 3 the
// radius's bits.
void SeekOf(SyntheticGame& game, uint32_t address, scenario::World& world, int fake, const char* name) {
  game.RegisterFunction<void(CPed*, RwV3d, float)>(
      address,
      [&world, fake](CPed* ped, RwV3d point, float within) {
        uintptr_t words[4] = {};
        PushPoint(words, point);
        words[3] = Word(within);
        world.Call(fake, Word(ped), words);
      },
      name);
}

// Three words, holding only the point; the entity is the self.
void MoveTo(SyntheticGame& game, uint32_t address, scenario::World& world, int fake, const char* name) {
  game.RegisterFunction<void(CEntity*, RwV3d)>(
      address,
      [&world, fake](CEntity* entity, RwV3d point) {
        uintptr_t words[3] = {};
        PushPoint(words, point);
        world.Call(fake, Word(entity), words);
      },
      name);
}

}  // namespace

// As Word converts them, a pointer parameter gives the fake a whole host word, a bool a word of 0
// or 1, and an integer its value as a uint32_t.
void AddClubSignatures(SignatureTable& t) {
  for (const char* idle : {"first ped routine of the idle stop", "second ped routine of the idle stop",
                           "third ped routine of the idle stop"})
    t[idle] = R<void(CPed*)>();
  t["world removal"] = R<void(CEntity*)>();
  t["CWorld::Add"] = R<void(CEntity*)>();
  t["blend an animation onto a clump"] = R<CAnimBlendAssociation*(game::RwObjectHeader*, int32_t, int32_t, float)>();
  t["first animation association of a clump"] = R<CAnimBlendAssociation*(game::RwObjectHeader*)>();
  t["CPopulation::AddPed"] = R<CPed*(int32_t, int32_t, const RwV3d*, int32_t)>();
  t["entity visibility test"] = R<bool(CEntity*)>();
  t["CStreaming::RequestModel"] = R<void(int32_t, int32_t)>();
  t["CStreaming::RequestSpecialChar"] = R<void(int32_t, const char*, int32_t)>();
  t["CAnimManager::GetAnimationBlockIndex"] = R<int32_t(const char*)>();
  t["CAnimManager::GetAnimAssociation"] = R<CAnimBlendAssociation*(int32_t, int32_t)>();
  t["CPed::SetObjective towards a point"] = &ObjectiveTowards;
  t["CPed::SetSeek of a point"] = &SeekOf;
  t["CPed::SetMoveState"] = R<void(CPed*, int32_t)>();
  // The seven bool flags after the two points each become a separate word of 0 or 1.
  t["CWorld::GetIsLineOfSightClear"] = R<bool(const RwV3d*, const RwV3d*, bool, bool, bool, bool, bool, bool, bool)>();
  t["add a ped comment"] = R<void(void*, const game::PedComment*)>();
  t["ground-height probe"] = R<float(float, float, float, bool*)>();
  t["ped deleting destructor"] = R<void*(CEntity*, uint32_t)>();
  t["ped model setter"] = R<void(CEntity*, int32_t)>();
  t["ped move to a point"] = &MoveTo;
  t["model info RW object"] = R<void*(CModelInfo*)>();
  t["bone id to node index of a skin hierarchy"] = R<int32_t(game::SkinHierarchy*, int32_t)>();
  t["CFont call centring the text"] = R<void()>();
  t["CFont call setting the centred width"] = R<void(float)>();
  t["ped call with a target ped"] = R<void(CPed*, CPed*)>();
  t["collision-loaded test of a point"] = R<bool(const float*)>();
  t["CMatrix::UpdateRW"] = R<void(void*)>();
  t["CEntity::UpdateRwFrame"] = R<void(CEntity*)>();
  t["entity routine run after its placement changed"] = R<void(CEntity*)>();
  t["booth model RW object"] = R<void*(CModelInfo*)>();
  // The returned byte pointer comes back from the fake's 32-bit word, zero-extended, so it can
  // only point below 4 GB on the host.
  t["raster lock"] = R<uint8_t*(void*, uint8_t, int32_t)>();
  t["raster unlock"] = R<void*(void*)>();
  t["named texture search"] = R<void*(void*, const char*)>();
  t["routine before a scene pass"] = R<void()>();
  t["first routine of a full scene pass"] = R<void(const RwV3d*, int32_t)>();
  t["second routine of a full scene pass"] = R<void(const RwV3d*)>();
  t["routine of a light scene pass"] = R<void(int32_t)>();
  t["last streaming routine of a scene pass"] = R<void(const RwV3d*)>();
  t["routine after a scene pass"] = R<void()>();
  t["world to screen projection"] = R<bool(const RwV3d*, RwV3d*, float*, float*, bool)>();
  t["ped damage routine"] = R<bool(CPed*, CEntity*, uint32_t, float, uint32_t, uint32_t)>();
  t["melee fire routine"] = R<bool(void*, CPed*, uint32_t)>();
  t["RwRenderStateGet"] = R<int32_t(int32_t, uint32_t*)>();
  t["RwRenderStateSet"] = R<int32_t(int32_t, uint32_t)>();
  t["RwIm3DTransform"] = R<void*(game::RwIm3DVertex*, int32_t, game::RwMatrix*, uint32_t)>();
  t["RwIm3DRenderLine"] = R<int32_t(int32_t, int32_t)>();
  t["RwIm3DEnd"] = R<int32_t()>();
  t["particle spawner"] =
      R<void*(int32_t, const RwV3d*, const RwV3d*, CEntity*, float, int32_t, int32_t, int32_t, int32_t)>();
  // The pad is the only argument. The query's true or false comes back as the whole 32-bit answer
  // word.
  for (const char* query : {"pad query (true/false) of the club's lock A",
                            "pad query (true/false) of the club's lock B", "CPad::JumpJustDown"})
    t[query] = R<uint32_t(CPad*)>();
  t["walk over a clump's atomics"] = R<game::RwObjectHeader*(game::RwObjectHeader*, game::GameAddr, void*)>();
}

// The game's calls of its ped damage and melee fire routines and of the pad
// queries, which the club's hooks stand in front of; RenderWare's call of a
// clump walk's callback.
void AddClubCallers(CallerTable& t) {
  // Member callers: TypedCall puts self in the first argument and fills the rest from args in
  // order. For the damage routine, self becomes the ped, and args[0] to args[4] become the entity,
  // the next word, the float's bits and the last two words. The bool result comes back as 0 or 1.
  t["ped damage routine"] = CThis<bool(CPed*, CEntity*, uint32_t, float, uint32_t, uint32_t)>();
  t["melee fire routine"] = CThis<bool(void*, CPed*, uint32_t)>();
  // A plain call: args[0] is the atomic and args[1] the callback's data, and self is ignored.
  t["the walk's atomic callback"] = C<game::RpAtomic*(game::RpAtomic*, void*)>();
  // The pad is self and fills the only argument slot, so args is not read.
  for (const char* query : {"pad query (true/false) of the club's lock A",
                            "pad query (true/false) of the club's lock B", "CPad::JumpJustDown"})
    t[query] = CThis<uint32_t(CPad*)>();
}

}  // namespace sim
